// The questions and choosers the editor puts to the user on Windows: the
// system's common dialogs and boxes, behind one class so that tests can
// answer them without a modal loop.
#pragma once

#include "win32/editor/ViewNames.h"

#include "core/Schedule.h"
#include "editor/Session.h"
#include "editor/SetView.h"
#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace tokinoe::editor {

struct TWinFontChoice {
    std::wstring Face;
    int Points = 9;
    std::uint8_t Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    COLORREF Color = 0;
};

// Posted to the owner of a link (the mail link) when the program the shell
// handed it to ended at once with a failure status; wParam is that status.
inline constexpr UINT WM_LINKFAILED = WM_APP + 0x40;

// How long a program started for a link is watched for such a failure.
inline constexpr DWORD LinkWatchMs = 10000;

class TWinEditorDialogs {
public:
    virtual ~TWinEditorDialogs() = default;
    // "全て初期化します" with OK and Cancel; true on OK.
    virtual bool ConfirmAllClear(HWND owner);
    // Opens on `current` when that file exists, else where the dialog was
    // last used; the chosen file (UTF-8), or nothing on cancel.
    virtual std::optional<std::string> ChooseFile(HWND owner, TFileKind kind, const std::string& current);
    // Opens on the colour last chosen (black at first), with the custom
    // colours shown.
    virtual std::optional<COLORREF> PickColor(HWND owner);
    // Opens on `current`; OK without a change gives it back.
    virtual std::optional<TWinFontChoice> PickFont(HWND owner, const TWinFontChoice& current);
    virtual TSaveFailedAnswer SaveFailed(HWND owner, const std::string& reason);
    virtual TUnreadAnswer SaveOverUnreadFile(HWND owner, const std::string& file);
    virtual TConflictChoice ChooseOnConflict(HWND owner, const std::string& file,
                                             const std::vector<TFieldConflict>& conflicts);
    // A failure told to the user: the box with the editor's title.
    virtual void ShowError(HWND owner, const std::string& text);
    // The help page (a file) or the mail link, handed to the shell. A link
    // whose scheme no program is registered for fails here; a program that
    // takes it and then gives up at once is told to `owner` later, as
    // WM_LINKFAILED.
    virtual platform::TResult Open(HWND owner, const std::string& fileOrLink, bool isLink);

private:
    std::wstring LastFile_[3];
    COLORREF LastColor_ = 0;
    COLORREF CustomColors_[16] = {};
};

}  // namespace tokinoe::editor
