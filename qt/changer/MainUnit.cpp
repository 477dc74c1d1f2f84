#include "qt/changer/MainUnit.h"

#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"
#include "core/CivilDate.h"
#include "core/Cp932.h"
#include "core/ErrorText.h"
#include "core/Utf8Path.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tokinoe {

namespace {

const char* const TipName = "ときのえ（壁紙変更プログラム）";
const char* const TipVersion = "Version " TOKINOE_VERSION;
const char* const AutostartItemName = "ときのえ";
const char* const AutostartFailed = "メニューの登録に失敗しました。";

// With TOKINOE_TRACE set, the moments of a cycle go to the error output, so
// that the time from the timer to the new wallpaper can be measured from
// outside. Nothing is written otherwise.
void Trace(const char* event)
{
    static const bool enabled = std::getenv("TOKINOE_TRACE") != nullptr;
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    std::fprintf(stderr, "tokinoe: %.3f %s\n", ms, event);
    std::fflush(stderr);
}

void Warn(const std::string& text)
{
    std::fprintf(stderr, "Tokinoe: %s\n", text.c_str());
}

bool IsExistingFile(const std::string& utf8Path)
{
    if (utf8Path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(utf8Path), ec);
}

// The box's text is Japanese; the system's or the media library's own
// words go to the error output beside it.
QString MessageOf(const std::exception& e, std::string& detail)
{
    if (const auto* play = dynamic_cast<const TPlayError*>(&e))
        detail = play->Detail;
    const std::string text = JapaneseErrorText(e);
    if (text != e.what())
        detail = e.what();
    return QString::fromStdString(text);
}

}  // namespace

TMainForm::TMainForm(TSchedule schedule, TChangerServices services, QWidget* parent)
    : QWidget(parent), Schedule_(std::move(schedule)), Services_(std::move(services)),
      Timer1_(this), Timer2_(this), ReloadDelay_(this), Watcher_(this), TrayIcon_(this),
      CpuUsage1_(Services_.CpuSampler)
{
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8("壁紙変更"));

    Timer1_.setObjectName("Timer1");
    Timer1_.setSingleShot(true);
    // A coarse timer may fire up to 5% early: half a second before a
    // boundary, so that the cycle would still see the old minute.
    Timer1_.setTimerType(Qt::PreciseTimer);
    connect(&Timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    Timer2_.setObjectName("Timer2");
    Timer2_.setInterval(PollIntervalMs);
    connect(&Timer2_, &QTimer::timeout, this, &TMainForm::Timer2Timer);

    ReloadDelay_.setSingleShot(true);
    ReloadDelay_.setInterval(ReloadDelayMs);
    connect(&ReloadDelay_, &QTimer::timeout, this, &TMainForm::ReloadIfChanged);
    // Saves replace the file by a rename, which the folder's watch sees; a
    // write in place is seen by the file's own watch, which a rename ends,
    // so it is taken up again after every change.
    const auto changed = [this] {
        WatchDataFile();
        ReloadDelay_.start();
    };
    connect(&Watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&Watcher_, &QFileSystemWatcher::directoryChanged, this, changed);

    TrayIcon_.setObjectName("TrayIcon");
    TrayIcon_.setIcon(QIcon(":/tokinoe/tokinoe.png"));
    TrayIcon_.setToolTip(TipText());
    // Queued: a click may end the program and so remove the icon, which must
    // not happen inside the icon's own mouse handler.
    connect(&TrayIcon_, &QSystemTrayIcon::activated, this, &TMainForm::WMTrayIcon,
            Qt::QueuedConnection);

    // The icon's menu, "終了" alone, is for trays of the D-Bus kind
    // (StatusNotifierItem): they take the right click themselves and show
    // the menu the icon offers; without one some never tell the program
    // (their own menu, or an empty popup, shows instead). An XEmbed icon
    // reports the right press itself but would pop any menu up first: there
    // the icon keeps none. Only a D-Bus tray makes a platform menu of the
    // menu it is given (a menu that has one already it cannot export).
    // Qt settles the kind of tray when the icon is made, and the menu is
    // given before the icon shows, as hosts read it when the icon
    // registers with them.
    QuitAction_ = TrayMenu_.addAction(QString::fromUtf8("終了"));
    connect(QuitAction_, &QAction::triggered, this,
            [this] { WMTrayIcon(QSystemTrayIcon::Context); }, Qt::QueuedConnection);
    const QPlatformMenu* const ownMenu = TrayMenu_.platformMenu();
    TrayIcon_.setContextMenu(&TrayMenu_);
    if (TrayMenu_.platformMenu() == ownMenu)
        TrayIcon_.setContextMenu(nullptr);
}

