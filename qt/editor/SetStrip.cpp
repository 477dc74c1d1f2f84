/*
 * Creates the fixed parts of the settings window around the pages: thumbnails with their buttons,
 * the row below, and the dialogs and menu that are reused for the window's whole life. Each
 * builder places its controls at absolute pixel positions and connects them to TSetForm methods
 * through lambdas. Nearly all handlers run inside Guarded. Panels, images, the scroll bar and the
 * file label go into members that ShowStrip, ShowEntry and StoreEntry use later, so these builders
 * must run before any entry is shown. The builders load no schedule data themselves.
 */
#include "qt/editor/SetUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

// The strip of thumbnails with its buttons, the bottom row, and the dialogs
// and menu the window keeps.
namespace tokinoe::editor {

// Fills Panels_ and Images_, which ShowStrip and SelectPanel index without a null check.
// Coordinates inside the frame are relative to the frame, and Qt parentage gives it and the window
// ownership of everything made here.
void TSetForm::BuildStrip()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    frame->setGeometry(4, 1, 499, 146);
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        auto* panel = new TPanel(frame);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        // Panels are 64 pixels wide on a 68-pixel pitch, leaving 4 between them. Panel 0 starts at
        // 7 and panel 5 at 7 + 68 * 5 = 347, ending at 411, where the scroll bar below also ends
        // (9 + 402).
        panel->setGeometry(7 + 68 * n, 9, 64, 64);
        auto* image = new TImage(panel);
        image->setObjectName(QStringLiteral("Image%1").arg(n));
        image->setGeometry(2, 2, 60, 60);
        // The panel number is captured by value because the lambda outlives the loop. The
        // double-click handler needs no number: ChoosePicture works on whichever entry is
        // selected.
        connect(image, &TImage::Clicked, this, [this, n] { Guarded([&] { SelectPanel(n); }); });
        connect(image, &TImage::DoubleClicked, this,
                [this] { Guarded([&] { ChoosePicture(); }); });
        Panels_[static_cast<std::size_t>(n)] = panel;
        Images_[static_cast<std::size_t>(n)] = image;
    }
    auto* back = FlatButton(frame, "SpeedButtonBack", 419, 10, 70, 22, "前に移動",
                            static_cast<int>(TGlyph::MoveBack));
    connect(back, &QToolButton::clicked, this, [this] { Guarded([&] { MoveEntryBack(); }); });
    auto* next = FlatButton(frame, "SpeedButtonNext", 419, 32, 70, 22, "後に移動",
                            static_cast<int>(TGlyph::MoveNext));
    connect(next, &QToolButton::clicked, this, [this] { Guarded([&] { MoveEntryNext(); }); });
    auto* clear = FlatButton(frame, "SpeedButtonClear", 465, 68, 23, 22, "初期化",
                             static_cast<int>(TGlyph::Clear));
    connect(clear, &QToolButton::clicked, this, [this] { Guarded([&] { ResetSelected(); }); });

    ScrollBar1_ = new QScrollBar(Qt::Horizontal, frame);
    ScrollBar1_->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1_->setGeometry(9, 73, 402, 17);
    // The range is set before valueChanged is connected, so setting up the bar cannot run
    // ShowStrip, which writes to page controls that do not exist yet.
    ScrollBar1_->setRange(0, TStrip::LastScroll);
    ScrollBar1_->setSingleStep(1);
    ScrollBar1_->setPageStep(1);
    connect(ScrollBar1_, &QScrollBar::valueChanged, this,
            [this] { Guarded([&] { ShowStrip(); }); });

    auto* groupN = new QGroupBox(U("ファイル"), frame);
    groupN->setObjectName(QStringLiteral("GroupBoxN"));
    groupN->setGeometry(8, 95, 483, 43);
    auto* chooseN = FlatButton(groupN, "SpeedButtonN", 8, 15, 23, 22, "画像の選択",
                               static_cast<int>(TGlyph::Picture));
    connect(chooseN, &QToolButton::clicked, this, [this] { Guarded([&] { ChoosePicture(); }); });
    LabelN_ = new QLabel(groupN);
    LabelN_->setObjectName(QStringLiteral("LabelN"));
    LabelN_->setGeometry(50, 12, 351, 25);
    LabelN_->setWordWrap(true);
    LabelN_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CheckBoxN_ = new QCheckBox(groupN);
    CheckBoxN_->setObjectName(QStringLiteral("CheckBoxN"));
    CheckBoxN_->setGeometry(412, 15, 18, 20);
    // Bind stores on a key or mouse release, not on a state change, so the setChecked call in
    // ShowEntry does not go through this path and write the entry back.
    Bind(CheckBoxN_);
    auto* label6 = new QLabel(U("フォルダで指定"), groupN);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setGeometry(433, 11, 45, 25);
    label6->setWordWrap(true);
}


