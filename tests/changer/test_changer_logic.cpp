// The resident changer's rules, driven through a fake host and fake system
// calls: a fixed clock, scripted processor counters, timers that fire when a
// test says so, and recorders for the tray, wallpaper, sound, program,
// editor and boxes. The composition is the real one; the host's text
// painter only records what it is asked to draw.
#include "changer/Changer.h"
#include "compose/TextPainter.h"
#include "platform/Cp932.h"

#include "BmpFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tokinoe;
using tokinoe::platform::TCpuSample;
using tokinoe::platform::TLocalTime;
using tokinoe::platform::TResult;
using tokinoe::platform::TWallpaper;
using tokinoe::test::TempDir;

namespace {

constexpr int ScreenWidth = 32;
constexpr int ScreenHeight = 24;
const std::string AutostartFailed = "メニューの登録に失敗しました。";

constexpr TChangerTimer Change = TChangerTimer::Change;
constexpr TChangerTimer EditorPoll = TChangerTimer::EditorPoll;

struct TTimer {
    bool Armed = false;
    int Ms = 0;
};

struct TWorld {
    TLocalTime Now{2026, 1, 5, 1, 12, 0, 0, 0, 5};  // Monday 5 January 2026, 12:00
    TTimer Timers[3];
    bool TrayShown = false;
    std::string Tip;
    bool QuitEnabled = true;
    std::vector<std::string> Watched;
    std::deque<TCpuSample> Samples;
    int SamplesTaken = 0;
    std::vector<std::string> Wallpapers;
    TResult WallpaperResult = TResult::Success();
    std::vector<std::string> Played;
    bool MediaOpen = false;
    // Why the next sounds cannot be played; empty when they play.
    std::string MediaFailure;
    std::vector<std::string> Opened;
    std::vector<std::string> EditorStarts;
    bool EditorFails = false;
    bool EditorEnded = false;
    std::vector<std::pair<std::string, std::string>> Autostarts;
    TResult AutostartResult = TResult::Success();
    std::vector<std::pair<TMessageKind, std::string>> Messages;
    // The texts of the error boxes still open (the fake's boxes close at
    // once unless a test puts their text here).
    std::vector<std::string> OpenBoxes;
    // Texts the host's painter was asked to draw.
    std::vector<std::string> Drawn;
    // Whether the change timer was armed when each box opened: a box waits
    // for the user, and the changer must keep working meanwhile.
    std::vector<bool> ArmedAtBox;
    TResult OpenResult = TResult::Success();
    std::vector<TRect> Screens{TRect{0, 0, ScreenWidth, ScreenHeight}};
    TResult CanSet = TResult::Success();
    std::vector<TWallpaper> WallpaperSets;
    // Runs inside SetWallpaper, in the middle of a cycle.
    std::function<void()> DuringSet;
    int Quits = 0;
    std::string ExePath;

    TTimer& Timer(TChangerTimer t) { return Timers[static_cast<int>(t)]; }
};

// Measures every character as 8 x 16 pixels and draws nothing.
class TFakePainter final : public TTextPainter {
public:
    explicit TFakePainter(TWorld& w) : W_(w) {}
    TTextExtent Measure(const TFontSpec&, std::string_view text) override
    {
        return {static_cast<int>(text.size()) * 8, 16, 12};
    }
    void DrawText(TPicture&, const TFontSpec&, int, int, std::uint32_t, std::string_view text) override
    {
        W_.Drawn.emplace_back(text);
    }
    void DrawEllipse(TPicture&, double, double, double, double, double, std::uint32_t) override {}

private:
    TWorld& W_;
};

class TFakeHost final : public TChangerHost {
public:
    explicit TFakeHost(TWorld& w) : W_(w), Painter_(w) {}

    void StartTimer(TChangerTimer timer, int ms) override { W_.Timer(timer) = {true, ms}; }
    void StopTimer(TChangerTimer timer) override { W_.Timer(timer).Armed = false; }
    void ShowTrayIcon(const std::string& tip) override
    {
        W_.TrayShown = true;
        W_.Tip = tip;
    }
    void RemoveTrayIcon() override { W_.TrayShown = false; }
    void EnableQuitItem(bool enabled) override { W_.QuitEnabled = enabled; }
    void WatchDataFile(const std::string& path) override { W_.Watched.push_back(path); }
    void ShowMessage(TMessageKind kind, const std::string& text) override
    {
        W_.Messages.emplace_back(kind, text);
        W_.ArmedAtBox.push_back(W_.Timer(Change).Armed);
        if (DuringBox)
            DuringBox();
    }
    bool FocusOpenErrorBox(const std::string& text) override
    {
        return std::find(W_.OpenBoxes.begin(), W_.OpenBoxes.end(), text) != W_.OpenBoxes.end();
    }
    void Quit() override { ++W_.Quits; }
    void StartEditor(const std::string& path) override
    {
        if (W_.EditorFails)
            throw std::runtime_error("exec format error");
        W_.EditorStarts.push_back(path);
        W_.EditorEnded = false;
    }
    bool EditorEnded() override { return W_.EditorEnded; }
    void PlaySound(const std::string& path) override
    {
        W_.MediaOpen = false;
        if (!W_.MediaFailure.empty())
            throw TPlayError(W_.MediaFailure, "MCI error 296");
        W_.Played.push_back(path);
        W_.MediaOpen = true;
    }
    void StopSound() override { W_.MediaOpen = false; }
    std::vector<TRect> Screens() override { return W_.Screens; }
    TTextPainter& TextPainter() override { return Painter_; }

    // Runs inside ShowMessage, while the box would wait for its OK.
    std::function<void()> DuringBox;

private:
    TWorld& W_;
    TFakePainter Painter_;
};

class TFakeSystemCalls final : public TSystemCalls {
public:
    explicit TFakeSystemCalls(TWorld& w) : W_(w) {}

    TLocalTime Clock() override { return W_.Now; }
    bool SampleCpu(TCpuSample& sample) override
    {
        ++W_.SamplesTaken;
        if (W_.Samples.empty())
            return false;
        sample = W_.Samples.front();
        W_.Samples.pop_front();
        return true;
    }
    TResult CanSetWallpaper() override { return W_.CanSet; }
    TResult SetWallpaper(const TWallpaper& wallpaper) override
    {
        W_.Wallpapers.push_back(wallpaper.File);
        W_.WallpaperSets.push_back(wallpaper);
        if (W_.DuringSet)
            W_.DuringSet();
        return W_.WallpaperResult;
    }
    TResult OpenAsShell(const std::string& path) override
    {
        W_.Opened.push_back(path);
        return W_.OpenResult;
    }
    TResult RegisterAutostart(const std::string& name, const std::string& command) override
    {
        W_.Autostarts.emplace_back(name, command);
        return W_.AutostartResult;
    }
    std::string LaunchCommand() override { return W_.ExePath; }
    std::string EditorFileName() override { return "TokinoeEditer"; }

private:
    TWorld& W_;
};

// A 24-bit bottom-up bitmap as the changer writes it.
struct TBmp {
    int Width = 0, Height = 0;
    std::string Bytes;

    // The colour at (x, y) from the top, as 0x00BBGGRR.
    std::uint32_t ColorRef(int x, int y) const
    {
        const std::size_t stride = (static_cast<std::size_t>(Width) * 3 + 3) & ~std::size_t(3);
        const std::size_t at = 54 + stride * static_cast<std::size_t>(Height - 1 - y) + 3 * x;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(Bytes[i]); };
        return byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    }
};

TBmp ReadBmp(const std::string& path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    TBmp bmp;
    bmp.Bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bmp.Bytes.size() < 54 || bmp.Bytes[0] != 'B' || bmp.Bytes[1] != 'M')
        return {};
    const auto get32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(bmp.Bytes[at + i]);
        return static_cast<int>(v);
    };
    bmp.Width = get32(18);
    bmp.Height = get32(22);
    return bmp;
}

