// The resident changer's hidden main window: tray icon, change timer, editor
// hand-off and the steps that end the program.
#pragma once

#include "qt/changer/CpuUtils.h"
#include "qt/changer/Services.h"
#include "core/Schedule.h"

#include <QAction>
#include <QFileSystemWatcher>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tokinoe {

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstDelayMs = 500;
    static constexpr int PollIntervalMs = 100;
    static constexpr int BusyLoad = 50;
    // How long the data file must be quiet after a change before it is read:
    // a copy written in place is read whole, and a burst of changes once.
    static constexpr int ReloadDelayMs = 200;

    TMainForm(TSchedule schedule, TChangerServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up: icon, schedule, first-start registration and editor, and the
    // first change half a second later.
    void FormCreate();

    // The change cycle, run by Timer1.
    void Timer1Timer();
    // The editor poll, run by Timer2.
    void Timer2Timer();
    // The data file changed on disk: unless it is the changer's own save,
    // or the editor it started is still open, the schedule is read again
    // and the next cycle applies it as after the editor hand-off.
    void ReloadIfChanged();
    // A click on the tray icon. "終了" of the icon's menu comes here as a
    // right click (Context).
    void WMTrayIcon(QSystemTrayIcon::ActivationReason reason);
    // The media player reports that its playback is over.
    void MediaPlayer1Notify(const QString& failure);

    // Starts the editor beside the changer and begins polling for its end.
    void LaunchEditor();
    // Replaces the wallpaper with a black picture the size of each screen.
    void EraseWallpaper();

    // The files of the wallpaper for `screens`: with one screen the
    // wallpaper file alone; with several, one file per monitor beside it
    // ("OriginalPaper-1.bmp", "OriginalPaper-2.bmp", ... in the order of the
    // screens) and the wallpaper file, which puts them together. A screen
    // that overlaps one before it (a mirror) has no file of its own.
    static platform::TWallpaper WallpaperFiles(const std::string& wallpaperFile,
                                               const std::vector<QRect>& screens);

    // Ends the program as a right click does: save, erase when the entry
    // last applied asks for it, remove the icon, leave the event loop. A
    // failing save or erase throws, and the program stays with its icon.
    void CloseMainForm();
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

    QTimer& Timer1() { return Timer1_; }
    QTimer& Timer2() { return Timer2_; }
    QSystemTrayIcon& TrayIcon() { return TrayIcon_; }
    // "終了" of the icon's menu; greyed while the editor the changer started
    // runs. The icon offers the menu only where the tray shows it itself.
    QAction& QuitAction() { return *QuitAction_; }
    TSchedule& Schedule() { return Schedule_; }
    int Tag() const { return Tag_; }
    bool Closed() const { return Closed_; }
    bool MediaOpen() const;

    static QString TipText();
    // Milliseconds from m:s.ms to the next minute divisible by five.
    static int NextBoundaryMs(int minute, int second, int millisecond);
    // Milliseconds of the local wall clock from a fixed day, for comparing
    // two readings across midnight and month ends.
    static std::int64_t LocalMs(const platform::TLocalTime& t);

private:
    // Runs `step`; an exception is shown in the error box and the program
    // goes on. `beforeBox` runs after a failure but before the box opens.
    // True when the step finished.
    bool Guarded(const std::function<void()>& step, const std::function<void()>& beforeBox = {});
    // Save and erase (either may throw), then LeaveTray.
    void CloseSteps();
    // Icon gone, timers and player stopped: nothing more will happen.
    void LeaveTray();
    // Writes a folder entry's progress, unless another program has written
    // the file since (its reload keeps the progress and comes back here).
    void SaveProgress();
    // The editor run is over: clicks are taken again and the next cycle
    // comes half a second later.
    void BackToIdle();
    void SetTag(int tag);
    void ArmTimer1(int ms);
    void RearmAtBoundary();
    void RearmAtBoundary(const platform::TLocalTime& now);
    // True when Timer1 fired before the wall clock reached the boundary it
    // was armed for (the timer runs on the monotonic clock, which the wall
    // clock may lead or trail by a little).
    bool BeforeArmedBoundary(const platform::TLocalTime& now) const;
    void WatchDataFile();
    // Saves unless another program changed the file since it was read.
    void SaveUnlessChangedOnDisk();
    // Draws each screen's picture with `draw` (size, file) into its file,
    // puts them together when there are several, and makes them the
    // wallpaper.
    void ShowOnDesktop(const std::function<void(QSize, const std::string&)>& draw);
    // The box's text with the system's detail, as the error output gets it.
    static std::string FailureLine(const QString& text, const std::string& detail);
    // The box shows `text`; the error output gets it with `detail`.
    void ShowError(const QString& text, const std::string& detail = {});

    TSchedule Schedule_;
    TChangerServices Services_;
    QTimer Timer1_;
    QTimer Timer2_;
    QTimer ReloadDelay_;
    QFileSystemWatcher Watcher_;
    // The icon refers to its menu without owning it: the menu goes after it.
    QMenu TrayMenu_;
    QAction* QuitAction_ = nullptr;
    QSystemTrayIcon TrayIcon_;
    TCpuUsage CpuUsage1_;
    std::unique_ptr<TMediaDevice> MediaPlayer1_;
    std::unique_ptr<TEditorProcess> Editor_;
    QImage Image1_;
    // The sound last started, for the text of a failure told later.
    std::string SoundPlaying_;
    // The boundary Timer1 was last armed for (LocalMs) and how far ahead it
    // was then; -1 when it was armed for a plain delay.
    std::int64_t ArmedBoundary_ = -1;
    std::int64_t ArmedSpanMs_ = 0;
    int Tag_ = 0;
    bool Closed_ = false;
    bool QuitRequested_ = false;
    // A session without a way to set the wallpaper is told once.
    bool NoWayTold_ = false;
    // The box of the last cycle whose entry could not be drawn; empty once
    // one is drawn.
    QString DrawFailure_;
};

}  // namespace tokinoe
