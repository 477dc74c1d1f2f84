// What the changer's logic asks of a toolkit: the event loop's timers, the
// tray icon, the data file's watch, the boxes, the editor's process, the
// sound, the screens and the text drawing. A front end (Qt, Win32)
// implements it and calls the changer back (Changer.h); the tests implement
// it with recorders, so the rules run without a toolkit and without waiting.
// What the system itself does goes through TSystemCalls (SystemCalls.h).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tokinoe {

class TTextPainter;

// The application title, caption of every box the changer shows.
inline constexpr const char* ApplicationTitle = "ときのえ";

// A rectangle in device pixels; empty when a side is not positive.
struct TRect {
    int X = 0, Y = 0, Width = 0, Height = 0;

    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    bool Intersects(const TRect& r) const
    {
        return !IsEmpty() && !r.IsEmpty() && X < r.X + r.Width && r.X < X + Width &&
               Y < r.Y + r.Height && r.Y < Y + Height;
    }
    // The smallest rectangle that holds both; an empty one adds nothing.
    TRect United(const TRect& r) const;
    bool operator==(const TRect&) const = default;
};

// Why a sound or video file cannot be played: what() is the reason as the
// box gives it (the front end's Japanese reading of the player's error where
// it has one, else the player's own words), Detail the player's own words
// and codes for the error output (may be empty).
class TPlayError : public std::runtime_error {
public:
    explicit TPlayError(const std::string& reason, std::string detail = {})
        : std::runtime_error(reason), Detail(std::move(detail))
    {
    }
    std::string Detail;
};

enum class TMessageKind {
    Error,    // the error box of a failed step
    Notice,   // a plain message with an OK button
    Warning,  // a warning with an OK button, before the changer starts
};

// The changer's one-shot timers. The change timer and the editor poll are
// the form's "Timer1" and "Timer2" of old, and keep those names where a
// front end names its objects.
enum class TChangerTimer {
    Change,      // the change cycle at the next five-minute boundary
    EditorPoll,  // whether the editor the changer started has ended
    Reload,      // the data file has been quiet long enough to be read
};

enum class TTrayClick {
    Left,      // opens the editor
    Right,     // ends the changer
    QuitItem,  // "終了" of the icon's menu: as the right click
};

class TChangerHost {
public:
    virtual ~TChangerHost() = default;

    // Arms `timer` to fire once, `ms` from now, replacing an earlier arming;
    // the host then calls TChanger::TimerFired. Stop cancels it.
    virtual void StartTimer(TChangerTimer timer, int ms) = 0;
    virtual void StopTimer(TChangerTimer timer) = 0;

    // The tray icon with its tip (UTF-8, lines apart by '\n'), and its
    // removal when the changer ends.
    virtual void ShowTrayIcon(const std::string& tip) = 0;
    virtual void RemoveTrayIcon() = 0;
    // "終了" of the icon's menu, where the tray shows one.
    virtual void EnableQuitItem(bool enabled) = 0;

    // Watches the data file (and its folder, which sees a file replaced by a
    // rename) and calls TChanger::DataFileChanged at each change; called
    // again after every change, as a rename ends the file's own watch.
    virtual void WatchDataFile(const std::string& path) = 0;

    // A Notice or a Warning waits for its OK (the event loop runs
    // meanwhile); an Error box opens and returns at once, blocking nothing.
    virtual void ShowMessage(TMessageKind kind, const std::string& text) = 0;
    // Whether an Error box showing `text` is open; if so it is brought
    // forward, where the toolkit can.
    virtual bool FocusOpenErrorBox(const std::string& text) = 0;
    // Asks the event loop to end once the current handler returns.
    virtual void Quit() = 0;

    // Starts the program at `path` with no arguments; throws with the reason
    // when it cannot be started. EditorEnded asks, without waiting, whether
    // the editor last started has ended (true when none was).
    virtual void StartEditor(const std::string& path) = 0;
    virtual bool EditorEnded() = 0;

    // Plays a sound or video file (UTF-8), closing whatever played before;
    // throws TPlayError when it cannot be played, found out before it
    // returns. Later, once, TChanger::MediaOver tells that it is over, with
    // the TPlayError of a playback that failed on the way. StopSound stops
    // and closes it; nothing happens when none plays.
    virtual void PlaySound(const std::string& path) = 0;
    virtual void StopSound() = 0;

    // The monitors' rectangles on the desktop in device pixels, the primary
    // first; never empty.
    virtual std::vector<TRect> Screens() = 0;
    // The system's text drawing, for the captions and calendars the changer
    // composes; it lives as long as the host.
    virtual TTextPainter& TextPainter() = 0;
};

}  // namespace tokinoe