// The top left colour of a screen-sized wallpaper (0x00BBGGRR).
std::uint32_t Pixel(const std::string& file)
{
    const TBmp bmp = ReadBmp(file);
    EXPECT_EQ(bmp.Width, ScreenWidth) << file;
    EXPECT_EQ(bmp.Height, ScreenHeight) << file;
    return bmp.Width > 0 ? bmp.ColorRef(0, 0) : 0xFFFFFFFFu;
}

// Not inlined: MinGW-w64's GCC 12 at -O1 (the windows-cross preset) drops
// the field stores of an inlined copy of this function when its result is
// assigned to a schedule's entry (a packed record whose address is not a
// multiple of eight), and the entry keeps its old contents.
[[gnu::noinline]] TWallEntry Entry(std::uint32_t hours, std::uint16_t minutes,
                                   std::uint32_t backColor)
{
    TWallEntry e = DefaultEntry();
    e.Hours = hours;
    e.Minutes = minutes;
    e.BackColor = backColor;
    return e;
}

void SetPath(TShortString<255>& field, const std::string& utf8)
{
    ASSERT_TRUE(field.Assign(Cp932FromUtf8(utf8)));
}

constexpr std::uint32_t Red = 0x0000FF;  // colour values are 0x00BBGGRR
constexpr std::uint32_t Green = 0x00FF00;
constexpr std::uint32_t Blue = 0xFF0000;

class ChangerTest : public ::testing::Test {
protected:
    void SetUp() override { W.ExePath = Dir.Folder() + "Tokinoe"; }

    // Writes the data file that the changer will find at start-up.
    void WriteSchedule(const std::function<void(TSchedule&)>& fill)
    {
        TSchedule s = TSchedule::InFolder(Dir.Folder());
        s.LoadSchedule();
        fill(s);
        s.SaveSchedule();
    }

    void WriteEditor() { Dir.Write("TokinoeEditer", "#!/bin/sh\n"); }

    TClock Today()
    {
        return [this] { return TToday{W.Now.Year, W.Now.DayOfYear}; };
    }

    TChanger& Start(TSchedule schedule, const std::string& instanceMarkerFailure = {})
    {
        Changer.reset();
        Changer = std::make_unique<TChanger>(std::move(schedule), Host,
                                             std::make_unique<TFakeSystemCalls>(W));
        Changer->Start(instanceMarkerFailure);
        return *Changer;
    }
    TChanger& Start() { return Start(TSchedule::InFolder(Dir.Folder(), Today())); }

    // What the host does when a timer fires.
    void Cycle() { Changer->TimerFired(TChangerTimer::Change); }
    void Poll() { Changer->TimerFired(TChangerTimer::EditorPoll); }
    void Reload() { Changer->TimerFired(TChangerTimer::Reload); }
    bool Armed(TChangerTimer t) { return W.Timer(t).Armed; }
    int Interval(TChangerTimer t) { return W.Timer(t).Ms; }

    void At(int hour, int minute, int second = 0, int ms = 0)
    {
        W.Now.Hour = hour;
        W.Now.Minute = minute;
        W.Now.Second = second;
        W.Now.Millisecond = ms;
    }

    std::string Wallpaper() const { return Dir.File("OriginalPaper.bmp"); }
    std::string DataFile() const { return Dir.File("WallPaper.dat"); }

    TempDir Dir;
    TWorld W;
    TFakeHost Host{W};
    std::unique_ptr<TChanger> Changer;
};

// --- The change cycle -------------------------------------------------------

TEST_F(ChangerTest, RearmsToTheNextFiveMinuteBoundaryFromTheClockAfterTheCycle)
{
    WriteSchedule([](TSchedule&) {});
    Start();
    EXPECT_EQ(Interval(Change), 500);
    const struct {
        int Minute, Second, Ms, Expected;
    } cases[] = {
        {3, 20, 500, 99500},  // the first cycle after a start at 12:03:20.500
        {5, 0, 20, 299980},   // a cycle that fired 20 ms late
        {9, 59, 999, 1},
        {5, 0, 0, 300000},    // exactly on a boundary: the following one
        {0, 0, 0, 300000},
        {59, 30, 0, 30000},
    };
    for (const auto& c : cases) {
        At(12, c.Minute, c.Second, c.Ms);
        Cycle();
        EXPECT_TRUE(Armed(Change));
        EXPECT_EQ(Interval(Change), c.Expected) << c.Minute << ":" << c.Second << "." << c.Ms;
    }
}

// The change timer runs on the monotonic clock; the wall clock it is armed
// from may be a little ahead of or behind it when it fires. A cycle that
// finds itself before its boundary waits for the rest instead of running on
// the old minute, so that each boundary has one cycle and the load gate
// measures from one boundary to the next.
TEST_F(ChangerTest, ACycleNeverRunsBeforeTheBoundaryItWasArmedFor)
{
    const auto time = [](int month, int day, int hour, int minute, int second, int ms) {
        return TLocalTime{2026, month, day, 1, hour, minute, second, ms, 0};
    };
    const TLocalTime noon = time(1, 5, 12, 0, 0, 0);
    const TLocalTime fivePast = time(1, 5, 12, 5, 0, 0);
    const TLocalTime monthEnd = time(1, 31, 23, 57, 30, 0);
    const TLocalTime nextMonth = time(2, 1, 0, 0, 0, 0);
    const struct {
        const char* Name;
        TLocalTime Armed, Fired;
        bool Runs;
        int Interval;
    } cases[] = {
        {"half a second early, as a coarse timer fires", noon, time(1, 5, 12, 4, 59, 500), false,
         500},
        {"a millisecond early", noon, time(1, 5, 12, 4, 59, 999), false, 1},
        {"on the boundary", noon, fivePast, true, 300000},
        {"late", noon, time(1, 5, 12, 5, 0, 20), true, 299980},
        {"early on the last evening of a month", monthEnd, time(1, 31, 23, 59, 59, 600), false, 400},
        {"on time into the next month", monthEnd, time(2, 1, 0, 0, 0, 5), true, 299995},
        {"clock set back past the moment of arming", noon, time(1, 5, 11, 4, 59, 500), true, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        W = TWorld{};
        WriteSchedule([](TSchedule& s) { s.CpuCheck = 1; });
        Start();
        W.Now = c.Armed;
        Cycle();  // the cycle that arms for the boundary
        ASSERT_EQ(W.SamplesTaken, 1);
        W.Now = c.Fired;
        Cycle();
        // Every cycle that runs takes one reading of the processor counters.
        EXPECT_EQ(W.SamplesTaken, c.Runs ? 2 : 1);
        EXPECT_TRUE(Armed(Change));
        EXPECT_EQ(Interval(Change), c.Interval);
        if (!c.Runs) {
            // The rest of the wait ends on the boundary, and the cycle runs.
            W.Now = c.Armed.Day == 5 ? fivePast : nextMonth;
            Cycle();
            EXPECT_EQ(W.SamplesTaken, 2);
            EXPECT_EQ(Interval(Change), 300000);
        }
    }
}

TEST_F(ChangerTest, AppliesTheMatchedEntryOnceAndTakesTheMinuteSlotOfALateTick)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 0, Red);         // all of 12 o'clock
        s.Entries[1] = Entry(1u << 12, 1u << 1, Green);  // 12:05 to 12:09
    });
    Start();

    At(12, 0, 0, 0);
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(W.Wallpapers[0], Wallpaper());
    EXPECT_EQ(Pixel(Wallpaper()), Red);

    At(12, 4, 59, 999);  // same entry, nothing to redraw
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    At(12, 5, 0, 20);
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(Pixel(Wallpaper()), Green);
    EXPECT_TRUE(W.Messages.empty());
}