TMainForm::~TMainForm() = default;

QString TMainForm::TipText()
{
    return QString::fromUtf8(TipName) + '\n' + QString::fromUtf8(TipVersion);
}

int TMainForm::NextBoundaryMs(int minute, int second, int millisecond)
{
    return (4 - minute % 5) * 60000 + 60000 - (second * 1000 + millisecond);
}

std::int64_t TMainForm::LocalMs(const platform::TLocalTime& t)
{
    const std::int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
    return ((days * 24 + t.Hour) * 60 + t.Minute) * 60000 + t.Second * 1000 + t.Millisecond;
}

bool TMainForm::MediaOpen() const
{
    return MediaPlayer1_ && MediaPlayer1_->IsOpen();
}

bool TMainForm::Guarded(const std::function<void()>& step, const std::function<void()>& beforeBox)
{
    QString failure;
    std::string detail;
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        failure = MessageOf(e, detail);
    } catch (...) {
        failure = QStringLiteral("Error!");
    }
    if (beforeBox)
        beforeBox();
    ShowError(failure, detail);
    return false;
}

std::string TMainForm::FailureLine(const QString& text, const std::string& detail)
{
    return detail.empty() ? text.toStdString() : text.toStdString() + " (" + detail + ")";
}

void TMainForm::ShowError(const QString& text, const std::string& detail)
{
    Warn(FailureLine(text, detail));
    if (Services_.ShowMessage)
        Services_.ShowMessage(TMessageKind::Error, text);
}

void TMainForm::ArmTimer1(int ms)
{
    ArmedBoundary_ = -1;
    Timer1_.start(ms);
}

void TMainForm::RearmAtBoundary()
{
    RearmAtBoundary(Services_.Clock());
}

void TMainForm::RearmAtBoundary(const platform::TLocalTime& now)
{
    const int ms = NextBoundaryMs(now.Minute, now.Second, now.Millisecond);
    ArmTimer1(ms);
    ArmedBoundary_ = LocalMs(now) + ms;
    ArmedSpanMs_ = ms;
}

bool TMainForm::BeforeArmedBoundary(const platform::TLocalTime& now) const
{
    if (ArmedBoundary_ < 0)
        return false;
    // Further back than when the timer was armed, the wall clock was set
    // back: that cycle runs now, as after any other change of the clock.
    const std::int64_t ahead = ArmedBoundary_ - LocalMs(now);
    return ahead > 0 && ahead <= ArmedSpanMs_;
}

void TMainForm::WatchDataFile()
{
    const QString file = QString::fromUtf8(Schedule_.DataFile().c_str());
    const QString folder = QFileInfo(file).absolutePath();
    if (!Watcher_.directories().contains(folder))
        Watcher_.addPath(folder);
    if (!Watcher_.files().contains(file) && QFileInfo::exists(file))
        Watcher_.addPath(file);
}

void TMainForm::ReloadIfChanged()
{
    // The editor the changer started is read back when it ends; the
    // changer's own saves leave the file as the schedule knows it.
    if (Closed_ || Tag_ == 1 || !Schedule_.ChangedOnDisk())
        return;
    try {
        // As after the editor: the entry last applied is forgotten, so the
        // next cycle draws the current one from the new schedule. A folder
        // entry's progress that the file does not hold yet stays, unless the
        // other program changed that entry itself, and goes to the file.
        const bool kept = Schedule_.LoadScheduleKeepingOwnChanges();
        Trace("reloaded");
        if (kept)
            SaveProgress();
    } catch (const std::exception& e) {
        // Read again at its next change; until then the file is not saved
        // over either.
        Warn(e.what());
    }
}

void TMainForm::SaveProgress()
{
    // Kept at once, so that neither a crash nor another program's save
    // takes it back. A file that cannot take it now is told on the error
    // output only: the clicks and the close still save, and say so.
    try {
        if (Schedule_.SaveScheduleIfUnchanged())
            Trace("progress-saved");
    } catch (const std::exception& e) {
        Warn(e.what());
    }
}

