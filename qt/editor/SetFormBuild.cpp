// The editor window's controls, made from the layout table, and the wiring
// of each to the controller's handler; the dialogs and menu it keeps.
#include "qt/editor/SetForm.h"

#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"
#include "qt/common/Fonts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace tokinoe::editor {

namespace {

// The layout table keeps its texts as UTF-8 std::string. fromStdString decodes UTF-8 whatever the
// system code page is, so Japanese captions come through unchanged.
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The four numbers are left, top, width and height, not two corners: a box of 8, 14, 23, 22 covers
// x 8 to 30 and y 14 to 35.
QRect RectOf(const TBox& b)
{
    return {b.X, b.Y, b.Width, b.Height};
}

}  // namespace

// Makes the form an event filter of the control, so the form sees its events before the control
// does, and records it in Bound_ in order of creation. The control still belongs to its Qt parent;
// Bound_ is only a list to walk. Binding one control twice would enter it twice.
void TSetForm::Bind(QWidget* control)
{
    control->installEventFilter(this);
    Bound_.push_back(control);
}

// Runs in a fixed order: window properties first, then one control for each table row, then the
// dialogs and menu, then the signals. The last two steps look controls up by id, so they work only
// once Controls_ is filled.
void TSetForm::BuildWindow()
{
    setObjectName(QStringLiteral("SetForm"));
    setWindowTitle(U("ときのえ　（壁紙登録）"));
    // CustomizeWindowHint drops the default title bar decorations, so just the title and the close
    // button named here are asked for. The last flag gives the window a frame that cannot be
    // dragged to another size on Windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(SetWindowWidth, SetWindowHeight);
    // Set before any control is made, because links are sized from their text further down and
    // must be measured in this font. A pixel size, not a point size, keeps the text in step with
    // the table's pixel positions.
    QFont font(U(PGothicFamily));
    font.setPixelSize(12);
    setFont(font);
    // Frame captions sit on the frame's top line, so the absolute positions
    // of the controls inside leave room for a caption of one text line only.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; top: 0px; padding: 0px 2px; }"));

    // Slot n holds the widget of page n, so a page number in the table must lie between 0 and 3. A
    // page's row must come before the rows placed on it; otherwise their parent would still be
    // null and they would become windows of their own.
    std::array<QWidget*, 4> pages{};
    QWidget* previous = nullptr;
    for (const TControlDef& def : SetWindowLayout()) {
        // An explicit parent wins, then the page, then the form itself. The explicit parent must
        // have been made by an earlier row. Page rows get the form here, but Make ignores that and
        // adds them to the tab control named by def.Parent.
        QWidget* parent = def.Parent != 0 && def.Kind != TControlKind::Page ? Controls_.at(def.Parent)
                          : def.Page >= 0 && def.Kind != TControlKind::Page
                              ? pages[static_cast<std::size_t>(def.Page)]
                              : this;
        QWidget* made = Make(def, parent, previous);
        if (def.Kind == TControlKind::Page)
            pages[static_cast<std::size_t>(def.Page)] = made;
        // Radio item rows are entered as null, and previous is null after them too. That matters
        // to a spin row, which attaches itself to whatever the row directly before it made.
        Controls_[def.Id] = made;
        previous = made;
    }
    Control<QTabWidget>(ids::PageControl1)->setCurrentIndex(0);
    BuildHelpers();
    Wire();
}

