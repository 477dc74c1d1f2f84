#include "changer/Changer.h"

#include "core/Version.h"

#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "core/CivilDate.h"
#include "platform/Bmp24.h"
#include "platform/Cp932.h"
#include "core/ErrorText.h"
#include "core/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tokinoe {

namespace {

const char* const TipName = "ときのえ（壁紙変更プログラム）";
const char* const AutostartItemName = "ときのえ";
const char* const AutostartFailed = "メニューの登録に失敗しました。";
// Told when the single-instance marker cannot be made: the changer starts
// all the same.
const char* const InstanceMarkerFailed =
    "ときのえ がすでに動いているかどうかを確かめられませんでした。このまま起動します。\n"
    "ほかにも動いていれば、二つの ときのえ が壁紙を変えることになります。";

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

// What to do about a sound that cannot be played, after the reason, and
// why the box will not come back for it.
const char* const UnplayableSoundHint =
    "音声は「ときのえ　（壁紙登録）」の「裏技」ページで選べます。\n"
    "このファイルについては、ファイルが変わるまで、このお知らせは出しません。";

// A failure whose box text is made already; Detail is the library's own words.
class TToldFailure : public std::runtime_error {
public:
    TToldFailure(const std::string& text, std::string detail)
        : std::runtime_error(text), Detail(std::move(detail))
    {
    }
    std::string Detail;
};

std::string UnplayableText(const std::string& path, const TPlayError& failure)
{
    return JapanesePlaybackFailedText(path, failure.what()) + "\n" + UnplayableSoundHint;
}

// The box's text is Japanese; the system's or the media library's own
// words go to the error output beside it.
std::string MessageOf(const std::exception& e, std::string& detail)
{
    if (const auto* told = dynamic_cast<const TToldFailure*>(&e))
        detail = told->Detail;
    std::string text = JapaneseErrorText(e);
    if (text != e.what())
        detail = e.what();
    return text;
}

// The box's text with the system's detail, as the error output gets it.
std::string FailureLine(const std::string& text, const std::string& detail)
{
    return detail.empty() ? text : text + " (" + detail + ")";
}

void CheckScreenSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw std::runtime_error("画面の大きさが不正です");
}

}  // namespace

TRect TRect::United(const TRect& r) const
{
    if (r.IsEmpty())
        return *this;
    if (IsEmpty())
        return r;
    const int left = std::min(X, r.X);
    const int top = std::min(Y, r.Y);
    const int right = std::max(X + Width, r.X + r.Width);
    const int bottom = std::max(Y + Height, r.Y + r.Height);
    return {left, top, right - left, bottom - top};
}

TChanger::TChanger(TSchedule schedule, TChangerHost& host, std::unique_ptr<TSystemCalls> system)
    : Schedule_(std::move(schedule)), Host_(host),
      System_(system ? std::move(system) : std::make_unique<TSystemCalls>()),
      CpuLoad_([this](platform::TCpuSample& sample) { return System_->SampleCpu(sample); })
{
}

std::string TChanger::TipText()
{
    return std::string(TipName) + "\nVersion " + Version();
}

int TChanger::NextBoundaryMs(int minute, int second, int millisecond)
{
    return (4 - minute % 5) * 60000 + 60000 - (second * 1000 + millisecond);
}

std::int64_t TChanger::LocalMs(const platform::TLocalTime& t)
{
    const std::int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
    return ((days * 24 + t.Hour) * 60 + t.Minute) * 60000 + t.Second * 1000 + t.Millisecond;
}

void TChanger::Arm(TChangerTimer timer, int ms)
{
    if (timer == TChangerTimer::Change)
        ArmedBoundary_ = -1;
    Armed_[Index(timer)] = true;
    Host_.StartTimer(timer, ms);
}

void TChanger::Stop(TChangerTimer timer)
{
    Armed_[Index(timer)] = false;
    Host_.StopTimer(timer);
}