TEST_F(ChangerTest, PassesMonthDayAndWeekdayWithSundayAsZero)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0, 0, Red);
        s.Entries[0].Weekdays = 1u << 0;
        s.Entries[1] = Entry(0, 0, Green);
        s.Entries[1].Weekdays = 1u << 6;
        s.Entries[2] = Entry(0, 0, Blue);  // 10 February only
        s.Entries[2].Months = 1u << 1;
        s.Entries[2].Days = 1u << 9;
    });
    const struct {
        TLocalTime Now;
        std::uint32_t Expected;
    } cases[] = {
        {{2026, 1, 4, 0, 12, 0, 0, 0, 4}, Red},     // Sunday
        {{2026, 1, 10, 6, 12, 0, 0, 0, 10}, Green}, // Saturday
        {{2026, 2, 10, 2, 12, 0, 0, 0, 41}, Blue},  // a Tuesday, by its date
    };
    Start();
    std::size_t applied = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Now.Month << "/" << c.Now.Day);
        W.Now = c.Now;
        Cycle();
        ASSERT_EQ(W.Wallpapers.size(), ++applied);
        EXPECT_EQ(Pixel(Wallpaper()), c.Expected);
    }
}

TEST_F(ChangerTest, ProcessorGateSkipsTheCycleAtFiftyPercentAndAbove)
{
    const struct {
        std::uint8_t CpuCheck, RunMode;
        int Load;
        bool Applied;
    } cases[] = {
        {1, 0, 49, true},
        {1, 0, 50, false},
        {1, 1, 50, false},  // busy: RunMode 1 does not end in this cycle either
        {1, 1, 49, true},
        {0, 0, 100, true},  // no check: the counters are never read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "CpuCheck " << int(c.CpuCheck) << " RunMode "
                                        << int(c.RunMode) << " load " << c.Load);
        W = TWorld{};
        WriteSchedule([&](TSchedule& s) {
            s.CpuCheck = c.CpuCheck;
            s.RunMode = 0;
            s.Entries[0] = Entry(1u << 12, 1u << 1, Red);
        });
        TChanger& changer = Start();
        // The first measurement is always 0; the second spans 100 units of
        // which 100 - Load were idle, on one processor.
        W.Samples = {{1000, 1000, 1}, {1000 + 100 - c.Load, 1100, 1}};
        At(12, 0);
        Cycle();  // 12:00: nothing to apply, load 0
        EXPECT_TRUE(W.Wallpapers.empty());
        // The first cycle always passes the gate, so RunMode 1 is switched on
        // for the second.
        changer.Schedule().RunMode = c.RunMode;
        At(12, 5, 0, 0);
        Cycle();
        EXPECT_EQ(W.Wallpapers.size(), c.Applied ? 1u : 0u);
        EXPECT_EQ(changer.Closed(), c.RunMode == 1 && c.Applied);
        EXPECT_EQ(W.SamplesTaken, c.CpuCheck == 1 ? 2 : 0);
        if (!changer.Closed()) {
            EXPECT_EQ(Interval(Change), 300000);
        }
        EXPECT_TRUE(W.Messages.empty());
    }
}

TEST_F(ChangerTest, LoadOutOfRangeIsShownAndTheTimerStillRearms)
{
    WriteSchedule([](TSchedule& s) {
        s.CpuCheck = 1;
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
    });
    Start();
    Cycle();  // first sample
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    // A clock set back between two measurements.
    W.Samples = {{5000, 9000, 1}, {3000, 8000, 1}};
    At(12, 5);
    Cycle();
    At(12, 11, 30, 0);
    Cycle();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 210000);
}

TEST_F(ChangerTest, RunModeOneEndsAfterTheFirstCycleEvenWithNothingToApply)
{
    WriteSchedule([](TSchedule& s) { s.RunMode = 1; });
    std::filesystem::last_write_time(PathFromUtf8(DataFile()),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(24));
    const auto before = std::filesystem::last_write_time(PathFromUtf8(DataFile()));
    TChanger& changer = Start();
    Cycle();
    EXPECT_TRUE(changer.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(Wallpaper())));
    EXPECT_GT(std::filesystem::last_write_time(PathFromUtf8(DataFile())), before);
    EXPECT_FALSE(Armed(Change));
    EXPECT_FALSE(W.TrayShown);
}

TEST_F(ChangerTest, RunModeOneWithEraseComposesThenBlanksAndStopsTheSound)
{
    Dir.Write("a.wav", "RIFF");
    WriteSchedule([&](TSchedule& s) {
        s.RunMode = 1;
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
    });
    TChanger& changer = Start();
    Cycle();
    EXPECT_TRUE(changer.Closed());
    ASSERT_EQ(W.Wallpapers.size(), 2u);  // the composed picture, then black
    EXPECT_EQ(Pixel(Wallpaper()), 0u);
    EXPECT_EQ(W.Played.size(), 1u);  // started, and closed again at the end
    EXPECT_FALSE(W.MediaOpen);
}

TEST_F(ChangerTest, SoundAndProgramRunOnlyWhenTheEntryIsApplied)
{
    Dir.Write("音.wav", "RIFF");
    Dir.Write("起動.sh", "#!/bin/sh\n");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("音.wav"));
        SetPath(s.Entries[0].ProgramPath, Dir.File("起動.sh"));
        s.Entries[1] = Entry(1u << 13, 0, Green);  // names files that do not exist
        SetPath(s.Entries[1].SoundPath, Dir.File("ない.wav"));
        SetPath(s.Entries[1].ProgramPath, Dir.File("ない.sh"));
    });
    TChanger& changer = Start();
    At(12, 0);
    Cycle();
    At(12, 5);
    Cycle();
    At(12, 10);
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(W.Played, std::vector<std::string>{Dir.File("音.wav")});
    EXPECT_EQ(W.Opened, std::vector<std::string>{Dir.File("起動.sh")});
    EXPECT_TRUE(W.MediaOpen);

    changer.MediaOver(std::nullopt);
    EXPECT_FALSE(W.MediaOpen);

    At(13, 0);
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(W.Played.size(), 1u);
    EXPECT_EQ(W.Opened.size(), 1u);
    EXPECT_TRUE(W.Messages.empty());
}

namespace {

// The box for a sound that cannot be played: the file, the player's reason
// and what to do; the player's codes stay on the error output.
std::string UnplayableBox(const std::string& file, const std::string& reason)
{
    return "音声ファイル「" + file + "」を再生できませんでした。\n理由: " + reason +
           "\n再生できる別のファイルを選んでください。\n"
           "音声は「ときのえ　（壁紙登録）」の「裏技」ページで選べます。\n"
           "このファイルについては、ファイルが変わるまで、このお知らせは出しません。";
}

}  // namespace

TEST_F(ChangerTest, AFailedPlaybackIsShownAndClosesThePlayer)
{
    Dir.Write("a.wav", "RIFF");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
    });
    TChanger& changer = Start();
    Cycle();
    ASSERT_TRUE(W.MediaOpen);
    changer.MediaOver(TPlayError("音を出す装置が使えません。", "MCI_NOTIFY_FAILURE"));
    EXPECT_FALSE(W.MediaOpen);
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].second, UnplayableBox(Dir.File("a.wav"), "音を出す装置が使えません。"));
}

