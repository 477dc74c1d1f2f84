// The year preview on Qt: steps through the current year in five-minute
// steps and shows what the changer would draw at each moment. What it shows
// comes from TYearPreview; this window draws it and hands it the moves of
// its scroll bar and buttons.
#pragma once

#include "qt/editor/Widgets.h"
#include "qt/common/QtTextPainter.h"
#include "core/Schedule.h"
#include "editor/PictureCache.h"
#include "editor/YearPreview.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QScrollBar;

namespace tokinoe::editor {

// The screen-sized picture, shown stretched over the control.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    TPictureView(QImage& picture, QWidget* parent) : QWidget(parent), Picture_(picture) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage& Picture_;
};

class TTestForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int LastPosition = PreviewLastPosition;

    // Runs the matcher and the composer on `schedule`, drawing on a canvas
    // of `screenSize`; decoded pictures come through `pictures`.
    TTestForm(TSchedule& schedule, TPictureCache& pictures, QSize screenSize, QWidget* parent);

    // The year the simulated days lie in; the real clock's by default.
    void SetYearSource(std::function<int()> year) { Preview_.SetYearSource(std::move(year)); }
    const QImage& Picture() const { return Picture_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(int position);

    TQtTextPainter Painter_;
    TYearPreview Preview_;
    QImage Picture_;
    int Shown_ = 0;
    TPictureView* Image1_;
    QScrollBar* ScrollBar1_;
    QLabel* Label1_;
};

}  // namespace tokinoe::editor
