// The year preview: steps through the current year in five-minute steps and
// shows what the changer would draw at each moment.
#pragma once

#include "qt/editor/Widgets.h"
#include "core/Schedule.h"
#include "editor/Preview.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QScrollBar;
class QToolButton;

namespace tokinoe::editor {

class TPictureCache;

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
    void SetYearSource(std::function<int()> year) { Year_ = std::move(year); }
    const QImage& Picture() const { return Picture_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMoment();
    void Step(TPreviewStep step);

    TSchedule& Schedule_;
    TPictureCache& Pictures_;
    std::function<int()> Year_;
    QImage Picture_;
    TPictureView* Image1_;
    QScrollBar* ScrollBar1_;
    QLabel* Label1_;
};

}  // namespace tokinoe::editor
