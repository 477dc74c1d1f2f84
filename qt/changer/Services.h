// What the Qt changer's window asks of the world outside it: the player, the
// editor's process, the screens, the boxes and the quit, and the system
// calls the logic is to use. main() wires the desktop's real pieces; tests
// hand in recorders and fakes, so the form's wiring runs without waiting
// and without a desktop.
#pragma once

#include "changer/ChangerHost.h"
#include "changer/SystemCalls.h"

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
    // The system calls handed to the changer; unset, the platform's own.
    std::function<std::unique_ptr<TSystemCalls>()> MakeSystemCalls;
    std::function<std::unique_ptr<TMediaDevice>()> MakeMediaDevice;
    std::function<std::unique_ptr<TEditorProcess>()> MakeEditorProcess;
    // The monitors' rectangles on the desktop in device pixels, the primary
    // first; never empty.
    std::function<std::vector<TRect>()> Screens;
    // As TChangerHost::ShowMessage.
    std::function<void(TMessageKind, const std::string& text)> ShowMessage;
    // Asks the event loop to end once the current handler returns.
    std::function<void()> Quit;
};

}  // namespace tokinoe
