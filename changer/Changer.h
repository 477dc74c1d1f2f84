// The resident changer's logic with no toolkit: the change cycle at every
// five-minute boundary, the editor hand-off, the reload of outside edits,
// and the steps that end the program. Everything outside goes through the
// host (ChangerHost.h), which calls back into the handlers below, and the
// system calls (SystemCalls.h); the wallpapers are composed here.
#pragma once

#include "changer/ChangerHost.h"
#include "changer/SystemCalls.h"
#include "core/Schedule.h"
#include "picture/Picture.h"
#include "platform/CpuLoad.h"
#include "platform/FileIo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tokinoe {

class TChanger {
public:
    static constexpr int FirstDelayMs = 500;
    static constexpr int PollIntervalMs = 100;
    static constexpr int BusyLoad = 50;
    // How long the data file must be quiet after a change before it is read:
    // a copy written in place is read whole, and a burst of changes once.
    static constexpr int ReloadDelayMs = 200;

    // Without `system`, the platform's own calls.
    TChanger(TSchedule schedule, TChangerHost& host, std::unique_ptr<TSystemCalls> system = {});
    TChanger(const TChanger&) = delete;
    TChanger& operator=(const TChanger&) = delete;

    // Start-up: icon, schedule, first-start registration and editor, and the
    // first change half a second later. A failure to make the single-instance
    // marker (ClaimSingleInstance) is told first, and the changer starts all
    // the same.
    void Start(const std::string& instanceMarkerFailure = {});

    // One of the timers armed through the host fired.
    void TimerFired(TChangerTimer timer);
    // A click on the tray icon; ignored while the editor runs or a cycle
    // is under way.
    void TrayClicked(TTrayClick click);
    // The data file or its folder changed on disk: it is read once it has
    // been quiet for ReloadDelayMs.
    void DataFileChanged();
    // The sound is over: at its end, or with the reason it failed on the
    // way.
    void MediaOver(const std::optional<TPlayError>& failure);

    // Ends the program as a right click does: save, erase when the entry
    // last applied asks for it, remove the icon, leave the event loop. A
    // failing save or erase throws, and the program stays with its icon.
    void Close();
    // The same steps when the session ends or a termination signal comes:
    // run at most once, failures go to the error output, and the program
    // ends whatever happened.
    void SessionEnding();
    // The session manager saves the session, which goes on afterwards (a
    // checkpoint, or a log-out that may yet be cancelled): the schedule is
    // saved and the changer keeps running. A failure goes to the error
    // output. While the editor runs the file is the editor's and is left
    // alone.
    void SessionSaving();
    // The display went away under the running changer and the program ends
    // without returning to its event loop: the schedule is saved, nothing
    // on the gone desktop is touched. Does nothing once the close steps ran.
    void DisplayLost();
    // The machine woke up or the wall clock jumped: the five-minute rhythm
    // is re-taken from the clock half a second later.
    void ClockResumed();

    // Replaces the wallpaper with a black picture the size of each screen.
    void EraseWallpaper();

    TSchedule& Schedule() { return Schedule_; }
    bool Closed() const { return Closed_; }
    // The editor the changer started runs: clicks wait for its end.
    bool EditorRunning() const { return EditorRunning_; }
    // Whether the host's timer is armed, as the changer last set it.
    bool Armed(TChangerTimer timer) const { return Armed_[Index(timer)]; }

    // The tray icon's tip.
    static std::string TipText();
    // Milliseconds from m:s.ms to the next minute divisible by five.
    static int NextBoundaryMs(int minute, int second, int millisecond);
    // Milliseconds of the local wall clock from a fixed day, for comparing
    // two readings across midnight and month ends.
    static std::int64_t LocalMs(const platform::TLocalTime& t);
    // The files of the wallpaper for `screens`: with one screen the
    // wallpaper file alone; with several, one file per monitor beside it
    // ("OriginalPaper-1.bmp", "OriginalPaper-2.bmp", ... in the order of the
    // screens) and the wallpaper file, which puts them together. A screen
    // that overlaps one before it (a mirror) has no file of its own.
    static platform::TWallpaper WallpaperFiles(const std::string& wallpaperFile,
                                               const std::vector<TRect>& screens);

private:
    static constexpr std::size_t Index(TChangerTimer t) { return static_cast<std::size_t>(t); }
    void Arm(TChangerTimer timer, int ms);
    void Stop(TChangerTimer timer);