// An entry applied again and again (at every editor run, at each picture of
// its folder) with a sound that cannot be played shows its box once for
// that file as it is; the cycle still ends before the entry's program each
// time. The file rewritten, another file, or a playback that went well in
// between: the next failure is shown again. Failures found at the start and
// told later by the player count alike.
TEST_F(ChangerTest, AnUnplayableSoundIsShownOncePerVersionOfItsFile)
{
    Dir.Write("a.wav", "RIFF");
    Dir.Write("b.wav", "RIFF");
    Dir.Write("run.sh", "#!/bin/sh\n");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
        SetPath(s.Entries[0].ProgramPath, Dir.File("run.sh"));
    });
    TChanger& changer = Start();
    const std::string notSound = "音声や動画のファイルとして読めません。";
    const std::string noDevice = "音を出す装置が使えません。";
    const auto soundOf = [&](const char* name) {
        SetPath(changer.Schedule().Entries[0].SoundPath, Dir.File(name));
    };
    // Each step applies the entry again at the next boundary, as after an
    // editor run.
    int minute = 0;
    const auto apply = [&](const std::string& failure) {
        W.MediaFailure = failure;
        changer.Schedule().ForgetLastEntry();
        At(12, minute += 5);
        const std::size_t shown = W.Wallpapers.size();
        const std::size_t played = W.Played.size();
        Cycle();
        EXPECT_EQ(W.Wallpapers.size(), shown + 1);
        EXPECT_EQ(W.Played.size(), played + (failure.empty() ? 1 : 0));
        EXPECT_TRUE(Armed(Change));
    };
    const auto boxes = [&] { return W.Messages.size(); };

    apply(notSound);
    ASSERT_EQ(boxes(), 1u);
    EXPECT_EQ(W.Messages[0].second, UnplayableBox(Dir.File("a.wav"), notSound));
    apply(notSound);
    apply(notSound);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_TRUE(W.Opened.empty());  // the program waits for a sound that plays

    // Told by the player after it started: the same file, told already.
    apply({});
    changer.MediaOver(TPlayError(noDevice));
    EXPECT_EQ(boxes(), 1u);

    Dir.Write("a.wav", "RIFF and more");  // rewritten: another version
    apply(notSound);
    ASSERT_EQ(boxes(), 2u);
    apply(notSound);
    EXPECT_EQ(boxes(), 2u);

    soundOf("b.wav");
    apply(notSound);
    ASSERT_EQ(boxes(), 3u);
    EXPECT_EQ(W.Messages[2].second, UnplayableBox(Dir.File("b.wav"), notSound));

    // b.wav plays to its end once (a sound device came back): its next
    // failure is news.
    apply({});
    changer.MediaOver(std::nullopt);
    apply({});
    changer.MediaOver(TPlayError(noDevice));
    ASSERT_EQ(boxes(), 4u);
    EXPECT_EQ(W.Messages[3].second, UnplayableBox(Dir.File("b.wav"), noDevice));
}

// Errors of the file layer reach the box in Japanese, naming the file.
TEST_F(ChangerTest, AFileErrorIsShownInJapanese)
{
    WriteSchedule([&](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    // The wallpaper file's place is taken by a folder: it cannot be written.
    std::filesystem::create_directory(PathFromUtf8(changer.Schedule().WallpaperFile));
    Cycle();
    ASSERT_EQ(W.Messages.size(), 1u);
    const std::string text = W.Messages[0].second;
    EXPECT_EQ(text.rfind("ファイル「", 0), 0u) << text;
    EXPECT_NE(text.find(changer.Schedule().WallpaperFile), std::string::npos) << text;
    EXPECT_EQ(text.find("Is a directory"), std::string::npos) << text;
}

// A damaged schedule is told at start and runs as far as it was read; the
// damaged bytes are kept before the changer's first save replaces them, and
// a schedule read again (changed by another program) is told again.
TEST_F(ChangerTest, ADamagedScheduleIsToldAndKeptBeforeItIsSavedOver)
{
    WriteSchedule([&](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    const std::string whole = Dir.Read("WallPaper.dat");
    Dir.Write("WallPaper.dat", whole.substr(0, 1000));
    Start();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_NE(W.Messages[0].second.find(DataFile()), std::string::npos) << W.Messages[0].second;
    EXPECT_NE(W.Messages[0].second.find("壊れています"), std::string::npos) << W.Messages[0].second;
    ASSERT_TRUE(Armed(TChangerTimer::Change));

    // The close saves: the cut file is kept first, beside it.
    Changer->Close();
    std::vector<std::string> kept;
    for (const std::string& name : Dir.Names())
        if (name.rfind("WallPaper.dat.damaged-", 0) == 0)
            kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Dir.Read(kept[0]), whole.substr(0, 1000));
    EXPECT_EQ(Dir.Read("WallPaper.dat").size(), ScheduleFileSize);
}

TEST_F(ChangerTest, AnErrorEndsTheCycleOnceRearmsAndDoesNotComeBack)
{
    Dir.Write("broken.bmp", "not a bitmap");
    Dir.Write("a.wav", "RIFF");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].ImagePath, Dir.File("broken.bmp"));
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
    });
    Start();
    At(12, 3, 20, 500);
    Cycle();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_TRUE(W.Played.empty());
    EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
    EXPECT_EQ(Interval(Change), 99500);
    At(12, 5);
    Cycle();
    EXPECT_EQ(W.Messages.size(), 1u);
}

// The wallpaper cannot be written for a while (its place taken, as by a full
// disk): the entry is drawn at the next boundary that can, though it did not
// change; the box comes once for a failure that lasts.
TEST_F(ChangerTest, AnEntryThatCouldNotBeDrawnIsDrawnAtTheNextBoundary)
{
    WriteSchedule([&](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    const auto wallpaper = PathFromUtf8(Wallpaper());
    std::filesystem::create_directory(wallpaper);
    At(12, 0);
    Cycle();
    At(12, 5);
    Cycle();
    EXPECT_EQ(W.Messages.size(), 1u);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_TRUE(Armed(Change));

    std::filesystem::remove(wallpaper);
    At(12, 10);
    Cycle();
    EXPECT_EQ(W.Messages.size(), 1u);
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(Pixel(Wallpaper()), Red);
    // Drawn: the same entry is left alone again.
    At(12, 15);
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    // A later failure is a new one: told again.
    std::filesystem::remove(wallpaper);
    std::filesystem::create_directory(wallpaper);
    changer.Schedule().ForgetLastEntry();
    At(12, 20);
    Cycle();
    EXPECT_EQ(W.Messages.size(), 2u);
}

// A folder entry's progress reaches the file as it is made, so a killed
// changer loses none; another program's save of other entries keeps it,
// and one that changed that entry itself wins.
TEST_F(ChangerTest, FolderProgressIsSavedAsItIsMadeAndKeptOverOtherEntriesEdits)
{
    const std::string red = test::Bmp24(2, 2, [](int, int) { return test::TRgb{255, 0, 0}; });
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"})
        Dir.Write(name, red);
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);  // every hour its next picture
        s.Entries[0].ByFolder = 1;
        SetPath(s.Entries[0].ImagePath, Dir.File("1.bmp"));
    });
    TChanger& changer = Start();
    const auto onDisk = [&] {
        TSchedule s = TSchedule::InFolder(Dir.Folder());
        s.LoadSchedule();
        return s.Entries;
    };
    const auto path = [](const TWallEntry& e) { return Utf8FromCp932(e.ImagePath.Bytes()); };
    const auto inMemory = [&] { return path(changer.Schedule().Entries[0]); };
    At(12, 0);
    Cycle();
    At(13, 0);
    Cycle();
    EXPECT_EQ(inMemory(), Dir.File("3.bmp"));
    EXPECT_EQ(path(onDisk()[0]), inMemory());

    // Another program saves another entry; the changer moves on before it
    // reads that file, and cannot save over it.
    const auto otherSaves = [&](const std::function<void(TSchedule&)>& edit) {
        TSchedule other = TSchedule::InFolder(Dir.Folder());
        other.LoadSchedule();
        edit(other);
        other.SaveSchedule();
    };
    otherSaves([](TSchedule& s) { s.Entries[5].BackColor = Green; });
    At(14, 0);
    Cycle();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(path(onDisk()[0]), Dir.File("3.bmp"));
    Reload();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(changer.Schedule().Entries[5].BackColor, Green);
    EXPECT_EQ(path(onDisk()[0]), Dir.File("4.bmp"));
    EXPECT_EQ(onDisk()[5].BackColor, Green);

    // The same entry changed on both sides: the other program's wins.
    otherSaves([](TSchedule& s) { s.Entries[0].BackColor = Green; });
    At(15, 0);
    Cycle();
    EXPECT_EQ(inMemory(), Dir.File("5.bmp"));
    Reload();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(changer.Schedule().Entries[0].BackColor, Green);
    EXPECT_FALSE(changer.Schedule().HasUnsavedChanges());
}

