// Everything the Qt changer asks of the world outside its own windows.
// main() wires the desktop's real pieces; tests hand in recorders and fakes,
// so the form's wiring runs without waiting and without a desktop.
#pragma once

#include "changer/ChangerHost.h"
#include "platform/CpuLoad.h"
#include "platform/LocalClock.h"
#include "platform/Result.h"
#include "platform/Wallpaper.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tokinoe {

// The player of an entry's sound or video file: one file at a time, played
// without waiting, with one notification when the playback is over.
class TMediaDevice {
public:
    virtual ~TMediaDevice() = default;
    // Opens `path` (UTF-8), closing whatever was open, and starts playing.
    // `onOver` runs once, later, on the event loop, when the playback has
    // ended or failed; its argument is empty at a normal end and why it
    // failed otherwise. Throws TPlayError when the file cannot be played,
    // found out before it returns (within a bounded wait).
    virtual void OpenAndPlay(const std::string& path,
                             std::function<void(std::optional<TPlayError>)> onOver) = 0;
    // Stops and releases the file; nothing happens when none is open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

// The editor's process: started once, then asked without waiting whether it
// has ended.
class TEditorProcess {
public:
    virtual ~TEditorProcess() = default;
    // Starts the program at `path` with no arguments, in our working folder
    // and environment. Throws with the reason when it cannot be started.
    virtual void Start(const std::string& path) = 0;
    virtual bool HasEnded() = 0;
};

struct TChangerServices {
    std::function<platform::TLocalTime()> Clock;
    platform::TCpuSampler CpuSampler;
    // Whether the session has a way to set the wallpaper; if not, why.
    std::function<platform::TResult()> CanSetWallpaper;
    std::function<platform::TResult(const platform::TWallpaper&)> SetWallpaper;
    std::function<std::unique_ptr<TMediaDevice>()> MakeMediaDevice;
    std::function<std::unique_ptr<TEditorProcess>()> MakeEditorProcess;
    std::function<platform::TResult(const std::string& path)> OpenAsShell;
    std::function<platform::TResult(const std::string& itemName, const std::string& exePath)>
        RegisterAutostart;
    // The monitors' rectangles on the desktop in device pixels, the primary
    // first; never empty.
    std::function<std::vector<TRect>()> Screens;
    // As TChangerHost::ComposeScreen.
    std::function<TPicture(const TWallEntry& entry, int year, int month, int day, int width,
                           int height, const std::string& previousFile)>
        ComposeScreen;
    // A Notice waits for its OK (the event loop runs meanwhile); an Error
    // box opens and returns at once, blocking nothing.
    std::function<void(TMessageKind, const std::string& text)> ShowMessage;
    // Asks the event loop to end once the current handler returns.
    std::function<void()> Quit;
    // What starts the running changer, for the log-on entry: the installed
    // command when one leads to it, else its own file.
    std::string ExecutablePath;
    // The editor's file name in the changer's folder.
    std::string EditorFileName;
};

}  // namespace tokinoe
