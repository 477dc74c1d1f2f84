// The resident changer's hidden main window: the Qt host of the changer's
// logic (changer/Changer.h). Its timers, tray icon and menu, the data file's
// watch, the sound player and the text drawing are Qt's; the rules and the
// composition are TChanger's.
#pragma once

#include "changer/Changer.h"
#include "qt/changer/Services.h"
#include "qt/common/QtTextPainter.h"
#include "core/Schedule.h"

#include <QAction>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace tokinoe {

class TMainForm : public QWidget, private TChangerHost {
    Q_OBJECT
public:
    TMainForm(TSchedule schedule, TChangerServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up: icon, schedule, first-start registration and editor, and the
    // first change half a second later; a failure to make the single-instance
    // marker is told first.
    void FormCreate(const std::string& instanceMarkerFailure = {});

    // What the timers run when they fire: the change cycle (Timer1), the
    // editor poll (Timer2) and the reload of an outside edit.
    void Timer1Timer();
    void Timer2Timer();
    void ReloadIfChanged();
    // A click on the tray icon. "終了" of the icon's menu comes here as a
    // right click (Context).
    void WMTrayIcon(QSystemTrayIcon::ActivationReason reason);

    void CloseMainForm() { Changer_.Close(); }
    void SessionEnding() { Changer_.SessionEnding(); }
    void SessionSaving() { Changer_.SessionSaving(); }
    void DisplayLost() { Changer_.DisplayLost(); }
    void ClockResumed() { Changer_.ClockResumed(); }

    // The change timer and the editor poll keep the names "Timer1" and
    // "Timer2", by which they are found from outside.
    QTimer& Timer1() { return Timer1_; }
    QTimer& Timer2() { return Timer2_; }
    QSystemTrayIcon& TrayIcon() { return TrayIcon_; }
    // "終了" of the icon's menu; greyed while the editor the changer started
    // runs. The icon offers the menu only where the tray shows it itself.
    QAction& QuitAction() { return *QuitAction_; }
    TChanger& Changer() { return Changer_; }
    TSchedule& Schedule() { return Changer_.Schedule(); }
    bool EditorRunning() const { return Changer_.EditorRunning(); }
    bool Closed() const { return Changer_.Closed(); }
    bool MediaOpen() const;

private:
    QTimer& TimerOf(TChangerTimer timer);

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

    TChangerServices Services_;
    QTimer Timer1_;
    QTimer Timer2_;
    QTimer ReloadDelay_;
    QFileSystemWatcher Watcher_;
    // The icon refers to its menu without owning it: the menu goes after it.
    QMenu TrayMenu_;
    QAction* QuitAction_ = nullptr;
    QSystemTrayIcon TrayIcon_;
    std::unique_ptr<TMediaDevice> MediaPlayer1_;
    std::unique_ptr<TEditorProcess> Editor_;
    TQtTextPainter Painter_;
    // Last: it reaches the members above through the host calls.
    TChanger Changer_;
};

}  // namespace tokinoe