    // The change cycle ("Timer1"), the editor poll ("Timer2"), the reload.
    void ChangeCycle();
    void PollEditor();
    void ReloadIfChanged();

    // Runs `step`; an exception is shown in the error box and the program
    // goes on. `beforeBox` runs after a failure but before the box opens.
    // True when the step finished.
    bool Guarded(const std::function<void()>& step, const std::function<void()>& beforeBox = {});
    // Save and erase (either may throw), then LeaveTray.
    void CloseSteps();
    // Icon gone, timers and sound stopped: nothing more will happen.
    void LeaveTray();
    // Writes a folder entry's progress, unless another program has written
    // the file since (its reload keeps the progress and comes back here).
    void SaveProgress();
    // Saves unless another program changed the file since it was read.
    void SaveUnlessChangedOnDisk();
    // Starts the editor beside the changer and begins polling for its end.
    void LaunchEditor();
    // The editor run is over: clicks are taken again and the next cycle
    // comes half a second later.
    void BackToIdle();
    void SetEditorRunning(bool running);
    void RearmAtBoundary();
    void RearmAtBoundary(const platform::TLocalTime& now);
    // True when the change timer fired before the wall clock reached the
    // boundary it was armed for (the timer runs on the monotonic clock,
    // which the wall clock may lead or trail by a little).
    bool BeforeArmedBoundary(const platform::TLocalTime& now) const;
    // Draws each screen's picture with `draw` (width, height, the file it
    // replaces) into its file, puts them together when there are several,
    // and makes them the wallpaper. The pictures must be 24-bit ones.
    void ShowOnDesktop(const std::function<TPicture(int, int, const std::string&)>& draw);
    // The box shows `text`, unless one with the same text is open still;
    // the error output gets it with `detail`.
    void ShowError(const std::string& text, const std::string& detail = {});
    // Tells what the last load of the schedule found (a damaged file, a
    // save's copy set aside, a schedule taken over), each in its box.
    void TellLoadNotices();
    // Whether the box for the sound file at `path`, which could not be
    // played, is yet to be shown for this version of the file (`stamp`);
    // from now on it has been.
    bool FirstToldUnplayable(const std::string& path, const platform::TFileStamp& stamp);

    TSchedule Schedule_;
    TChangerHost& Host_;
    std::unique_ptr<TSystemCalls> System_;
    platform::TCpuLoad CpuLoad_;
    bool Armed_[3] = {false, false, false};
    // The sound last started and its file's stamp then, for a failure told
    // later.
    std::string SoundPlaying_;
    platform::TFileStamp SoundStamp_;
    // Sound files whose box was shown, with the stamp they had then: an
    // entry applied at every change of its folder's picture, or at every
    // editor run, would otherwise bring the same box back each time. A file
    // that changes, or plays to its end, is told again when it fails.
    std::map<std::string, platform::TFileStamp> UnplayableTold_;
    // The boundary the change timer was last armed for (LocalMs) and how far
    // ahead it was then; -1 when it was armed for a plain delay.
    std::int64_t ArmedBoundary_ = -1;
    std::int64_t ArmedSpanMs_ = 0;
    bool EditorRunning_ = false;
    bool Closed_ = false;
    bool QuitRequested_ = false;
    // A session without a way to set the wallpaper is told once.
    bool NoWayTold_ = false;
    // The box of the last cycle whose entry could not be drawn; empty once
    // one is drawn.
    std::string DrawFailure_;
};

}  // namespace tokinoe