bool TChanger::Guarded(const std::function<void()>& step, const std::function<void()>& beforeBox)
{
    std::string failure;
    std::string detail;
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        failure = MessageOf(e, detail);
    } catch (...) {
        failure = "Error!";
    }
    if (beforeBox)
        beforeBox();
    ShowError(failure, detail);
    return false;
}

void TChanger::ShowError(const std::string& text, const std::string& detail)
{
    Warn(FailureLine(text, detail));
    // The same error while its box is open opens no second one.
    if (!Host_.FocusOpenErrorBox(text))
        Host_.ShowMessage(TMessageKind::Error, text);
}

void TChanger::TellLoadNotices()
{
    for (const TLoadNotice& notice : Schedule_.LoadNotices())
        ShowError(notice.Text, notice.Detail);
}

void TChanger::RearmAtBoundary()
{
    RearmAtBoundary(System_->Clock());
}

void TChanger::RearmAtBoundary(const platform::TLocalTime& now)
{
    const int ms = NextBoundaryMs(now.Minute, now.Second, now.Millisecond);
    Arm(TChangerTimer::Change, ms);
    ArmedBoundary_ = LocalMs(now) + ms;
    ArmedSpanMs_ = ms;
}

bool TChanger::BeforeArmedBoundary(const platform::TLocalTime& now) const
{
    if (ArmedBoundary_ < 0)
        return false;
    // Further back than when the timer was armed, the wall clock was set
    // back: that cycle runs now, as after any other change of the clock.
    const std::int64_t ahead = ArmedBoundary_ - LocalMs(now);
    return ahead > 0 && ahead <= ArmedSpanMs_;
}

void TChanger::DataFileChanged()
{
    if (Closed_)
        return;
    // Saves replace the file by a rename, which the folder's watch sees; a
    // write in place is seen by the file's own watch, which a rename ends,
    // so it is taken up again after every change.
    Host_.WatchDataFile(Schedule_.DataFile());
    Arm(TChangerTimer::Reload, ReloadDelayMs);
}

void TChanger::ReloadIfChanged()
{
    // The editor the changer started is read back when it ends; the
    // changer's own saves leave the file as the schedule knows it.
    if (Closed_ || EditorRunning_ || !Schedule_.ChangedOnDisk())
        return;
    try {
        // As after the editor: the entry last applied is forgotten, so the
        // next cycle draws the current one from the new schedule. A folder
        // entry's progress that the file does not hold yet stays, unless the
        // other program changed that entry itself, and goes to the file.
        const bool kept = Schedule_.LoadScheduleKeepingOwnChanges();
        Trace("reloaded");
        TellLoadNotices();
        if (kept)
            SaveProgress();
    } catch (const std::exception& e) {
        // Read again at its next change; until then the file is not saved
        // over either.
        Warn(e.what());
    }
}

void TChanger::SaveProgress()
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

void TChanger::SaveUnlessChangedOnDisk()
{
    if (!Schedule_.SaveScheduleIfUnchanged())
        Warn(Schedule_.DataFile() +
             " was written by another program since the changer read it; it is left as it is");
}

void TChanger::Start(const std::string& instanceMarkerFailure)
{
    if (!instanceMarkerFailure.empty()) {
        Host_.ShowMessage(TMessageKind::Warning,
                          std::string(InstanceMarkerFailed) + "\n\n" + instanceMarkerFailure);
        // A termination signal may have come while the box was open.
        if (Closed_)
            return;
    }
    Host_.ShowTrayIcon(TipText());
    Host_.WatchDataFile(Schedule_.DataFile());
    const bool done = Guarded(
        [this] {
            const bool existed = Schedule_.LoadSchedule();
            TellLoadNotices();
            if (!existed) {
                const platform::TResult registered =
                    System_->RegisterAutostart(AutostartItemName, System_->LaunchCommand());
                if (!registered) {
                    Warn(registered.Message);
                    Host_.ShowMessage(TMessageKind::Notice, AutostartFailed);
                    // A termination signal may have ended us while the box
                    // was open: no editor is left behind.
                    if (Closed_)
                        return;
                }
                LaunchEditor();
            }
        },
        [this] { Arm(TChangerTimer::Change, FirstDelayMs); });
    if (done && !Closed_)
        Arm(TChangerTimer::Change, FirstDelayMs);
}