TEST_F(ChangerTest, MediaThatCannotBeOpenedEndsTheCycleBeforeTheProgram)
{
    Dir.Write("a.wav", "RIFF");
    Dir.Write("run.sh", "#!/bin/sh\n");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
        SetPath(s.Entries[0].ProgramPath, Dir.File("run.sh"));
    });
    W.MediaFailure = "音声や動画のファイルとして読めません。";
    Start();
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_TRUE(W.Opened.empty());
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].second, UnplayableBox(Dir.File("a.wav"), W.MediaFailure));
    // The box opens with the changer armed again: it waits for nobody.
    EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
    EXPECT_TRUE(Armed(Change));
}

TEST_F(ChangerTest, WallpaperAndProgramFailuresShowNothingAndDoNotHoldUpASingleRun)
{
    Dir.Write("a.wav", "RIFF");
    Dir.Write("run.sh", "#!/bin/sh\n");
    for (const std::uint8_t runMode : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(testing::Message() << "RunMode " << int(runMode));
        W = TWorld{};
        W.WallpaperResult = TResult::Failure("no desktop to set a wallpaper on");
        W.OpenResult = TResult::Failure("no application for run.sh");
        WriteSchedule([&](TSchedule& s) {
            s.RunMode = runMode;
            s.Entries[0] = Entry(0xFFFFFF, 0, Red);
            SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
            SetPath(s.Entries[0].ProgramPath, Dir.File("run.sh"));
        });
        TChanger& changer = Start();
        Cycle();
        // The cycle went through: the sound and the program came after the
        // refused wallpaper.
        EXPECT_EQ(W.Played.size(), 1u);
        EXPECT_EQ(W.Opened.size(), 1u);
        EXPECT_TRUE(W.Messages.empty());
        EXPECT_EQ(changer.Closed(), runMode == 1);
        EXPECT_EQ(W.Quits, runMode == 1 ? 1 : 0);
        EXPECT_EQ(Armed(Change), runMode != 1);
    }
}

// --- Tray icon and editor hand-off ------------------------------------------

TEST_F(ChangerTest, LeftClickSavesAndStartsTheEditorAndClicksWaitForItsEnd)
{
    WriteEditor();
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    // The editor must read what is in memory now.
    changer.Schedule().Entries[5] = Entry(0, 1, Green);
    std::filesystem::remove(PathFromUtf8(DataFile()));

    changer.TrayClicked(TTrayClick::Left);
    EXPECT_EQ(W.EditorStarts, std::vector<std::string>{Dir.File("TokinoeEditer")});
    EXPECT_TRUE(changer.EditorRunning());
    EXPECT_FALSE(W.QuitEnabled);
    EXPECT_FALSE(Armed(Change));
    EXPECT_TRUE(Armed(EditorPoll));
    EXPECT_EQ(Interval(EditorPoll), 100);
    TSchedule saved = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(saved.LoadSchedule());
    EXPECT_EQ(saved.Entries[5].Active, 1);

    // While it runs, every click is ignored.
    for (const TTrayClick click : {TTrayClick::Left, TTrayClick::Right, TTrayClick::QuitItem})
        changer.TrayClicked(click);
    EXPECT_EQ(W.EditorStarts.size(), 1u);
    EXPECT_FALSE(changer.Closed());
    Poll();
    EXPECT_TRUE(Armed(EditorPoll));
    EXPECT_EQ(Interval(EditorPoll), 100);

    W.EditorEnded = true;
    Poll();
    EXPECT_FALSE(Armed(EditorPoll));
    EXPECT_FALSE(changer.EditorRunning());
    EXPECT_TRUE(W.QuitEnabled);
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_TRUE(Armed(Change));
    // The reload forgot the entry last applied: it is drawn again.
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 2u);

    changer.TrayClicked(TTrayClick::Right);
    EXPECT_TRUE(changer.Closed());
    EXPECT_EQ(W.Quits, 1);
}

// A click that comes while a cycle runs (the event loop turns while the
// sound is opened) is ignored: the cycle's timer is not armed.
TEST_F(ChangerTest, ClicksDuringACycleAreIgnored)
{
    WriteEditor();
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    W.DuringSet = [&changer] {
        for (const TTrayClick click : {TTrayClick::Left, TTrayClick::Right, TTrayClick::QuitItem})
            changer.TrayClicked(click);
    };
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_FALSE(changer.Closed());
    EXPECT_EQ(W.Quits, 0);
    EXPECT_TRUE(Armed(Change));

    // Between cycles the quit item ends the changer as the right click does.
    changer.TrayClicked(TTrayClick::QuitItem);
    EXPECT_TRUE(changer.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(DataFile())));
}

TEST_F(ChangerTest, EditorMissingOrFailingReturnsToIdle)
{
    WriteSchedule([](TSchedule&) {});
    TChanger& changer = Start();
    changer.TrayClicked(TTrayClick::Left);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_FALSE(changer.EditorRunning());
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 500);

    WriteEditor();
    W.EditorFails = true;
    changer.TrayClicked(TTrayClick::Left);
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].second, "Error!");
    EXPECT_FALSE(changer.EditorRunning());
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_FALSE(Armed(EditorPoll));
    EXPECT_TRUE(W.QuitEnabled);
}

TEST_F(ChangerTest, AFailedSaveBeforeTheEditorKeepsTheTimerRunning)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TChanger& changer = Start();
    // A folder in the data file's place cannot be replaced by a file.
    std::filesystem::remove(PathFromUtf8(DataFile()));
    std::filesystem::create_directory(PathFromUtf8(DataFile()));
    At(12, 3, 0, 0);
    changer.TrayClicked(TTrayClick::Left);
    EXPECT_EQ(W.Messages.size(), 1u);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 120000);
}

// An error box blocks nothing, so the same failure can come again while its
// box waits: that opens no second box, but another failure does, and the
// same one once its box is closed.
TEST_F(ChangerTest, TheSameErrorWhileItsBoxIsOpenOpensNoSecondBox)
{
    WriteEditor();
    Dir.Write("broken.bmp", "not a bitmap");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 1u << 1, Red);  // 12:05 to 12:09
        SetPath(s.Entries[0].ImagePath, Dir.File("broken.bmp"));
    });
    TChanger& changer = Start();
    std::filesystem::remove(PathFromUtf8(DataFile()));
    std::filesystem::create_directory(PathFromUtf8(DataFile()));
    changer.TrayClicked(TTrayClick::Left);
    ASSERT_EQ(W.Messages.size(), 1u);
    const std::string saveFailed = W.Messages[0].second;
    W.OpenBoxes = {saveFailed};
    changer.TrayClicked(TTrayClick::Left);
    EXPECT_EQ(W.Messages.size(), 1u);

    At(12, 5);
    Cycle();
    ASSERT_EQ(W.Messages.size(), 2u);
    EXPECT_NE(W.Messages[1].second, saveFailed);

    W.OpenBoxes.clear();
    changer.TrayClicked(TTrayClick::Left);
    ASSERT_EQ(W.Messages.size(), 3u);
    EXPECT_EQ(W.Messages[2].second, saveFailed);
}

TEST_F(ChangerTest, EditorEndingWithoutSavingOnFirstStartLeavesTheWallpaperAlone)
{
    WriteEditor();
    TChanger& changer = Start();
    ASSERT_EQ(W.EditorStarts.size(), 1u);
    Cycle();  // the cycles go on meanwhile, with nothing active
    W.EditorEnded = true;
    Poll();
    Cycle();
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(DataFile())));
    EXPECT_FALSE(changer.EditorRunning());
}

// --- Edits made outside the changer -----------------------------------------

// Another program's save, as the editor started by hand or an import makes.
void SaveElsewhere(const std::string& folder, std::uint32_t backColor)
{
    TSchedule other = TSchedule::InFolder(folder);
    other.LoadSchedule();
    other.Entries[0] = Entry(0xFFFFFF, 0, backColor);
    other.SaveSchedule();
}

