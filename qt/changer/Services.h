// Everything the changer asks of the world outside its own logic. main()
// wires the desktop's real pieces; tests hand in recorders and fakes, so the
// timer, tray and close rules run without waiting and without a desktop.
#pragma once

#include "platform/CpuLoad.h"
#include "platform/LocalClock.h"
#include "platform/Result.h"
#include "platform/Wallpaper.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tokinoe {

// A sound or video file that the media library cannot play; what() is the
// Japanese text for the box, Detail the library's own words.
class TPlayError : public std::runtime_error {
public:
    TPlayError(const std::string& path, std::string detail)
        : std::runtime_error("音声ファイル「" + path + "」を再生できません。"), Detail(std::move(detail))
    {
    }
    std::string Detail;
};

// The player of an entry's sound or video file: one file at a time, played
// without waiting, with one notification when the playback is over.
class TMediaDevice {
public:
    virtual ~TMediaDevice() = default;
    // Opens `path` (UTF-8), closing whatever was open, and starts playing.
    // `onOver` runs once, later, on the event loop, when the playback has
    // ended or failed; its argument is empty at a normal end and the reason
    // otherwise. Throws TPlayError when the file cannot be played, found out
    // before it returns (within a bounded wait).
    virtual void OpenAndPlay(const std::string& path, std::function<void(QString)> onOver) = 0;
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

enum class TMessageKind {
    Error,   // the error box of a failed step
    Notice,  // a plain message with an OK button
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
    std::function<std::vector<QRect>()> Screens;
    // A Notice waits for its OK (the event loop runs meanwhile); an Error
    // box opens and returns at once, blocking nothing.
    std::function<void(TMessageKind, const QString& text)> ShowMessage;
    // Asks the event loop to end once the current handler returns.
    std::function<void()> Quit;
    // What starts the running changer, for the log-on entry: the installed
    // command when one leads to it, else its own file.
    std::string ExecutablePath;
    // The editor's file name in the changer's folder.
    std::string EditorFileName;
};

}  // namespace tokinoe