// Makes the widget for one table row. Kinds that leave the switch by break get their name and
// geometry at the end; kinds that return early have placed themselves or are placed by their
// container. A new kind must do one or the other, or it stays unnamed at the parent's top left
// corner.
QWidget* TSetForm::Make(const TControlDef& def, QWidget* parent, QWidget* previous)
{
    QWidget* w = nullptr;
    switch (def.Kind) {
    case TControlKind::Frame:
        w = new QGroupBox(Q(def.Caption), parent);
        break;
    case TControlKind::Tabs: {
        auto* tabs = new QTabWidget(parent);
        tabs->setUsesScrollButtons(false);
        w = tabs;
        break;
    }
    case TControlKind::Page: {
        // Made without a parent, since addTab takes the page over. The tab widget also decides its
        // size, hence the early return past setGeometry.
        w = new QWidget;
        w->setObjectName(Q(def.Name));
        Control<QTabWidget>(def.Parent)->addTab(w, Q(def.Caption));
        return w;
    }
    case TControlKind::Panel:
        w = new TPanel(parent);
        break;
    case TControlKind::Image:
        w = new TImage(parent);
        break;
    case TControlKind::FlatButton: {
        const TBox& b = def.Place;
        // An empty hint is passed as a null pointer, not as an empty string. Text is added only if
        // the row has a caption, with the style that shows it beside the icon.
        auto* button = FlatButton(parent, def.Name.c_str(), b.X, b.Y, b.Width, b.Height,
                                  def.Hint.empty() ? nullptr : def.Hint.c_str(), static_cast<int>(def.Glyph));
        if (!def.Caption.empty()) {
            button->setText(Q(def.Caption));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        return button;
    }
    case TControlKind::PushButton:
        // The icon is fixed for the kind, not read from the table: each push button row gets the
        // style's reload picture.
        w = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), Q(def.Caption), parent);
        break;
    case TControlKind::ScrollBar:
        w = new QScrollBar(Qt::Horizontal, parent);
        break;
    case TControlKind::Label: {
        // Just the corner of the box is passed on; the row's width and height are not used for
        // this kind.
        auto* label = MakeLabel(parent, def.Name.c_str(), def.Place.X, def.Place.Y, Q(def.Caption));
        return label;
    }
    case TControlKind::PathLabel: {
        auto* label = new QLabel(Q(def.Caption), parent);
        label->setWordWrap(true);
        if (def.Id == ids::LabelN)
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        w = label;
        break;
    }
    case TControlKind::CheckBox: {
        auto* box = new QCheckBox(Q(def.Caption), parent);
        // Check boxes report through the form's event filter; Wire connects no signal of theirs to
        // the controller.
        Bind(box);
        w = box;
        break;
    }
    case TControlKind::RadioGroup:
        w = new TRadioGroup(Q(def.Caption), Items(ItemTexts(def.Items)), def.Columns, parent);
        break;
    case TControlKind::Shape:
        w = new TShape(parent);
        break;
    case TControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        // The paths lie flat on the page, as labels that take typing.
        edit->setFrame(def.Id == ids::EditTx);
        Bind(edit);
        w = edit;
        break;
    }
    case TControlKind::NumberEdit: {
        auto* edit = new QLineEdit(Q(def.Caption), parent);
        // Read-only and not bound: the number is meant to change through the spin control in the
        // next row, not by typing.
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = edit;
        break;
    }
    case TControlKind::Spin:
        // The spin is given the widget made just before it, so in the table its number edit must
        // be the row directly above. Putting another row between them would tie the spin to the
        // wrong control.
        w = new TUpDown(parent, previous);
        break;
    case TControlKind::List: {
        const QStringList items = Items(ItemTexts(def.Items));
        auto* list = MakeList(parent, def.Name.c_str(), RectOf(def.Place), items);
        // Every row shows without a scroll bar.
        list->setMaxVisibleItems(static_cast<int>(items.size()));
        return list;
    }
    case TControlKind::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // A read-only text would otherwise keep the white of an input field; the button colour
        // makes it look like part of the page. palette() yields a copy for this use, so the change
        // counts only once it is set back.
        QPalette pal = memo->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        memo->setPalette(pal);
        QFont gothic(U(GothicFamily));
        gothic.setPixelSize(PixelSizeForPoints(9));
        memo->setFont(gothic);
        w = memo;
        break;
    }
    case TControlKind::Link: {
        // Places itself by its corner and ignores the row's width and height. adjustSize comes
        // last because it measures the text in the font just set, so the clickable area fits the
        // caption.
        auto* link = new TLinkLabel(Q(def.Caption), parent);
        link->setObjectName(Q(def.Name));
        link->move(def.Place.X, def.Place.Y);
        link->setCursor(Qt::PointingHandCursor);
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 204));
        link->setPalette(pal);
        link->adjustSize();
        return link;
    }
    case TControlKind::Bevel:
        w = new TBevel(parent);
        break;
    case TControlKind::RoundShape:
        w = new TRoundShape(parent);
        break;
    case TControlKind::RadioItem:
        // Nothing to make: the radio group builds its buttons from its own item texts. The caller
        // has to cope with the null.
        return nullptr;
    }
    w->setObjectName(Q(def.Name));
    w->setGeometry(RectOf(def.Place));
    return w;
}

