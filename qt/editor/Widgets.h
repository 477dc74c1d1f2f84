// Small controls the editor's forms are built from, each doing one job the
// stock widgets do not: a filled shape, a spin arrow pair, a captioned
// thumbnail frame, clickable images and labels, a radio group in columns.
#pragma once

#include "qt/common/ColorRef.h"

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace tokinoe::editor {

// A rectangle filled with one colour and framed by a black pen.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return Brush_; }
    void SetBrushColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor Brush_ = Qt::white;
};

// Two arrow buttons stepping a position within Min..Max without wrapping;
// the position is shown in an associated read-only box.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QWidget* parent, QWidget* associate);
    int Position() const { return Position_; }
    void SetPosition(int value);  // clamped to Min..Max
    int Min() const { return 0; }
    int Max() const { return 2000; }
    QToolButton* UpButton() const { return Up_; }
    QToolButton* DownButton() const { return Down_; }

signals:
    void PositionChanged(int position);
    // A mouse button was released on one of the arrows, after the step
    // that the release made.
    void Released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* Up_;
    QToolButton* Down_;
    void resizeEvent(QResizeEvent*) override;
    QWidget* Associate_;
    int Position_ = 0;
};

// Raised frame around a thumbnail; its caption (the entry number) shows in
// the middle wherever the image does not cover it.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const { return Caption_; }
    void SetCaption(const QString& caption);
    QColor Color() const { return Color_; }
    void SetColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString Caption_;
    QColor Color_;
};

// A picture stretched over the control, aspect ratio not kept; transparent
// when it holds none.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    const QImage& Picture() const { return Picture_; }
    void SetPicture(const QImage& picture);
    bool Empty() const { return Picture_.isNull(); }
    // The natural size of the picture it stands for (it may hold a reduced
    // copy); 0 x 0 when empty.
    QSize NaturalSize() const { return Natural_; }
    void SetNaturalSize(QSize size) { Natural_ = size; }

signals:
    void Clicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage Picture_;
    QSize Natural_;
};

// A label that answers a click.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A caption frame of radio buttons filled column by column.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);
    // -1 when no item is selected.
    int ItemIndex() const;
    // An index outside the items clears the selection.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return Buttons_[static_cast<std::size_t>(index)]; }
    int Count() const { return static_cast<int>(Buttons_.size()); }

signals:
    // The selected item changed, by the user or by SetItemIndex.
    void ItemSelected(int index);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void Arrange();
    QButtonGroup Group_;
    std::vector<QRadioButton*> Buttons_;
    int Columns_;
};

// Bottom bar of the preview: a bevelled line along its top edge.
class TBevel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Rounded rectangle behind the preview's moment text.
class TRoundShape : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace tokinoe::editor