void TMainForm::SaveUnlessChangedOnDisk()
{
    if (!Schedule_.SaveScheduleIfUnchanged())
        Warn(Schedule_.DataFile() +
             " was written by another program since the changer read it; it is left as it is");
}

void TMainForm::FormCreate()
{
    TrayIcon_.show();
    hide();
    WatchDataFile();
    const bool done = Guarded(
        [this] {
            if (!Schedule_.LoadSchedule()) {
                const platform::TResult registered =
                    Services_.RegisterAutostart(AutostartItemName, Services_.ExecutablePath);
                if (!registered) {
                    Warn(registered.Message);
                    Services_.ShowMessage(TMessageKind::Notice, QString::fromUtf8(AutostartFailed));
                    // A termination signal may have ended us while the box
                    // was open: no editor is left behind.
                    if (Closed_)
                        return;
                }
                LaunchEditor();
            }
        },
        [this] { ArmTimer1(FirstDelayMs); });
    if (done && !Closed_)
        ArmTimer1(FirstDelayMs);
}

void TMainForm::Timer1Timer()
{
    Timer1_.stop();
    // A cycle never runs before its boundary: on the old minute it would
    // find the old entry, and the load gate would measure only the moments
    // until the next, early-armed cycle.
    if (const platform::TLocalTime now = Services_.Clock(); BeforeArmedBoundary(now)) {
        RearmAtBoundary(now);
        Trace("early");
        return;
    }
    Trace("cycle");
    bool rearmed = false;
    Guarded(
        [&] {
            if (Schedule_.CpuCheck == 1 && CpuUsage1_.GetUsage() >= BusyLoad)
                return;
            // One reading for date and time, so that a cycle at midnight
            // cannot pair yesterday's date with today's hour.
            const platform::TLocalTime now = Services_.Clock();
            const std::int32_t index = Schedule_.FindEntry(
                static_cast<std::uint16_t>(now.Month), static_cast<std::uint16_t>(now.Day),
                static_cast<std::uint16_t>(now.Weekday), static_cast<std::uint16_t>(now.Hour),
                static_cast<std::uint16_t>(now.Minute));
            // A folder entry moved on to its next picture.
            if (Schedule_.HasUnsavedChanges())
                SaveProgress();
            if (index >= 0) {
                // Each monitor's wallpaper is composed for its own size, so
                // that no calendar or caption is cut where two monitors meet.
                const TWallEntry& entry = Schedule_.Entries[static_cast<std::size_t>(index)];
                try {
                    TQtTextPainter painter;
                    const TComposeDate date{static_cast<std::uint16_t>(now.Year),
                                            static_cast<std::uint16_t>(now.Month),
                                            static_cast<std::uint16_t>(now.Day)};
                    ShowOnDesktop([&](QSize size, const std::string& file) {
                        ComposeWallpaperFile(entry, date, size.width(), size.height(), file, painter);
                    });
                    DrawFailure_.clear();
                } catch (const std::exception& e) {
                    // Drawn again at the next boundary: a failure of the
                    // moment (a full disk) must not leave the desktop stale
                    // for the rest of the entry's time. One that persists (a
                    // damaged picture) is shown once, not at every boundary.
                    Schedule_.ForgetLastEntry();
                    std::string detail;
                    const QString text = MessageOf(e, detail);
                    if (std::exchange(DrawFailure_, text) != text)
                        throw;
                    Warn(FailureLine(text, detail));
                    return;
                }

                // LastEntry now holds the entry just applied.
                const std::string sound = Utf8FromCp932(Schedule_.LastEntry.SoundPath.Bytes());
                if (IsExistingFile(sound)) {
                    if (!MediaPlayer1_)
                        MediaPlayer1_ = Services_.MakeMediaDevice();
                    // A sound that cannot be played throws here, and the
                    // entry's program is not started, as when the file
                    // cannot be opened at all.
                    SoundPlaying_ = sound;
                    MediaPlayer1_->OpenAndPlay(
                        sound, [this](const QString& failure) { MediaPlayer1Notify(failure); });
                    Trace("sound-started");
                    // A termination signal may have ended us during the wait.
                    if (Closed_)
                        return;
                }
                const std::string program = Utf8FromCp932(Schedule_.LastEntry.ProgramPath.Bytes());
                if (IsExistingFile(program)) {
                    const platform::TResult opened = Services_.OpenAsShell(program);
                    if (!opened)
                        Warn(opened.Message);
                }
            }
            // A failed close throws like any other step of the cycle: the
            // timer is re-armed before the box opens, so the changer keeps
            // working and answers its icon while the box waits.
            if (Schedule_.RunMode == 1)
                CloseMainForm();
        },
        [&] {
            RearmAtBoundary();
            rearmed = true;
        });
    if (Closed_)
        return;
    if (!rearmed)
        RearmAtBoundary();
}