// Connects the controls to the controller. The form is the context object of the connections, so
// they end when it is destroyed. Handlers mostly just pass on an index; deciding what it means is
// left to the controller.
void TSetForm::Wire()
{
    // A reference to the member, so [&c] in the lambdas refers to the controller itself and stays
    // valid after this method returns. The loop variables n, g and k are captured by value,
    // because they are gone by the time a signal arrives.
    TSetController& c = Controller_;
    // The signal carries a checked flag, which Qt drops when the handler takes no argument.
    const auto clicked = [&](int id, auto handler) {
        connect(Control<QToolButton>(id), &QToolButton::clicked, this, handler);
    };

    // The strip.
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        // The image ids must be consecutive: panel 2 is found at Image0 + 2. A click passes its
        // panel number on; a double click passes none.
        auto* image = Control<TImage>(ids::Image0 + n);
        connect(image, &TImage::Clicked, this, [&c, n] { c.SelectPanel(n); });
        connect(image, &TImage::DoubleClicked, this, [&c] { c.ChoosePicture(); });
    }
    auto* bar = Control<QScrollBar>(ids::ScrollBar1);
    // Both steps are 1, so an arrow and a click in the trough each move the strip by one position.
    // The signal is connected after the range is set, so this setup cannot trigger a scroll. Later
    // it fires for changes made by code as well as by the user.
    bar->setRange(0, TStrip::LastScroll);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    connect(bar, &QScrollBar::valueChanged, this, [&c](int position) { c.Scroll(position); });
    clicked(ids::SpeedButtonBack, [&c] { c.MoveBack(); });
    clicked(ids::SpeedButtonNext, [&c] { c.MoveNext(); });
    clicked(ids::SpeedButtonClear, [&c] { c.ResetSelected(); });
    clicked(ids::SpeedButtonN, [&c] { c.ChoosePicture(); });
    clicked(ids::SpeedButtonAllClear, [&c] { c.ResetAll(); });
    clicked(ids::SpeedButtonTest, [&c] { c.OpenPreview(); });
    // Closing takes the same route as the title bar's close button, through the form's close
    // event.
    connect(Control<QPushButton>(ids::BitBtnReturn), &QPushButton::clicked, this, [this] { close(); });

    // 基本.
    for (int g = 0; g < GroupCount; ++g) {
        // Within a group the ids are consecutive and the boxes are added in rising order, so a
        // box's index in Boxes_ equals its offset from the group's first id: the third box is
        // Boxes_[g][2], id GroupFirstBox[g] + 2.
        for (int i = 0; i < GroupSize(g); ++i)
            Boxes_[static_cast<std::size_t>(g)].push_back(Control<QCheckBox>(ids::GroupFirstBox[g] + i));
        clicked(ids::GroupToggle[g], [&c, g] { c.ToggleGroup(g); });
    }

    // 拡張.
    connect(Control<TRadioGroup>(ids::RadioGroupSw), &TRadioGroup::ItemSelected, this,
            [&c](int index) { c.ChooseLayout(index); });
    clicked(ids::SpeedButtonBc, [&c] { c.ChooseBackColor(); });
    // The ids named here are those of the first overlay; OverlayId turns them into those of
    // overlay k. With k = 0 and 1 the same lines wire both.
    for (int k = 0; k < 2; ++k) {
        clicked(ids::OverlayId(ids::SpeedButtonEx1, k), [&c, k] { c.ChooseOverlay(k); });
        clicked(ids::OverlayId(ids::SpeedButtonEx1D, k), [&c, k] { c.RemoveOverlay(k); });
        for (int spin : {ids::UpDownEx1x, ids::UpDownEx1y})
            connect(Control<TUpDown>(ids::OverlayId(spin, k)), &TUpDown::Released, this, [&c] { c.StoreShown(); });
        connect(Control<QComboBox>(ids::OverlayId(ids::ComboBoxEx1, k)), &QComboBox::activated, this,
                [&c, k](int item) { c.PlaceOverlay(k, item); });
    }
    // activated fires only when the user picks an item, not when code sets the current index.
    // Showing an entry in these lists therefore does not store it back.
    for (int list : {ids::ComboBoxCalendar, ids::ComboBoxCalendarS, ids::ComboBoxCalendarC, ids::ComboBoxTx})
        connect(Control<QComboBox>(list), &QComboBox::activated, this, [&c] { c.StoreShown(); });

    // 裏技.
    clicked(ids::SpeedButtonTx, [&c] { c.ChooseCaptionFont(); });
    // The handlers of this page name no target entry; the controller has to know which one is
    // selected.
    clicked(ids::SpeedButtonTxC, [&c] { c.ChooseOutlineColor(); });
    clicked(ids::SpeedButtonSound, [&c] { c.ChooseSound(); });
    clicked(ids::SpeedButtonExe, [&c] { c.ChooseProgram(); });
    // Text that arrives without a key release of its own (an input method's
    // commit, a paste) is stored as it changes.
    for (int edit : {ids::EditTx, ids::EditSound, ids::EditExe})
        connect(Control<QLineEdit>(edit), &QLineEdit::textEdited, this, [&c] { c.StoreShown(); });

    // 利用ガイド.
    connect(Control<TRadioGroup>(ids::RadioGroupOp), &TRadioGroup::ItemSelected, this,
            [&c](int index) { c.SetRunMode(index); });
    connect(Control<TRadioGroup>(ids::RadioGroupCpu), &TRadioGroup::ItemSelected, this,
            [&c](int index) { c.SetCpuCheck(index); });
    connect(Control<TLinkLabel>(ids::LabelH), &TLinkLabel::Clicked, this, [&c] { c.OpenHelp(); });
    connect(Control<TLinkLabel>(ids::LabelM), &TLinkLabel::Clicked, this, [&c] { c.WriteMail(); });
}