void TChanger::TimerFired(TChangerTimer timer)
{
    // Every timer fires once per arming.
    Stop(timer);
    switch (timer) {
    case TChangerTimer::Change:
        ChangeCycle();
        break;
    case TChangerTimer::EditorPoll:
        PollEditor();
        break;
    case TChangerTimer::Reload:
        ReloadIfChanged();
        break;
    }
}

void TChanger::ChangeCycle()
{
    // A cycle never runs before its boundary: on the old minute it would
    // find the old entry, and the load gate would measure only the moments
    // until the next, early-armed cycle.
    if (const platform::TLocalTime now = System_->Clock(); BeforeArmedBoundary(now)) {
        RearmAtBoundary(now);
        Trace("early");
        return;
    }
    Trace("cycle");
    bool rearmed = false;
    Guarded(
        [&] {
            if (Schedule_.CpuCheck == 1 && CpuLoad_.GetUsage() >= BusyLoad)
                return;
            // One reading for date and time, so that a cycle at midnight
            // cannot pair yesterday's date with today's hour.
            const platform::TLocalTime now = System_->Clock();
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
                    const TComposeDate date{static_cast<std::uint16_t>(now.Year),
                                            static_cast<std::uint16_t>(now.Month),
                                            static_cast<std::uint16_t>(now.Day)};
                    ShowOnDesktop([&](int width, int height, const std::string& file) {
                        return ComposeCanvas(entry, date, width, height, file,
                                             Host_.TextPainter());
                    });
                    DrawFailure_.clear();
                } catch (const std::exception& e) {
                    // Drawn again at the next boundary: a failure of the
                    // moment (a full disk) must not leave the desktop stale
                    // for the rest of the entry's time. One that persists (a
                    // damaged picture) is shown once, not at every boundary.
                    Schedule_.ForgetLastEntry();
                    std::string detail;
                    const std::string text = MessageOf(e, detail);
                    if (std::exchange(DrawFailure_, text) != text)
                        throw;
                    Warn(FailureLine(text, detail));
                    return;
                }

                // LastEntry now holds the entry just applied.
                const std::string sound = Utf8FromCp932(Schedule_.LastEntry.SoundPath.Bytes());
                if (IsRegularFile(sound)) {
                    // A sound that cannot be played ends the cycle here, and
                    // the entry's program is not started, as when the file
                    // cannot be opened at all.
                    SoundPlaying_ = sound;
                    SoundStamp_ = platform::StampOfFile(sound);
                    try {
                        Host_.PlaySound(sound);
                    } catch (const TPlayError& e) {
                        SoundPlaying_.clear();
                        const std::string text = UnplayableText(sound, e);
                        if (FirstToldUnplayable(sound, SoundStamp_))
                            throw TToldFailure(text, e.Detail);
                        Warn(FailureLine(text, e.Detail));
                        return;
                    }
                    Trace("sound-started");
                    // A termination signal may have ended us during the wait.
                    if (Closed_)
                        return;
                }
                const std::string program = Utf8FromCp932(Schedule_.LastEntry.ProgramPath.Bytes());
                if (IsRegularFile(program)) {
                    const platform::TResult opened = System_->OpenAsShell(program);
                    if (!opened)
                        Warn(opened.Message);
                }
            }
            // A failed close throws like any other step of the cycle: the
            // timer is re-armed before the box opens, so the changer keeps
            // working and answers its icon while the box waits.
            if (Schedule_.RunMode == 1)
                Close();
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

void TChanger::MediaOver(const std::optional<TPlayError>& failure)
{
    Trace("sound-over");
    Host_.StopSound();
    const std::string sound = std::exchange(SoundPlaying_, {});
    if (!failure) {
        UnplayableTold_.erase(sound);
        return;
    }
    const std::string text = UnplayableText(sound, *failure);
    if (FirstToldUnplayable(sound, SoundStamp_))
        ShowError(text, failure->Detail);
    else
        Warn(FailureLine(text, failure->Detail));
}

bool TChanger::FirstToldUnplayable(const std::string& path, const platform::TFileStamp& stamp)
{
    const auto [told, added] = UnplayableTold_.try_emplace(path, stamp);
    if (added)
        return true;
    return std::exchange(told->second, stamp) != stamp;
}

void TChanger::TrayClicked(TTrayClick click)
{
    if (EditorRunning_ || !Armed(TChangerTimer::Change))
        return;
    switch (click) {
    case TTrayClick::Left:
        Guarded(
            [this] {
                Stop(TChangerTimer::Change);
                // The editor reads the file: it must see the pictures that
                // folder rotation has reached, unless another program has
                // written the file since, and then it sees that.
                SaveUnlessChangedOnDisk();
                LaunchEditor();
            },
            [this] {
                // A failed save must not leave the changer without its timer.
                if (!Armed(TChangerTimer::Change) && !EditorRunning_)
                    RearmAtBoundary();
            });
        break;
    case TTrayClick::Right:
    case TTrayClick::QuitItem:
        Guarded([this] { Close(); });
        break;
    }
}

void TChanger::SetEditorRunning(bool running)
{
    EditorRunning_ = running;
    // The icon's "終了" cannot act while the editor runs: it shows so.
    Host_.EnableQuitItem(!running);
}

void TChanger::BackToIdle()
{
    Arm(TChangerTimer::Change, FirstDelayMs);
    SetEditorRunning(false);
}

void TChanger::LaunchEditor()
{
    SetEditorRunning(true);
    // The editor lives beside the changer, wherever the data lives.
    const std::string path = Schedule_.ProgramFolder() + System_->EditorFileName();
    if (!IsRegularFile(path)) {
        BackToIdle();
        return;
    }
    try {
        Host_.StartEditor(path);
    } catch (const std::exception& e) {
        BackToIdle();
        // The box says only that the editor did not start; the reason goes
        // to the error output.
        Warn(e.what());
        throw std::runtime_error("Error!");
    }
    Trace("editor-started");
    Arm(TChangerTimer::EditorPoll, PollIntervalMs);
}

void TChanger::PollEditor()
{
    if (!Host_.EditorEnded()) {
        Arm(TChangerTimer::EditorPoll, PollIntervalMs);
        return;
    }
    Trace("editor-ended");
    // The editor may have written a new schedule; the reload also forgets
    // the entry last applied, so the current one is drawn again.
    if (Guarded(
            [this] {
                Schedule_.LoadSchedule();
                TellLoadNotices();
            },
            [this] { BackToIdle(); }))
        BackToIdle();
}

platform::TWallpaper TChanger::WallpaperFiles(const std::string& wallpaperFile,
                                              const std::vector<TRect>& screens)
{
    platform::TWallpaper wallpaper{wallpaperFile, {}};
    // Mirrored monitors lie on one another and show the same part of the
    // desktop, which holds one picture only: the one composed for the
    // screen that comes first (the primary). Drawn one over the other, two
    // compositions would cut each other's calendar and caption.
    std::vector<TRect> own;
    for (const TRect& r : screens)
        if (std::none_of(own.begin(), own.end(), [&r](const TRect& o) { return o.Intersects(r); }))
            own.push_back(r);
    if (own.size() < 2)
        return wallpaper;
    TRect whole;
    for (const TRect& r : own)
        whole = whole.United(r);
    std::string stem = wallpaperFile;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bmp") == 0)
        stem.resize(stem.size() - 4);
    for (std::size_t i = 0; i < own.size(); ++i)
        wallpaper.Parts.push_back({stem + "-" + std::to_string(i + 1) + ".bmp", own[i].X - whole.X,
                                   own[i].Y - whole.Y, own[i].Width, own[i].Height});
    return wallpaper;
}

void TChanger::ShowOnDesktop(const std::function<TPicture(int, int, const std::string&)>& draw)
{
    const std::vector<TRect> screens = Host_.Screens();
    if (screens.empty())
        throw std::runtime_error("画面がありません");
    const platform::TWallpaper wallpaper = WallpaperFiles(Schedule_.WallpaperFile, screens);
    Schedule_.EnsureFolder();
    if (wallpaper.Parts.empty()) {
        SaveBmp24(draw(screens.front().Width, screens.front().Height, wallpaper.File),
                  wallpaper.File);
    } else {
        TRect whole;
        for (const auto& part : wallpaper.Parts)
            whole = whole.United({part.X, part.Y, part.Width, part.Height});
        CheckScreenSize(whole.Width, whole.Height);
        // Black where no monitor shows. The rows of the whole desktop are
        // held plainly: several monitors side by side may be wider than any
        // one picture is allowed to be.
        const auto stride = PictureStride(whole.Width, 3);
        std::vector<std::uint8_t> desktop(static_cast<std::size_t>(stride) * whole.Height, 0);
        for (const auto& part : wallpaper.Parts) {
            const TPicture picture = draw(part.Width, part.Height, part.File);
            SaveBmp24(picture, part.File);
            // Each part lies within the whole, which was made to hold it.
            for (int y = 0; y < picture.Height(); ++y)
                std::memcpy(desktop.data() + (part.Y + y) * stride + part.X * 3, picture.Row(y),
                            static_cast<std::size_t>(picture.Width()) * 3);
        }
        platform::SaveBmp24(desktop.data(), whole.Width, whole.Height, stride, wallpaper.File);
    }
    Trace("composed");
    // A desktop that refuses the picture, or a program that does not start,
    // must not stop the cycle nor hold up the quit of a single run behind a
    // box: the reason goes to the error output only. A session that has no
    // way at all is told once; the schedule goes on all the same.
    if (const platform::TResult can = System_->CanSetWallpaper(); !can) {
        if (!std::exchange(NoWayTold_, true))
            Warn(can.Message);
        return;
    }
    const platform::TResult set = System_->SetWallpaper(wallpaper);
    Trace("wallpaper-set");
    if (!set)
        Warn(set.Message);
}

void TChanger::EraseWallpaper()
{
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(Schedule_.WallpaperFile), ec);
    ShowOnDesktop([](int width, int height, const std::string&) {
        CheckScreenSize(width, height);
        TPicture black(width, height, TPixelFormat::Bgr24);
        black.Fill(0);
        return black;
    });
}

void TChanger::CloseSteps()
{
    SaveUnlessChangedOnDisk();
    if (Schedule_.LastEntry.EraseOnExit == 1)
        EraseWallpaper();
    LeaveTray();
}

void TChanger::LeaveTray()
{
    Host_.RemoveTrayIcon();
    Stop(TChangerTimer::Change);
    Stop(TChangerTimer::EditorPoll);
    Stop(TChangerTimer::Reload);
    Host_.StopSound();
    Closed_ = true;
    Trace("closed");
}

void TChanger::Close()
{
    if (Closed_)
        return;
    CloseSteps();
    QuitRequested_ = true;
    Host_.Quit();
}

void TChanger::SessionEnding()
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
        Host_.Quit();
    }
}

void TChanger::SessionSaving()
{
    if (Closed_ || EditorRunning_)
        return;
    try {
        SaveUnlessChangedOnDisk();
        Trace("session-saved");
    } catch (const std::exception& e) {
        // The session manager waits for our answer: no box.
        Warn(e.what());
    }
}

void TChanger::DisplayLost()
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

void TChanger::ClockResumed()
{
    if (Armed(TChangerTimer::Change))
        Arm(TChangerTimer::Change, FirstDelayMs);
}

}  // namespace tokinoe