// These controls belong to the window itself, not to the strip's frame, so their coordinates count
// from the window's top left corner.
void TSetForm::BuildBottomRow()
{
    auto* allClear = FlatButton(this, "SpeedButtonAllClear", 6, 500, 32, 26, "全て初期化",
                                static_cast<int>(TGlyph::AllClear));
    connect(allClear, &QToolButton::clicked, this,
            [this] { Guarded([&] { ResetAll(); }); });
    auto* test = FlatButton(this, "SpeedButtonTest", 176, 500, 161, 26, nullptr,
                            static_cast<int>(TGlyph::Preview));
    test->setText(U("動作確認"));
    test->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(test, &QToolButton::clicked, this, [this] { Guarded([&] { OpenPreview(); }); });
    auto* ret = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), U("更新"), this);
    ret->setObjectName(QStringLiteral("BitBtnReturn"));
    ret->setGeometry(338, 500, 163, 26);
    // close() sends a close event, so this button passes through closeEvent and its questions just
    // as the title bar's button does, and the window may stay open.
    connect(ret, &QPushButton::clicked, this, [this] { close(); });
}

// Must run after the page builders: it dereferences SpeedButtonSound_, which starts as null and is
// not created here.
void TSetForm::BuildHelpers()
{
    // ExistingFile limits the answer to one file that is present. The dialogs are kept rather than
    // made per use, and ChooseFile preselects the entry's current file in them before each
    // opening.
    auto fileDialog = [&](const char* name, const char* title, const QStringList& filters) {
        auto* d = new TFileDialog(this, U(title));
        d->setObjectName(U(name));
        d->setFileMode(QFileDialog::ExistingFile);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setNameFilters(filters);
        d->setSizeGripEnabled(true);
        return d;
    };
    // One picture dialog serves both the wallpaper and the two overlays; ChooseFile is told
    // separately which field the answer is for.
    OpenDialog1_ = fileDialog("OpenDialog1", "壁紙指定", {U("画像 (*.bmp *.jpg *.jpeg)"), U("全て (*)")});
    OpenDialog2_ = fileDialog("OpenDialog2", "音声指定",
                              {U("音声ファイル (*.wav *.mp3 *.mid *.wma)"),
                               U("動画ファイル (*.mpg *.wmv)"), U("全て (*)")});
    OpenDialog3_ = fileDialog("OpenDialog3", "プログラム指定", {U("プログラム (*.exe)"), U("全て (*)")});
    // Shared by the background colour and the outline colour. The black given here is only the
    // initial colour.
    ColorDialog1_ = new QColorDialog(Qt::black, this);
    ColorDialog1_->setObjectName(QStringLiteral("ColorDialog1"));
    FontDialog1_ = new TFontDialog(this);

    PopupMenu1_ = new QMenu(this);
    PopupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* play = PopupMenu1_->addAction(U("再生"));
    play->setObjectName(QStringLiteral("N1"));
    connect(play, &QAction::triggered, this, [this] { Guarded([&] { PlaySound(); }); });
    QAction* stop = PopupMenu1_->addAction(U("停止"));
    stop->setObjectName(QStringLiteral("N2"));
    connect(stop, &QAction::triggered, this, [this] { Guarded([&] { StopSound(); }); });
    SpeedButtonSound_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in the button's own coordinates, while popup needs screen
    // coordinates. popup returns at once, and the chosen action arrives later through its
    // triggered signal.
    connect(SpeedButtonSound_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        PopupMenu1_->popup(SpeedButtonSound_->mapToGlobal(at));
    });
}

}  // namespace tokinoe::editor