// Makes the dialogs and the sound menu once and keeps them for reuse, owned by the form. It needs
// the sound button to exist already, so it must follow the table loop.
void TSetForm::BuildHelpers()
{
    // The shared setup lets the user pick one file that exists. The order of the filters matters:
    // the first is the one in force when the dialog opens.
    auto fileDialog = [&](const char* name, const char* title, const QStringList& filters) {
        auto* d = new TFileDialog(this, U(title));
        d->setObjectName(U(name));
        d->setFileMode(QFileDialog::ExistingFile);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setNameFilters(filters);
        d->setSizeGripEnabled(true);
        return d;
    };
    OpenDialog1_ = fileDialog("OpenDialog1", "壁紙指定", {U("画像 (*.bmp *.jpg *.jpeg)"), U("全て (*)")});
    OpenDialog2_ = fileDialog("OpenDialog2", "音声指定",
                              {U("音声ファイル (*.wav *.mp3 *.mid *.wma)"), U("動画ファイル (*.mpg *.wmv)"),
                               U("全て (*)")});
    OpenDialog3_ = fileDialog("OpenDialog3", "プログラム指定", {U("プログラム (*.exe)"), U("全て (*)")});
    ColorDialog1_ = new QColorDialog(Qt::black, this);
    ColorDialog1_->setObjectName(QStringLiteral("ColorDialog1"));
    FontDialog1_ = new TFontDialog(this);

    PopupMenu1_ = new QMenu(this);
    PopupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* play = PopupMenu1_->addAction(U("再生"));
    play->setObjectName(QStringLiteral("N1"));
    connect(play, &QAction::triggered, this, [this] { Controller_.PlaySound(); });
    QAction* stop = PopupMenu1_->addAction(U("停止"));
    stop->setObjectName(QStringLiteral("N2"));
    connect(stop, &QAction::triggered, this, [this] { Controller_.StopSound(); });
    auto* sound = Control<QToolButton>(ids::SpeedButtonSound);
    // With this policy the button shows no menu itself but emits a signal with the mouse position.
    // That position is relative to the button, while popup expects screen coordinates, hence the
    // mapping. popup returns at once instead of waiting for a choice.
    sound->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sound, &QWidget::customContextMenuRequested, this,
            [this, sound](QPoint at) { PopupMenu1_->popup(sound->mapToGlobal(at)); });
}

}  // namespace tokinoe::editor