TEST_F(ChangerTest, AFileChangedOnDiskIsReloadedAndAppliedAtTheNextCycle)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    EXPECT_EQ(W.Watched, std::vector<std::string>{DataFile()});
    At(12, 0);
    Cycle();
    ASSERT_EQ(Pixel(Wallpaper()), Red);

    Reload();  // nothing changed: the entry shown stays
    At(12, 5);
    Cycle();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    SaveElsewhere(Dir.Folder(), Green);
    // A change is read once the file has been quiet for a while, and the
    // watch is taken up again, as a rename ends the file's own.
    changer.DataFileChanged();
    EXPECT_TRUE(Armed(TChangerTimer::Reload));
    EXPECT_EQ(Interval(TChangerTimer::Reload), 200);
    EXPECT_EQ(W.Watched.size(), 2u);
    EXPECT_EQ(changer.Schedule().Entries[0].BackColor, Red);
    Reload();
    EXPECT_EQ(changer.Schedule().Entries[0].BackColor, Green);
    // The rhythm is kept: the new schedule is applied at the next boundary.
    EXPECT_EQ(Interval(Change), 300000);
    At(12, 10);
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(Pixel(Wallpaper()), Green);
    EXPECT_TRUE(W.Messages.empty());
}

// The editor the changer started is read back when it ends, not while it
// saves.
TEST_F(ChangerTest, TheEditorsOwnSavesAreReadWhenItEnds)
{
    WriteEditor();
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TChanger& changer = Start();
    changer.TrayClicked(TTrayClick::Left);
    ASSERT_TRUE(changer.EditorRunning());
    SaveElsewhere(Dir.Folder(), Green);
    changer.DataFileChanged();
    Reload();
    EXPECT_EQ(changer.Schedule().Entries[0].BackColor, Red);
    W.EditorEnded = true;
    Poll();
    EXPECT_EQ(changer.Schedule().Entries[0].BackColor, Green);
}

TEST_F(ChangerTest, NoSaveWritesOverAFileChangedSinceItWasRead)
{
    enum class TWay { RightClick, RunModeOne, SessionEnd, LeftClick };
    const struct {
        const char* Name;
        TWay Way;
    } cases[] = {
        {"right click", TWay::RightClick},
        {"single run", TWay::RunModeOne},
        {"session end", TWay::SessionEnd},
        {"save before the editor", TWay::LeftClick},
    };
    WriteEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        W = TWorld{};
        WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
        TChanger& changer = Start();
        At(12, 0);
        Cycle();
        // Saved elsewhere before the change was noticed.
        SaveElsewhere(Dir.Folder(), Green);
        const std::string edited = Dir.Read("WallPaper.dat");
        switch (c.Way) {
        case TWay::RightClick:
            changer.TrayClicked(TTrayClick::Right);
            break;
        case TWay::RunModeOne:
            changer.Schedule().RunMode = 1;
            At(12, 5);
            Cycle();
            break;
        case TWay::SessionEnd:
            changer.SessionEnding();
            break;
        case TWay::LeftClick:
            changer.TrayClicked(TTrayClick::Left);
            EXPECT_EQ(W.EditorStarts.size(), 1u);
            break;
        }
        EXPECT_EQ(Dir.Read("WallPaper.dat"), edited);
        EXPECT_EQ(changer.Closed(), c.Way != TWay::LeftClick);
        EXPECT_TRUE(W.Messages.empty());
    }
}

// --- Start-up ---------------------------------------------------------------

TEST_F(ChangerTest, FirstStartRegistersThenStartsTheEditorWithTheTimerArmed)
{
    WriteEditor();
    TChanger& changer = Start();
    EXPECT_EQ(W.Autostarts, (std::vector<std::pair<std::string, std::string>>{
                                {"ときのえ", W.ExePath}}));
    EXPECT_EQ(W.EditorStarts.size(), 1u);
    EXPECT_TRUE(changer.EditorRunning());
    EXPECT_FALSE(W.QuitEnabled);
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_TRUE(Armed(EditorPoll));
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(DataFile())));
    // Clicks wait for the editor even though changes go on.
    changer.TrayClicked(TTrayClick::Right);
    EXPECT_FALSE(changer.Closed());
}

TEST_F(ChangerTest, FailedRegistrationIsToldAndTheEditorStartsAnyway)
{
    WriteEditor();
    W.AutostartResult = TResult::Failure("read-only configuration folder");
    Start();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Notice);
    EXPECT_EQ(W.Messages[0].second, AutostartFailed);
    EXPECT_EQ(W.EditorStarts.size(), 1u);
}

TEST_F(ChangerTest, FirstStartWithoutTheEditorGoesOnAndAnswersTheIcon)
{
    TChanger& changer = Start();
    EXPECT_EQ(W.Autostarts.size(), 1u);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_FALSE(changer.EditorRunning());
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_FALSE(Armed(EditorPoll));
    changer.TrayClicked(TTrayClick::Right);
    EXPECT_TRUE(changer.Closed());
}

TEST_F(ChangerTest, LaterStartsNeitherRegisterNorStartTheEditor)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TChanger& changer = Start();
    EXPECT_TRUE(W.Autostarts.empty());
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_FALSE(changer.EditorRunning());
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_TRUE(W.TrayShown);
    EXPECT_EQ(W.Tip, "ときのえ（壁紙変更プログラム）\nVersion 5.9.27");
}

// Without the single-instance marker two changers could run: the user is
// told before anything else, and this one starts all the same, unless it
// was ended while the box waited.
TEST_F(ChangerTest, AMarkerThatCouldNotBeMadeIsToldFirstAndTheChangerStarts)
{
    WriteSchedule([](TSchedule&) {});
    bool trayAtBox = true;
    Host.DuringBox = [&] { trayAtBox = W.TrayShown; };
    TChanger& changer = Start(TSchedule::InFolder(Dir.Folder(), Today()), "Permission denied");
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Warning);
    EXPECT_EQ(W.Messages[0].second,
              "ときのえ がすでに動いているかどうかを確かめられませんでした。このまま起動します。\n"
              "ほかにも動いていれば、二つの ときのえ が壁紙を変えることになります。\n\n"
              "Permission denied");
    EXPECT_FALSE(trayAtBox);
    EXPECT_TRUE(W.TrayShown);
    EXPECT_TRUE(Armed(Change));
    EXPECT_FALSE(changer.Closed());

    W = TWorld{};
    W.ExePath = Dir.Folder() + "Tokinoe";
    Host.DuringBox = [&] { Changer->SessionEnding(); };
    TChanger& ended = Start(TSchedule::InFolder(Dir.Folder(), Today()), "Permission denied");
    EXPECT_TRUE(ended.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_FALSE(W.TrayShown);
    EXPECT_FALSE(Armed(Change));
}

// The changer composes with the host's text drawing: a caption and the
// calendar's numbers go through the painter the host gives.
TEST_F(ChangerTest, CaptionsAndCalendarsAreDrawnWithTheHostsPainter)
{
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        ASSERT_TRUE(s.Entries[0].CaptionText.Assign(Cp932FromUtf8("朝の壁紙")));
        s.Entries[0].FontSize = 12;
        s.Entries[0].CalendarOn = 1;
    });
    Start();
    At(12, 0);
    Cycle();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_NE(std::find(W.Drawn.begin(), W.Drawn.end(), "朝の壁紙"), W.Drawn.end());
    // January 2026 has 31 days, each a number the calendar draws.
    EXPECT_NE(std::find(W.Drawn.begin(), W.Drawn.end(), "31"), W.Drawn.end());
}