void TMainForm::MediaPlayer1Notify(const QString& failure)
{
    Trace("sound-over");
    if (MediaPlayer1_)
        MediaPlayer1_->Close();
    if (!failure.isEmpty())
        ShowError(QStringLiteral("音声ファイル「%1」を再生できませんでした。")
                      .arg(QString::fromStdString(SoundPlaying_)),
                  failure.toStdString());
}

void TMainForm::WMTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (Tag_ == 1 || !Timer1_.isActive())
        return;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Guarded(
            [this] {
                Timer1_.stop();
                // The editor reads the file: it must see the pictures that
                // folder rotation has reached, unless another program has
                // written the file since, and then it sees that.
                SaveUnlessChangedOnDisk();
                LaunchEditor();
            },
            [this] {
                // A failed save must not leave the changer without its timer.
                if (!Timer1_.isActive() && Tag_ == 0)
                    RearmAtBoundary();
            });
        break;
    case QSystemTrayIcon::Context:
        Guarded([this] { CloseMainForm(); });
        break;
    default:
        break;
    }
}

void TMainForm::SetTag(int tag)
{
    Tag_ = tag;
    // The icon's "終了" cannot act while the editor runs: it shows so.
    QuitAction_->setEnabled(tag == 0);
}

void TMainForm::BackToIdle()
{
    ArmTimer1(FirstDelayMs);
    SetTag(0);
}

void TMainForm::LaunchEditor()
{
    SetTag(1);
    // The editor lives beside the changer, wherever the data lives.
    const std::string path = Schedule_.ProgramFolder() + Services_.EditorFileName;
    if (!IsExistingFile(path)) {
        BackToIdle();
        return;
    }
    std::unique_ptr<TEditorProcess> editor = Services_.MakeEditorProcess();
    try {
        editor->Start(path);
    } catch (const std::exception& e) {
        BackToIdle();
        // The box says only that the editor did not start; the reason goes
        // to the error output.
        Warn(e.what());
        throw std::runtime_error("Error!");
    }
    Editor_ = std::move(editor);
    Trace("editor-started");
    Timer2_.start();
}

void TMainForm::Timer2Timer()
{
    if (Editor_ && !Editor_->HasEnded())
        return;
    Timer2_.stop();
    Editor_.reset();
    Trace("editor-ended");
    // The editor may have written a new schedule; the reload also forgets
    // the entry last applied, so the current one is drawn again.
    if (Guarded([this] { Schedule_.LoadSchedule(); }, [this] { BackToIdle(); }))
        BackToIdle();
}

platform::TWallpaper TMainForm::WallpaperFiles(const std::string& wallpaperFile,
                                               const std::vector<QRect>& screens)
{
    platform::TWallpaper wallpaper{wallpaperFile, {}};
    // Mirrored monitors lie on one another and show the same part of the
    // desktop, which holds one picture only: the one composed for the
    // screen that comes first (the primary). Drawn one over the other, two
    // compositions would cut each other's calendar and caption.
    std::vector<QRect> own;
    for (const QRect& r : screens)
        if (std::none_of(own.begin(), own.end(), [&r](const QRect& o) { return o.intersects(r); }))
            own.push_back(r);
    if (own.size() < 2)
        return wallpaper;
    QRect whole;
    for (const QRect& r : own)
        whole |= r;
    std::string stem = wallpaperFile;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bmp") == 0)
        stem.resize(stem.size() - 4);
    for (std::size_t i = 0; i < own.size(); ++i) {
        const QRect r = own[i].translated(-whole.topLeft());
        wallpaper.Parts.push_back({stem + "-" + std::to_string(i + 1) + ".bmp", r.x(), r.y(),
                                   r.width(), r.height()});
    }
    return wallpaper;
}

