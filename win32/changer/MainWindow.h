// The resident changer's hidden main window "壁紙変更": the Win32 host of the
// changer's logic (changer/Changer.h). Its window timers, the tray icon with
// its callback message, the data folder's change notification, MCI, the
// editor's process and GDI's text are Windows' own; the rules and the
// composition are TChanger's.
#pragma once

#include "changer/Changer.h"
#include "core/Schedule.h"
#include "win32/changer/ErrorBoxes.h"
#include "win32/common/MciPlayer.h"

#include <memory>
#include <string>
#include <vector>
#include <windows.h>
// The multimedia header's PlaySound (the sound-file call of old) would
// rename the host's own PlaySound.
#undef PlaySound

namespace tokinoe {

class TTextPainter;

class TMainWindow final : private TChangerHost {
public:
    static constexpr const wchar_t* ClassName = L"TMainForm";
    static constexpr const wchar_t* Caption = L"壁紙変更";
    // The icon's callback message (WM_USER + 100).
    static constexpr UINT WM_TRAYICON = WM_USER + 100;
    // Ids of the window timers: the change timer ("Timer1"), the editor
    // poll ("Timer2") and the quiet time before an outside edit is read.
    static constexpr UINT_PTR Timer1 = 1, Timer2 = 2, ReloadTimer = 3;

    // Creates the hidden window. Throws std::system_error when it cannot.
    TMainWindow(TSchedule schedule, HINSTANCE instance);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // Start-up: icon, schedule, first-start registration and editor, and the
    // first change half a second later; a failure to make the single-instance
    // marker is told first.
    void FormCreate(const std::string& instanceMarkerFailure = {});
    // Runs the message loop until the changer ends; returns its exit code.
    int Run();

    TChanger& Changer() { return Changer_; }
    HWND Handle() const { return Window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The mouse message the shell reports for the icon.
    void WMTrayIcon(LPARAM mouseMessage);
    void AddIcon();
    void FolderChanged();
    // After a change: what the composition took goes back to the system.
    void ReleaseCycleMemory();

    // TChangerHost
    void StartTimer(TChangerTimer timer, int ms) override;
    void StopTimer(TChangerTimer timer) override;
    void ShowTrayIcon(const std::string& tip) override;
    void RemoveTrayIcon() override;
    void EnableQuitItem(bool enabled) override;
    void WatchDataFile(const std::string& path) override;
    void ShowMessage(TMessageKind kind, const std::string& text) override;
    bool FocusOpenErrorBox(const std::string& text) override;
    void Quit() override;
    void StartEditor(const std::string& path) override;
    bool EditorEnded() override;
    void PlaySound(const std::string& path) override;
    void StopSound() override;
    std::vector<TRect> Screens() override;
    TTextPainter& TextPainter() override;

    HINSTANCE Instance_;
    HWND Window_ = nullptr;
    UINT TaskbarCreated_ = 0;
    NOTIFYICONDATAW NotifyData_{};
    bool IconShown_ = false;
    HICON Icon_ = nullptr;
    // The folder of the data file and its change notification.
    std::wstring WatchedFolder_;
    HANDLE FolderChange_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION ProcessInfo_{};
    TErrorBoxes Boxes_;
    std::unique_ptr<TMciPlayer> MediaPlayer1_;
    std::unique_ptr<TTextPainter> Painter_;
    // Last: it reaches the members above through the host calls.
    TChanger Changer_;
};

}  // namespace tokinoe
