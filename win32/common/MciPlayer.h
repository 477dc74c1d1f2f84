// A sound or video file through the system's media control interface: one
// file open at a time, played without waiting, its end told to a window as
// MM_MCINOTIFY. The changer plays an entry's sound with it, the editor its
// sound test.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>

namespace tokinoe {

// A file MCI cannot open or play. what() is the reason in Japanese, for a
// box: our reading of MCI's code where we have one (no such file, not a
// sound, no sound device...), else MCI's own words; Detail holds MCI's own
// words and its code, for the error output.
class TMciError : public std::runtime_error {
public:
    TMciError(const std::string& reason, std::string detail)
        : std::runtime_error(reason), Detail(std::move(detail))
    {
    }
    std::string Detail;
};

class TMciPlayer {
public:
    // How long a device that ended or was stopped stays open before it is
    // released; see Retire.
    static constexpr DWORD ReleaseDelayMs = 500;

    explicit TMciPlayer(HWND notifyWindow);
    // Stops what plays and releases every device, waiting out the release
    // delay of the last one stopped.
    ~TMciPlayer();
    TMciPlayer(const TMciPlayer&) = delete;
    TMciPlayer& operator=(const TMciPlayer&) = delete;

    // Opens the file at the UTF-8 `path` (the device follows from its
    // kind), stopping whatever played, and starts playing it. Throws
    // TMciError when it cannot be opened or played.
    void OpenAndPlay(const std::string& path);
    // Stops the playback at once; its device is released a moment later.
    // Nothing happens when none plays. May be called from the handler of
    // the playback's own notice.
    void Close();
    // A playback of ours runs: started, and neither over nor stopped.
    bool IsOpen() const { return Device_ != 0; }

    // What an MM_MCINOTIFY means for the playback now running: Over at its
    // end, with `failure` set when playing failed on the way (the device is
    // then released a moment later), or Ignored (another device's notice,
    // or one we stopped ourselves).
    enum class TNotice { Ignored, Over };
    TNotice OnNotify(WPARAM flags, LPARAM device, std::optional<TMciError>& failure);

    // Devices stopped or ended but not yet released (for the tests).
    std::size_t RetiredCount() const { return Retired_.size(); }

private:
    struct TRetired {
        UINT Device;
        ULONGLONG At;  // GetTickCount64 when it was stopped or ended
    };
    // Stops the running device and keeps it open for ReleaseDelayMs: under
    // Wine the driver's own playback thread posts the end notice and only
    // then leaves the driver, and closing the last device of a driver
    // unloads it, so a close at once (from the notice, or right after a
    // stop) could pull the code from under that thread.
    void Retire();
    // Closes the devices retired at least ReleaseDelayMs ago.
    void ReleaseDue();
    static void CALLBACK ReleaseTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

    HWND Window_;
    UINT Device_ = 0;
    std::vector<TRetired> Retired_;
};

}  // namespace tokinoe
