/*
 * Builds the preview window and keeps its picture in step with the scroll bar. The buttons only
 * set the bar's value; its valueChanged signal calls Show, which moves Preview_, updates the label
 * and copies the new drawing into Picture_. TPictureView holds a reference to that same image, so
 * an update() is enough to show it.
 */
#include "qt/editor/PreviewForm.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/Glyphs.h"
#include "qt/common/QtPicture.h"
#include "qt/common/Fonts.h"
#include "editor/SetController.h"
#include "editor/SetLayout.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace tokinoe::editor {

void TPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), Picture_);
}

// Painter_ is declared before Preview_, so it is already constructed when it is passed on here.
TTestForm::TTestForm(TSchedule& schedule, TPictureCache& pictures, QSize screenSize, QWidget* parent)
    : QDialog(parent), Preview_(schedule, pictures, Painter_, screenSize.width(), screenSize.height())
{
    setObjectName(QStringLiteral("TestForm"));
    setWindowTitle(QString::fromUtf8("ときのえ　（動作確認）"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(PreviewWidth, PreviewHeight);
    QFont font(QString::fromUtf8(PGothicFamily));
    font.setPixelSize(12);
    setFont(font);
    // Until a moment draws an entry the picture is black.
    Picture_ = QImage(Preview_.Width(), Preview_.Height(), QImage::Format_RGB32);
    Picture_.fill(Qt::black);

    const auto place = [this](QWidget* w, int id) {
        const TControlDef& def = ControlDef(id);
        w->setObjectName(QString::fromStdString(def.Name));
        w->setGeometry(def.Place.X, def.Place.Y, def.Place.Width, def.Place.Height);
        return w;
    };
    Image1_ = new TPictureView(Picture_, this);
    place(Image1_, ids::Image1);
    place(new TBevel(this), ids::Bevel1);
    // The click handler takes `step` by value because it outlives this constructor, and reads
    // ScrollBar1_ through `this` at click time, so the buttons can be made before the bar.
    const auto button = [&](int id, TPreviewStep step) {
        auto* b = new QToolButton(this);
        place(b, id);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(MakeGlyph(static_cast<TGlyph>(ControlDef(id).Glyph)));
        connect(b, &QToolButton::clicked, this,
                [this, step] { ScrollBar1_->setValue(Stepped(ScrollBar1_->value(), step)); });
    };
    button(ids::SpeedButton1, DayBack);
    button(ids::SpeedButton2, HourBack);
    button(ids::SpeedButton3, HourForward);
    button(ids::SpeedButton4, DayForward);

    ScrollBar1_ = new QScrollBar(Qt::Horizontal, this);
    place(ScrollBar1_, ids::PreviewScrollBar1);
    ScrollBar1_->setRange(0, LastPosition);
    ScrollBar1_->setSingleStep(1);
    ScrollBar1_->setPageStep(1);
    ScrollBar1_->setValue(0);
    // Connected after the range and value are set, so building runs no Show while Label1_ does not
    // exist yet; showEvent makes the first call.
    connect(ScrollBar1_, &QScrollBar::valueChanged, this, [this](int position) { Show(position); });

    place(new TRoundShape(this), ids::Shape1);
    // Made after the shape, so it is stacked above it; the translucent background lets the shape
    // show through.
    Label1_ = new QLabel(QString::fromUtf8("10月10日 金曜 10:15"), this);
    place(Label1_, ids::Label1);
    Label1_->setAlignment(Qt::AlignCenter);
    Label1_->setAttribute(Qt::WA_TranslucentBackground);
    QFont labelFont(QString::fromUtf8(GothicFamily));
    labelFont.setPixelSize(16);
    labelFont.setBold(true);
    Label1_->setFont(labelFont);
}

void TTestForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Called directly, since a bar whose value has not changed sends no signal.
    Show(ScrollBar1_->value());
}

void TTestForm::Show(int position)
{
    try {
        Preview_.MoveTo(position);
    } catch (const std::exception& e) {
        // A failed move still shows its moment in the label; the last good picture stays, and
        // Shown_ is left alone.
        Label1_->setText(QString::fromStdString(Preview_.Label()));
        ShowError(MessageOf(e));
        return;
    }
    Label1_->setText(QString::fromStdString(Preview_.Label()));
    // Many positions can share one drawing; an unchanged count saves the copy and the repaint.
    if (Preview_.Drawings() == Shown_)
        return;
    Shown_ = Preview_.Drawings();
    // Copied at once: the rows are the preview's, not shared.
    const std::shared_ptr<const TPicture> rows(&Preview_.Picture(), [](const TPicture*) {});
    // The empty deleter above keeps `rows` from freeing a picture that belongs to Preview_.
    QPainter(&Picture_).drawImage(QPoint(0, 0), ImageOf(rows));
    Image1_->update();
}

}  // namespace tokinoe::editor
