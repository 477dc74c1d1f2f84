/*
 * Paints simple controls and turns raw mouse events into signals. Setters that affect the look
 * store the value and call update(), and the paint handlers draw from the stored state later. The
 * arrow pair and the radio group instead lay out child buttons on resize and pass those buttons'
 * signals on as their own, with the position or item index attached.
 */
#include "qt/editor/Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace tokinoe::editor {

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(const QColor& c)
{
    Brush_ = c;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Brush_);
    // A one-pixel pen draws a rectangle one pixel wider and taller than given, so a 20 x 20
    // control needs 19 x 19 to keep its right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TUpDown::TUpDown(QWidget* parent, QWidget* associate)
    : QWidget(parent), Up_(new QToolButton(this)), Down_(new QToolButton(this)), Associate_(associate)
{
    for (QToolButton* b : {Up_, Down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Not the button's released signal: a button sends it before the
        // click that steps, and again at every auto-repeat tick.
        b->installEventFilter(this);
    }
    Up_->setArrowType(Qt::UpArrow);
    Down_->setArrowType(Qt::DownArrow);
    connect(Up_, &QToolButton::clicked, this, [this] { SetPosition(Position_ + 1); });
    connect(Down_, &QToolButton::clicked, this, [this] { SetPosition(Position_ - 1); });
    resize(17, 20);
    // Writes the starting 0 into the associated box as well.
    SetPosition(0);
}

// Both arrows and outside callers come through here. PositionChanged is sent even when clamping
// leaves the value as it was: a step up from 2000 gives 2001, is cut to 2000 and still signals. An
// associate that is not a QLineEdit gets no text.
void TUpDown::SetPosition(int value)
{
    Position_ = std::clamp(value, Min(), Max());
    if (auto* label = qobject_cast<QLineEdit*>(Associate_))
        label->setText(QString::number(Position_));
    emit PositionChanged(Position_);
}

// Hands the release to the button first, so its click runs SetPosition, and only then emits
// Released. Returning true stops Qt from delivering the same release again, which would go through
// the button twice.
bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == Up_ || watched == Down_)) {
        // A slot run by the click may destroy the button; the guard then keeps the signal from
        // being sent.
        QPointer<QObject> alive(watched);
        watched->event(event);
        if (alive)
            emit Released();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    Up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    Down_->setGeometry(0, half, width(), height() - half);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    Color_ = palette().color(QPalette::Button);
}

void TPanel::SetCaption(const QString& caption)
{
    Caption_ = caption;
    update();
}

void TPanel::SetColor(const QColor& color)
{
    Color_ = color;
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QFrame::paintEvent opens its own on the same widget, hence
        // the inner block. The frame comes last so that the fill does not cover it.
        QPainter p(this);
        p.fillRect(rect(), Color_);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, Caption_);
    }
    QFrame::paintEvent(event);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture)
{
    Picture_ = picture;
    // A picture that is not null leaves the natural size alone; the caller sets it through
    // SetNaturalSize.
    if (picture.isNull())
        Natural_ = QSize(0, 0);
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (Picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect(), Picture_);
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the control cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), Columns_(columns)
{
    int id = 0;
    for (const QString& text : items) {
        auto* b = new QRadioButton(text, this);
        // Ids count up from 0 in step with Buttons_, so a group id is also an index into the
        // vector.
        Group_.addButton(b, id++);
        Buttons_.push_back(b);
    }
    // A change of selection toggles two buttons, the old one off and the new one on; passing on
    // just the second gives one ItemSelected per change, and none when the selection is cleared.
    connect(&Group_, &QButtonGroup::idToggled, this, [this](int index, bool on) {
        if (on)
            emit ItemSelected(index);
    });
}

int TRadioGroup::ItemIndex() const
{
    return Group_.checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < Count()) {
        Buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its member.
    Group_.setExclusive(false);
    for (QRadioButton* b : Buttons_)
        b->setChecked(false);
    Group_.setExclusive(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    Arrange();
}

void TRadioGroup::Arrange()
{
    // Items run down each column, then on to the next.
    const int count = Count();
    if (count == 0)
        return;
    // Rounds up, so 5 items in 2 columns give 3 per column: items 0 to 2, then 3 and 4. Columns_
    // must be above zero.
    const int perColumn = (count + Columns_ - 1) / Columns_;
    const int top = 14;
    const int columnWidth = (width() - 10) / Columns_;
    // At height 80 with 3 rows this is 62 / 3 = 20; at height 50 it would be 10, so the floor of
    // 14 applies and the rows run past the bottom.
    const int rowHeight = std::max(14, (height() - top - 4) / perColumn);
    for (int i = 0; i < count; ++i) {
        const int column = i / perColumn;
        const int row = i % perColumn;
        Buttons_[static_cast<std::size_t>(i)]->setGeometry(8 + column * columnWidth,
                                                           top + row * rowHeight, columnWidth - 2,
                                                           rowHeight);
    }
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 1, width() - 1, 1);
}

void TRoundShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::yellow, 2));
    p.setBrush(Qt::white);
    // The two-pixel pen reaches one pixel to either side of its path, so the inset keeps the
    // outline inside the control.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace tokinoe::editor
