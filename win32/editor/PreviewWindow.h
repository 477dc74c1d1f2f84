// The year preview on Windows ("ときのえ　（動作確認）", window class
// TTestForm): a window over the preview's logic (editor/YearPreview.h), its
// controls made from the layout table (editor/SetLayout.h). It draws the
// label and the picture and hands its scroll bar's and buttons' moves on.
#pragma once

#include "core/Schedule.h"
#include "editor/PictureCache.h"
#include "picture/Picture.h"

#include <functional>
#include <memory>
#include <string>
#include <windows.h>

namespace tokinoe::editor {

class TPreviewWindow {
public:
    static constexpr const wchar_t* ClassName = L"TTestForm";

    // Creates the hidden window and its picture, the primary screen's size
    // (or `screen` when given, for tests), drawn with the pictures of
    // `pictures` (the editor's, shared with its thumbnails). `year` gives
    // the year the simulated days lie in (the real clock's by default).
    TPreviewWindow(HINSTANCE instance, TSchedule& schedule, TPictureCache& pictures, std::function<int()> year = {},
                   SIZE screen = {0, 0});
    ~TPreviewWindow();
    TPreviewWindow(const TPreviewWindow&) = delete;
    TPreviewWindow& operator=(const TPreviewWindow&) = delete;

    // Shows the window modally over `owner` (disabled meanwhile) until it is
    // closed; every showing draws the moment at the kept position.
    void ShowModal(HWND owner);

    HWND Handle() const;
    // The dots an inch the window is laid out for: its monitor's.
    int Dpi() const;
    int Position() const;
    // As a move of the scroll bar: draws the moment at `position`.
    void SetPosition(int position);
    // The label's text, "1月1日 月曜 0:0".
    std::wstring MomentLabel() const;
    // The screen-sized picture last drawn.
    const TPicture& Picture() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe::editor
