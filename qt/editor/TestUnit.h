// The year preview: steps through the current year in five-minute steps and
// shows what the changer would draw at each moment.
#pragma once

#include "qt/editor/Widgets.h"
#include "core/Schedule.h"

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

// The simulated moment of a scroll position.
struct TMoment {
    int Year, Month, Day, Weekday;  // weekday 0 = Sunday
    int Hour, Minute;
};
TMoment MomentAt(int position, int year);
// "1月1日 月曜 0:0": numbers without leading zeros.
QString MomentText(const TMoment& moment);

class TTestForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int LastPosition = 365 * 288 - 1;  // 105119

    // Runs the matcher and the composer on `schedule`, drawing on a canvas
    // of `screenSize`; decoded pictures come through `pictures`.
    TTestForm(TSchedule& schedule, TPictureCache& pictures, QSize screenSize, QWidget* parent);

    // The year the simulated days lie in; the real clock's by default.
    void SetYearSource(std::function<int()> year) { Year_ = std::move(year); }
    const QImage& Picture() const { return Picture_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ScrollBar1Change();
    void Step(int delta, bool allowed);

    TSchedule& Schedule_;
    TPictureCache& Pictures_;
    std::function<int()> Year_;
    QImage Picture_;
    TPictureView* Image1_;
    QScrollBar* ScrollBar1_;
    QLabel* Label1_;
};

}  // namespace tokinoe::editor
