// A sound or video file through the system's media control interface: one
// file open at a time, played without waiting, its end told to a window as
// MM_MCINOTIFY. The changer plays an entry's sound with it, the editor its
// sound test.
#pragma once

#include <stdexcept>
#include <string>
#include <windows.h>

namespace tokinoe {

// A file MCI cannot open or play; what() holds MCI's own words.
class TMciError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMciPlayer {
public:
    explicit TMciPlayer(HWND notifyWindow) : Window_(notifyWindow) {}
    ~TMciPlayer() { Close(); }
    TMciPlayer(const TMciPlayer&) = delete;
    TMciPlayer& operator=(const TMciPlayer&) = delete;

    // Opens the file at the UTF-8 `path` (the device follows from its
    // kind), closing whatever was open, and starts playing it. Throws
    // TMciError when it cannot be opened or played.
    void OpenAndPlay(const std::string& path);
    // Stops and releases the device; nothing happens when none is open.
    void Close();
    bool IsOpen() const { return Device_ != 0; }

    // What an MM_MCINOTIFY means for the device now open: Over with an empty
    // failure at a normal end, Over with MCI's reason when playing failed,
    // or Ignored (another device's, or one we stopped ourselves).
    enum class TNotice { Ignored, Over };
    TNotice OnNotify(WPARAM flags, LPARAM device, std::string& failure) const;

private:
    HWND Window_;
    UINT Device_ = 0;
};

}  // namespace tokinoe