// An install the user may not write: the schedule and the wallpaper live in
// the user's own folder, the editor still beside the changer.
TEST_F(ChangerTest, DataInTheUserFolderAndTheEditorBesideTheChanger)
{
    WriteEditor();
    const std::string user = Dir.Folder() + "config/tokinoe/";
    TChanger& changer = Start(TSchedule::WithUserFolder(Dir.Folder(), user, Today()));
    EXPECT_EQ(W.Autostarts.size(), 1u);  // the user's first start
    EXPECT_EQ(W.EditorStarts, std::vector<std::string>{Dir.File("TokinoeEditer")});

    // What the editor saved, into the user's folder.
    TSchedule edited = TSchedule::WithUserFolder(Dir.Folder(), user);
    edited.Entries[0] = Entry(0xFFFFFF, 0, Red);
    edited.SaveSchedule();
    W.EditorEnded = true;
    Poll();
    Cycle();
    EXPECT_EQ(W.Wallpapers, std::vector<std::string>{user + "OriginalPaper.bmp"});
    EXPECT_EQ(Pixel(user + "OriginalPaper.bmp"), Red);
    changer.TrayClicked(TTrayClick::Right);
    EXPECT_TRUE(changer.Closed());
    EXPECT_TRUE(W.Messages.empty());
    std::vector<std::string> besideTheChanger = Dir.Names();
    std::sort(besideTheChanger.begin(), besideTheChanger.end());
    EXPECT_EQ(besideTheChanger, (std::vector<std::string>{"TokinoeEditer", "config"}));
}

// The user's folder cannot be made: the same boxes as for any file that
// cannot be written, and the changer goes on.
TEST_F(ChangerTest, AUserFolderThatCannotBeMadeIsShownLikeAnyFileError)
{
    Dir.Write("config", "a file where the folder should be");
    const std::string user = Dir.Folder() + "config/tokinoe/";
    TChanger& changer = Start(TSchedule::WithUserFolder(Dir.Folder(), user, Today()));
    changer.Schedule().Entries[0] = Entry(0xFFFFFF, 0, Red);
    changer.Schedule().UpdateActiveFlags();
    Cycle();
    changer.TrayClicked(TTrayClick::Right);
    EXPECT_FALSE(changer.Closed());
    EXPECT_TRUE(Armed(Change));
    EXPECT_TRUE(W.Wallpapers.empty());
    // Linux says a part of the path is no folder, Windows that the name is
    // taken.
#ifdef _WIN32
    const char* const reason = "同じ名前のファイルまたはフォルダーがあります";
#else
    const char* const reason = "途中にフォルダーではないものがあります";
#endif
    const std::string expected = "ファイル「" + Dir.File("config") + "」を読み書きできません（" + reason + "）。";
    ASSERT_EQ(W.Messages.size(), 2u);
    for (const auto& [kind, text] : W.Messages) {
        EXPECT_EQ(kind, TMessageKind::Error);
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(Dir.Read("config"), "a file where the folder should be");
}

TEST_F(ChangerTest, UnreadableDataFileIsShownAndTheTimerIsStillArmed)
{
    std::filesystem::create_directory(PathFromUtf8(DataFile()));
    Start();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_TRUE(W.Autostarts.empty());
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(Interval(Change), 500);
}

// --- Ending -----------------------------------------------------------------

TEST_F(ChangerTest, RightClickSavesAndErasesOnlyForTheEntryLastApplied)
{
    const struct {
        bool EraseOnLast, EraseOnOther;
        std::uint32_t Left;
    } cases[] = {
        {true, false, 0},       // blanked
        {false, false, Green},  // the last composed picture stays
        {false, true, Green},   // an earlier entry's flag does not count
    };
    for (const auto& c : cases) {
        W = TWorld{};
        WriteSchedule([&](TSchedule& s) {
            s.Entries[0] = Entry(1u << 12, 0, Red);
            s.Entries[0].EraseOnExit = c.EraseOnOther;
            s.Entries[1] = Entry(1u << 13, 0, Green);
            s.Entries[1].EraseOnExit = c.EraseOnLast;
        });
        TChanger& changer = Start();
        At(12, 0);
        Cycle();
        At(13, 0);
        Cycle();
        std::filesystem::remove(PathFromUtf8(DataFile()));
        EXPECT_TRUE(W.TrayShown);

        changer.TrayClicked(TTrayClick::Right);
        EXPECT_TRUE(changer.Closed());
        EXPECT_EQ(W.Quits, 1);
        EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(DataFile())), ScheduleFileSize);
        EXPECT_EQ(Pixel(Wallpaper()), c.Left);
        EXPECT_EQ(W.Wallpapers.size(), c.EraseOnLast ? 3u : 2u);
        EXPECT_FALSE(W.TrayShown);
        EXPECT_FALSE(Armed(Change));
    }
}

TEST_F(ChangerTest, AFailedSaveOrEraseAbandonsTheCloseAndKeepsTheChangerWorking)
{
    enum class TFault { Save, Erase };
    const struct {
        const char* Name;
        bool ByRunMode;  // the quit after a cycle, else a right click
        TFault Fault;
    } cases[] = {
        {"right click, save fails", false, TFault::Save},
        {"right click, erase fails", false, TFault::Erase},
        {"single run, save fails", true, TFault::Save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        W = TWorld{};
        std::filesystem::remove_all(PathFromUtf8(DataFile()));
        WriteSchedule([](TSchedule& s) {
            s.Entries[0] = Entry(0xFFFFFF, 0, Red);
            s.Entries[0].EraseOnExit = 1;
        });
        TChanger& changer = Start();
        At(12, 3);
        Cycle();
        ASSERT_EQ(W.Wallpapers.size(), 1u);
        if (c.Fault == TFault::Save) {
            // A folder in the data file's place cannot be replaced by a file.
            std::filesystem::remove(PathFromUtf8(DataFile()));
            std::filesystem::create_directory(PathFromUtf8(DataFile()));
        } else {
            W.Screens = {TRect{}};  // no black picture can be made
        }
        if (c.ByRunMode) {
            changer.Schedule().RunMode = 1;
            At(12, 5, 0, 0);
            Cycle();
        } else {
            changer.TrayClicked(TTrayClick::Right);
        }
        EXPECT_FALSE(changer.Closed());
        EXPECT_EQ(W.Quits, 0);
        ASSERT_EQ(W.Messages.size(), 1u);
        EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
        // The box opens with the change timer running, so the changer goes
        // on changing and answers its icon while the box waits.
        EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
        EXPECT_TRUE(W.TrayShown);
        EXPECT_EQ(W.Wallpapers.size(), 1u);  // not blanked
        EXPECT_TRUE(Armed(Change));
        if (c.ByRunMode) {
            EXPECT_EQ(Interval(Change), 300000);
        }
        if (c.Fault == TFault::Erase) {
            EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(DataFile())), ScheduleFileSize);  // saved first
        }
    }
}

TEST_F(ChangerTest, SessionEndRunsTheStepsOnceAndEndsEvenWhenTheSaveFails)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
    });
    TChanger& changer = Start();
    Cycle();
    changer.SessionEnding();  // the signal
    changer.SessionEnding();  // and the quit that follows it
    EXPECT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(W.Quits, 1);
    EXPECT_EQ(Pixel(Wallpaper()), 0u);

    W = TWorld{};
    TChanger& second = Start();
    std::filesystem::remove(PathFromUtf8(DataFile()));
    std::filesystem::create_directory(PathFromUtf8(DataFile()));
    second.SessionEnding();
    EXPECT_TRUE(second.Closed());
    EXPECT_FALSE(W.TrayShown);
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(W.Messages.empty());  // nobody is left to answer a box
}

TEST_F(ChangerTest, SessionSaveWritesTheProgressAndTheChangerGoesOn)
{
    WriteEditor();
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
    });
    TChanger& changer = Start();
    Cycle();
    changer.Schedule().Entries[5] = Entry(0, 1, Green);  // as a cycle's progress would be
    std::filesystem::remove(PathFromUtf8(DataFile()));
    changer.SessionSaving();
    TSchedule saved = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(saved.LoadSchedule());
    EXPECT_EQ(saved.Entries[5].Active, 1);
    EXPECT_FALSE(changer.Closed());
    EXPECT_EQ(W.Quits, 0);
    EXPECT_TRUE(W.TrayShown);
    EXPECT_TRUE(Armed(Change));
    EXPECT_EQ(W.Wallpapers.size(), 1u);  // not blanked
    EXPECT_TRUE(W.Messages.empty());

    // While the editor runs the file is its own.
    changer.TrayClicked(TTrayClick::Left);
    std::filesystem::remove(PathFromUtf8(DataFile()));
    changer.SessionSaving();
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(DataFile())));
}