void TMainForm::ShowOnDesktop(const std::function<void(QSize, const std::string&)>& draw)
{
    const std::vector<QRect> screens = Services_.Screens();
    if (screens.empty())
        throw std::runtime_error("画面がありません");
    const platform::TWallpaper wallpaper = WallpaperFiles(Schedule_.WallpaperFile, screens);
    Schedule_.EnsureFolder();
    if (wallpaper.Parts.empty()) {
        draw(screens.front().size(), wallpaper.File);
    } else {
        QRect whole;
        for (const auto& part : wallpaper.Parts) {
            draw(QSize(part.Width, part.Height), part.File);
            whole |= QRect(part.X, part.Y, part.Width, part.Height);
        }
        // Black where no monitor shows.
        QImage desktop(whole.size(), QImage::Format_RGB888);
        if (desktop.isNull())
            throw std::runtime_error("画面の大きさが不正です");
        desktop.fill(Qt::black);
        {
            QPainter painter(&desktop);
            for (const auto& part : wallpaper.Parts) {
                QImage picture;
                if (!picture.load(QString::fromUtf8(part.File.c_str()), "BMP"))
                    throw std::runtime_error("壁紙「" + part.File + "」を読めません");
                painter.drawImage(part.X, part.Y, picture);
            }
        }
        SaveBmp24(PictureFromImage(desktop), wallpaper.File);
    }
    Trace("composed");
    // A desktop that refuses the picture, or a program that does not start,
    // must not stop the cycle nor hold up the quit of a single run behind a
    // box: the reason goes to the error output only. A session that has no
    // way at all is told once; the schedule goes on all the same.
    if (const platform::TResult can =
            Services_.CanSetWallpaper ? Services_.CanSetWallpaper() : platform::TResult::Success();
        !can) {
        if (!std::exchange(NoWayTold_, true))
            Warn(can.Message);
        return;
    }
    const platform::TResult set = Services_.SetWallpaper(wallpaper);
    Trace("wallpaper-set");
    if (!set)
        Warn(set.Message);
}

void TMainForm::EraseWallpaper()
{
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(Schedule_.WallpaperFile), ec);
    ShowOnDesktop([](QSize size, const std::string& file) {
        if (size.isEmpty())
            throw std::runtime_error("画面の大きさが不正です");
        TPicture black(size.width(), size.height(), TPixelFormat::Bgr24);
        black.Fill(0);
        SaveBmp24(black, file);
    });
}

void TMainForm::CloseSteps()
{
    SaveUnlessChangedOnDisk();
    if (Schedule_.LastEntry.EraseOnExit == 1)
        EraseWallpaper();
    LeaveTray();
}

void TMainForm::LeaveTray()
{
    TrayIcon_.hide();
    Timer1_.stop();
    Timer2_.stop();
    ReloadDelay_.stop();
    if (MediaPlayer1_)
        MediaPlayer1_->Close();
    Closed_ = true;
    Trace("closed");
}

void TMainForm::CloseMainForm()
{
    if (Closed_)
        return;
    CloseSteps();
    QuitRequested_ = true;
    Services_.Quit();
}

void TMainForm::SessionEnding()
{
    if (!Closed_) {
        try {
            CloseSteps();
        } catch (const std::exception& e) {
            // Nobody is left to answer a box; the icon still goes.
            Warn(e.what());
            LeaveTray();
        }
    }
    if (!QuitRequested_) {
        QuitRequested_ = true;
        Services_.Quit();
    }
}

void TMainForm::SessionSaving()
{
    if (Closed_ || Tag_ == 1)
        return;
    try {
        SaveUnlessChangedOnDisk();
        Trace("session-saved");
    } catch (const std::exception& e) {
        // The session manager waits for our answer: no box.
        Warn(e.what());
    }
}

void TMainForm::DisplayLost()
{
    if (Closed_)
        return;
    Closed_ = true;
    try {
        Warn("the display is gone; the schedule is saved without erasing anything");
        SaveUnlessChangedOnDisk();
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    if (Schedule_.LastEntry.EraseOnExit == 1)
        Warn("the wallpaper was not erased: its desktop is gone");
    Trace("display-lost");
}

void TMainForm::ClockResumed()
{
    if (Timer1_.isActive())
        ArmTimer1(FirstDelayMs);
}

}  // namespace tokinoe
