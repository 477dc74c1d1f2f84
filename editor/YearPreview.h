// The year preview's logic: the position of its scroll bar, the moment it
// stands for, and the picture the changer would draw then, composed on a
// screen-sized canvas. A window shows the label and the picture and hands
// its scroll bar's and buttons' moves here.
#pragma once

#include "compose/TextPainter.h"
#include "core/Schedule.h"
#include "editor/PictureCache.h"
#include "editor/Preview.h"
#include "picture/Picture.h"

#include <functional>
#include <string>

namespace tokinoe::editor {

class TYearPreview {
public:
    // Draws `schedule`'s entries on a canvas of width x height (1024 x 768
    // where a side is not positive) with the pictures of `pictures` and the
    // text of `painter`; `year` gives the year the simulated days lie in
    // (the local clock's by default).
    TYearPreview(TSchedule& schedule, TPictureCache& pictures, TTextPainter& painter, int width, int height,
                 std::function<int()> year = {});

    void SetYearSource(std::function<int()> year) { Year_ = std::move(year); }

    int Position() const { return Position_; }
    // "1月1日 月曜 0:0" of the position last shown.
    const std::string& Label() const { return Label_; }
    // Black until a moment draws an entry; a moment without an entry, or
    // whose composition fails, leaves the picture as it was. Null until the
    // first moment is shown: an editor whose preview is never opened holds
    // no screen-sized picture.
    const TPicture& Picture() const { return Picture_; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Counts the pictures drawn: a window copies the picture when it moved.
    int Drawings() const { return Drawings_; }

    // Shows the moment at `position` (kept within the year). Throws what the
    // composition throws, after the label has moved on.
    void MoveTo(int position);
    void Step(TPreviewStep step) { MoveTo(Stepped(Position_, step)); }
    // Shows the kept position again: at every showing of the window.
    void Refresh() { MoveTo(Position_); }

private:
    TSchedule& Schedule_;
    TPictureCache& Pictures_;
    TTextPainter& Painter_;
    std::function<int()> Year_;
    int Width_;
    int Height_;
    TPicture Picture_;
    int Position_ = 0;
    int Drawings_ = 0;
    std::string Label_;
};

}  // namespace tokinoe::editor