// The display went first: the schedule is saved, the gone desktop is not
// touched (no erase, no icon to remove), and nothing runs afterwards.
TEST_F(ChangerTest, DisplayLostSavesOnlyAndEndsTheChangerOnce)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
    });
    TChanger& changer = Start();
    Cycle();
    changer.Schedule().Entries[5] = Entry(0, 1, Green);
    std::filesystem::remove(PathFromUtf8(DataFile()));
    changer.DisplayLost();
    EXPECT_TRUE(changer.Closed());
    TSchedule saved = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(saved.LoadSchedule());
    EXPECT_EQ(saved.Entries[5].Active, 1);
    EXPECT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(Pixel(Wallpaper()), Red);

    // Once closed, neither a second loss nor a session end saves again.
    std::filesystem::remove(PathFromUtf8(DataFile()));
    changer.DisplayLost();
    changer.SessionEnding();
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(DataFile())));
    EXPECT_EQ(W.Wallpapers.size(), 1u);
}

TEST_F(ChangerTest, ResumeRetakesTheRhythmOnlyWhenTheTimerIsArmed)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TChanger& changer = Start();
    At(12, 1);
    Cycle();
    ASSERT_EQ(Interval(Change), 240000);
    changer.ClockResumed();
    EXPECT_EQ(Interval(Change), 500);
    EXPECT_TRUE(Armed(Change));

    changer.TrayClicked(TTrayClick::Left);  // editing: the timer is off
    changer.ClockResumed();
    EXPECT_FALSE(Armed(Change));
}

// --- Monitors ---------------------------------------------------------------

TEST_F(ChangerTest, EachMonitorGetsAWallpaperOfItsOwnSizeAtItsPlace)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    // A wide monitor and a smaller one beside it, lower down.
    W.Screens = {TRect{0, 0, 40, 30}, TRect{40, 5, 20, 10}};
    Start();
    At(12, 0, 0, 0);
    Cycle();
    ASSERT_EQ(W.WallpaperSets.size(), 1u);
    const TWallpaper& set = W.WallpaperSets[0];
    EXPECT_EQ(set.File, Wallpaper());
    ASSERT_EQ(set.Parts.size(), 2u);
    EXPECT_EQ(set.Parts[0].File, Dir.File("OriginalPaper-1.bmp"));
    EXPECT_EQ(set.Parts[1].File, Dir.File("OriginalPaper-2.bmp"));
    EXPECT_EQ((TRect{set.Parts[1].X, set.Parts[1].Y, set.Parts[1].Width, set.Parts[1].Height}),
              (TRect{40, 5, 20, 10}));
    const TBmp first = ReadBmp(set.Parts[0].File);
    const TBmp second = ReadBmp(set.Parts[1].File);
    EXPECT_EQ(first.Width, 40);
    EXPECT_EQ(first.Height, 30);
    EXPECT_EQ(second.Width, 20);
    EXPECT_EQ(second.Height, 10);
    const TBmp whole = ReadBmp(Wallpaper());
    ASSERT_EQ(whole.Width, 60);
    ASSERT_EQ(whole.Height, 30);
    EXPECT_EQ(whole.ColorRef(39, 29), Red);
    EXPECT_EQ(whole.ColorRef(59, 14), Red);
    EXPECT_EQ(whole.ColorRef(50, 2), 0u);   // above the small monitor
    EXPECT_EQ(whole.ColorRef(50, 20), 0u);  // below it
}

// The desktop to the left of or above the primary monitor: the parts are
// placed from the top left of the whole, and an erase blanks every part.
TEST_F(ChangerTest, MonitorsLeftOfAndAboveThePrimaryArePlacedFromTheWholesCorner)
{
    const std::vector<TRect> screens{TRect{0, 0, 40, 30}, TRect{-20, -10, 20, 10}};
    const TWallpaper w = TChanger::WallpaperFiles("/d/OriginalPaper.bmp", screens);
    ASSERT_EQ(w.Parts.size(), 2u);
    EXPECT_EQ((TRect{w.Parts[0].X, w.Parts[0].Y, w.Parts[0].Width, w.Parts[0].Height}),
              (TRect{20, 10, 40, 30}));
    EXPECT_EQ((TRect{w.Parts[1].X, w.Parts[1].Y, w.Parts[1].Width, w.Parts[1].Height}),
              (TRect{0, 0, 20, 10}));
    EXPECT_EQ(w.Parts[1].File, "/d/OriginalPaper-2.bmp");

    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
    });
    W.Screens = screens;
    TChanger& changer = Start();
    Cycle();
    changer.TrayClicked(TTrayClick::Right);
    ASSERT_EQ(W.WallpaperSets.size(), 2u);
    const TBmp whole = ReadBmp(Wallpaper());
    ASSERT_EQ(whole.Width, 60);
    ASSERT_EQ(whole.Height, 40);
    EXPECT_EQ(whole.ColorRef(0, 0), 0u);
    EXPECT_EQ(whole.ColorRef(59, 39), 0u);
    EXPECT_EQ(ReadBmp(Dir.File("OriginalPaper-1.bmp")).ColorRef(0, 0), 0u);
}

// Mirrored monitors (a projector cloning the primary monitor at another
// size) show one part of the desktop: it gets the primary's composition
// alone, not two drawn over each other.
TEST_F(ChangerTest, AMirroredMonitorSharesThePrimarysWallpaper)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 1u << 0, Red);
        s.Entries[1] = Entry(1u << 12, 1u << 1, Green);
    });
    W.Screens = {TRect{0, 0, 40, 30}, TRect{0, 0, 20, 10}};
    Start();
    At(12, 0, 0, 0);
    Cycle();
    ASSERT_EQ(W.WallpaperSets.size(), 1u);
    EXPECT_TRUE(W.WallpaperSets[0].Parts.empty());
    EXPECT_EQ(ReadBmp(Wallpaper()).Width, 40);
    EXPECT_EQ(ReadBmp(Wallpaper()).Height, 30);

    // Beside them a third monitor of its own: two parts, the mirror none.
    W.Screens = {TRect{0, 0, 40, 30}, TRect{0, 0, 20, 10}, TRect{40, 0, 20, 10}};
    At(12, 5, 0, 0);
    Cycle();
    ASSERT_EQ(W.WallpaperSets.size(), 2u);
    const TWallpaper& set = W.WallpaperSets[1];
    ASSERT_EQ(set.Parts.size(), 2u);
    EXPECT_EQ((TRect{set.Parts[0].X, set.Parts[0].Y, set.Parts[0].Width, set.Parts[0].Height}),
              (TRect{0, 0, 40, 30}));
    EXPECT_EQ((TRect{set.Parts[1].X, set.Parts[1].Y, set.Parts[1].Width, set.Parts[1].Height}),
              (TRect{40, 0, 20, 10}));
    EXPECT_EQ(ReadBmp(Wallpaper()).Width, 60);
    EXPECT_EQ(ReadBmp(Wallpaper()).Height, 30);
}

TEST_F(ChangerTest, NoWayToSetTheWallpaperIsToldOnceAndTheScheduleGoesOn)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 0, Red);
        s.Entries[1] = Entry(1u << 12, 1u << 1, Green);
    });
    W.CanSet = TResult::Failure("この Wayland のデスクトップで壁紙を設定する方法がわからない");
    Start();
    testing::internal::CaptureStderr();
    At(12, 0, 0, 0);
    Cycle();
    At(12, 5, 0, 0);
    Cycle();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(W.WallpaperSets.empty());
    EXPECT_EQ(Pixel(Wallpaper()), Green);  // both changes were composed
    std::size_t lines = 0;
    for (std::size_t at = told.find("Wayland"); at != std::string::npos; at = told.find("Wayland", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << told;
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_TRUE(Armed(Change));
}

}  // namespace
