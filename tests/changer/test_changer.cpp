// The resident changer's rules, driven through its services: a fixed clock,
// scripted processor counters, and recorders for the wallpaper, sound,
// program, editor and message boxes. Handlers are called directly, so no
// test waits for a timer.
#include "qt/changer/MainUnit.h"
#include "core/Cp932.h"

#include "BmpFile.h"
#include "FaultShim.h"
#include "ProcessIds.h"
#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <deque>
#include <filesystem>
#include <stdexcept>

using namespace tokinoe;
using tokinoe::platform::TCpuSample;
using tokinoe::platform::TLocalTime;
using tokinoe::platform::TResult;
using tokinoe::platform::TWallpaper;
using tokinoe::test::TempDir;

namespace {

const QSize Screen(32, 24);
const QString AutostartFailed = QString::fromUtf8("メニューの登録に失敗しました。");

struct TWorld {
    TLocalTime Now{2026, 1, 5, 1, 12, 0, 0, 0, 5};  // Monday 5 January 2026, 12:00
    std::deque<TCpuSample> Samples;
    int SamplesTaken = 0;
    std::vector<std::string> Wallpapers;
    TResult WallpaperResult = TResult::Success();
    std::vector<std::string> Played;
    std::function<void(QString)> PlaybackOver;
    bool MediaOpen = false;
    bool MediaFails = false;
    std::vector<std::string> Opened;
    std::vector<std::string> EditorStarts;
    bool EditorFails = false;
    bool EditorEnded = false;
    std::vector<std::pair<std::string, std::string>> Autostarts;
    TResult AutostartResult = TResult::Success();
    std::vector<std::pair<TMessageKind, QString>> Messages;
    // Whether the change timer was running when each box opened: a box
    // waits for the user, and the changer must keep working meanwhile.
    std::vector<bool> ArmedAtBox;
    TResult OpenResult = TResult::Success();
    std::vector<QRect> Screens{QRect(QPoint(0, 0), Screen)};
    TResult CanSet = TResult::Success();
    std::vector<TWallpaper> WallpaperSets;
    int Quits = 0;
};

class TFakeMedia final : public TMediaDevice {
public:
    explicit TFakeMedia(TWorld& w) : W_(w) {}
    void OpenAndPlay(const std::string& path, std::function<void(QString)> onOver) override
    {
        Close();
        if (W_.MediaFails)
            throw TPlayError(path, "Could not determine type of stream.");
        W_.Played.push_back(path);
        W_.PlaybackOver = std::move(onOver);
        W_.MediaOpen = true;
    }
    void Close() override { W_.MediaOpen = false; }
    bool IsOpen() const override { return W_.MediaOpen; }

private:
    TWorld& W_;
};

class TFakeEditor final : public TEditorProcess {
public:
    explicit TFakeEditor(TWorld& w) : W_(w) {}
    void Start(const std::string& path) override
    {
        if (W_.EditorFails)
            throw std::runtime_error("exec format error");
        W_.EditorStarts.push_back(path);
        W_.EditorEnded = false;
    }
    bool HasEnded() override { return W_.EditorEnded; }

private:
    TWorld& W_;
};

TWallEntry Entry(std::uint32_t hours, std::uint16_t minutes, std::uint32_t backColor)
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

QRgb Pixel(const std::string& bmp)
{
    const QImage image(QString::fromStdString(bmp));
    EXPECT_EQ(image.size(), Screen);
    return image.isNull() ? 0 : image.pixel(0, 0) & 0xFFFFFF;
}

constexpr std::uint32_t Red = 0x0000FF;    // colour values are 0x00BBGGRR
constexpr std::uint32_t Green = 0x00FF00;
constexpr QRgb RedRgb = 0xFF0000;
constexpr QRgb GreenRgb = 0x00FF00;

class ChangerTest : public ::testing::Test {
protected:
    void SetUp() override { ExePath = Dir.Folder() + "Tokinoe"; }

    // Writes the data file that the changer will find at start-up.
    void WriteSchedule(const std::function<void(TSchedule&)>& fill)
    {
        TSchedule s = TSchedule::InFolder(Dir.Folder());
        s.LoadSchedule();
        fill(s);
        s.SaveSchedule();
    }

    void WriteEditor() { Dir.Write("TokinoeEditer", "#!/bin/sh\n"); }

    TChangerServices Services()
    {
        TChangerServices s;
        s.Clock = [this] { return W.Now; };
        s.CpuSampler = [this](TCpuSample& sample) {
            ++W.SamplesTaken;
            if (W.Samples.empty())
                return false;
            sample = W.Samples.front();
            W.Samples.pop_front();
            return true;
        };
        s.CanSetWallpaper = [this] { return W.CanSet; };
        s.SetWallpaper = [this](const TWallpaper& wallpaper) {
            W.Wallpapers.push_back(wallpaper.File);
            W.WallpaperSets.push_back(wallpaper);
            return W.WallpaperResult;
        };
        s.MakeMediaDevice = [this] { return std::make_unique<TFakeMedia>(W); };
        s.MakeEditorProcess = [this] { return std::make_unique<TFakeEditor>(W); };
        s.OpenAsShell = [this](const std::string& path) {
            W.Opened.push_back(path);
            return W.OpenResult;
        };
        s.RegisterAutostart = [this](const std::string& name, const std::string& exe) {
            W.Autostarts.emplace_back(name, exe);
            return W.AutostartResult;
        };
        s.Screens = [this] { return W.Screens; };
        s.ShowMessage = [this](TMessageKind kind, const QString& text) {
            W.Messages.emplace_back(kind, text);
            W.ArmedAtBox.push_back(Form && Form->Timer1().isActive());
        };
        s.Quit = [this] { ++W.Quits; };
        s.ExecutablePath = ExePath;
        s.EditorFileName = "TokinoeEditer";
        return s;
    }

    TMainForm& Start()
    {
        TClock clock = [this] { return TToday{W.Now.Year, W.Now.DayOfYear}; };
        Form = std::make_unique<TMainForm>(TSchedule::InFolder(Dir.Folder(), clock), Services());
        Form->FormCreate();
        return *Form;
    }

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
    std::string ExePath;
    TWorld W;
    std::unique_ptr<TMainForm> Form;
};

// --- The change cycle -------------------------------------------------------

TEST_F(ChangerTest, RearmsToTheNextFiveMinuteBoundaryFromTheClockAfterTheCycle)
{
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    EXPECT_EQ(form.Timer1().interval(), 500);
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
        form.Timer1Timer();
        EXPECT_TRUE(form.Timer1().isActive());
        EXPECT_TRUE(form.Timer1().isSingleShot());
        EXPECT_EQ(form.Timer1().interval(), c.Expected) << c.Minute << ":" << c.Second << "." << c.Ms;
    }
}

// Timer1 runs on the monotonic clock; the wall clock it is armed from may be
// a little ahead of or behind it when it fires. A cycle that finds itself
// before its boundary waits for the rest instead of running on the old
// minute, so that each boundary has one cycle and the load gate measures
// from one boundary to the next.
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
        TMainForm& form = Start();
        EXPECT_EQ(form.Timer1().timerType(), Qt::PreciseTimer);
        W.Now = c.Armed;
        form.Timer1Timer();  // the cycle that arms for the boundary
        ASSERT_EQ(W.SamplesTaken, 1);
        W.Now = c.Fired;
        form.Timer1Timer();
        // Every cycle that runs takes one reading of the processor counters.
        EXPECT_EQ(W.SamplesTaken, c.Runs ? 2 : 1);
        EXPECT_TRUE(form.Timer1().isActive());
        EXPECT_EQ(form.Timer1().interval(), c.Interval);
        if (!c.Runs) {
            // The rest of the wait ends on the boundary, and the cycle runs.
            W.Now = c.Armed.Day == 5 ? fivePast : nextMonth;
            form.Timer1Timer();
            EXPECT_EQ(W.SamplesTaken, 2);
            EXPECT_EQ(form.Timer1().interval(), 300000);
        }
    }
}

TEST_F(ChangerTest, AppliesTheMatchedEntryOnceAndTakesTheMinuteSlotOfALateTick)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 0, Red);         // all of 12 o'clock
        s.Entries[1] = Entry(1u << 12, 1u << 1, Green);  // 12:05 to 12:09
    });
    TMainForm& form = Start();

    At(12, 0, 0, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(W.Wallpapers[0], Wallpaper());
    EXPECT_EQ(Pixel(Wallpaper()), RedRgb);

    At(12, 4, 59, 999);  // same entry, nothing to redraw
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    At(12, 5, 0, 20);
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(Pixel(Wallpaper()), GreenRgb);
    EXPECT_TRUE(W.Messages.empty());
}

TEST_F(ChangerTest, PassesMonthDayAndWeekdayWithSundayAsZero)
{
    constexpr std::uint32_t Blue = 0xFF0000;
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
        QRgb Expected;
    } cases[] = {
        {{2026, 1, 4, 0, 12, 0, 0, 0, 4}, RedRgb},     // Sunday
        {{2026, 1, 10, 6, 12, 0, 0, 0, 10}, GreenRgb}, // Saturday
        {{2026, 2, 10, 2, 12, 0, 0, 0, 41}, 0x0000FF}, // a Tuesday, by its date
    };
    TMainForm& form = Start();
    std::size_t applied = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Now.Month << "/" << c.Now.Day);
        W.Now = c.Now;
        form.Timer1Timer();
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
        TMainForm& form = Start();
        // The first measurement is always 0; the second spans 100 units of
        // which 100 - Load were idle, on one processor.
        W.Samples = {{1000, 1000, 1}, {1000 + 100 - c.Load, 1100, 1}};
        At(12, 0);
        form.Timer1Timer();  // 12:00: nothing to apply, load 0
        EXPECT_TRUE(W.Wallpapers.empty());
        // The first cycle always passes the gate, so RunMode 1 is switched on
        // for the second.
        form.Schedule().RunMode = c.RunMode;
        At(12, 5, 0, 0);
        form.Timer1Timer();
        EXPECT_EQ(W.Wallpapers.size(), c.Applied ? 1u : 0u);
        EXPECT_EQ(form.Closed(), c.RunMode == 1 && c.Applied);
        EXPECT_EQ(W.SamplesTaken, c.CpuCheck == 1 ? 2 : 0);
        if (!form.Closed()) {
            EXPECT_EQ(form.Timer1().interval(), 300000);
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
    TMainForm& form = Start();
    form.Timer1Timer();  // first sample
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    // A clock set back between two measurements.
    W.Samples = {{5000, 9000, 1}, {3000, 8000, 1}};
    At(12, 5);
    form.Timer1Timer();
    At(12, 11, 30, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 210000);
}

TEST_F(ChangerTest, RunModeOneEndsAfterTheFirstCycleEvenWithNothingToApply)
{
    WriteSchedule([](TSchedule& s) { s.RunMode = 1; });
    std::filesystem::last_write_time(DataFile(), std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::hours(24));
    const auto before = std::filesystem::last_write_time(DataFile());
    TMainForm& form = Start();
    form.Timer1Timer();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_FALSE(std::filesystem::exists(Wallpaper()));
    EXPECT_GT(std::filesystem::last_write_time(DataFile()), before);
    EXPECT_FALSE(form.Timer1().isActive());
    EXPECT_FALSE(form.TrayIcon().isVisible());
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
    TMainForm& form = Start();
    form.Timer1Timer();
    EXPECT_TRUE(form.Closed());
    ASSERT_EQ(W.Wallpapers.size(), 2u);  // the composed picture, then black
    EXPECT_EQ(Pixel(Wallpaper()), 0u);
    EXPECT_EQ(W.Played.size(), 1u);  // started, and closed again at the end
    EXPECT_FALSE(form.MediaOpen());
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
    TMainForm& form = Start();
    At(12, 0);
    form.Timer1Timer();
    At(12, 5);
    form.Timer1Timer();
    At(12, 10);
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(W.Played, std::vector<std::string>{Dir.File("音.wav")});
    EXPECT_EQ(W.Opened, std::vector<std::string>{Dir.File("起動.sh")});
    EXPECT_TRUE(form.MediaOpen());

    W.PlaybackOver({});
    EXPECT_FALSE(form.MediaOpen());

    At(13, 0);
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(W.Played.size(), 1u);
    EXPECT_EQ(W.Opened.size(), 1u);
    EXPECT_TRUE(W.Messages.empty());
}

TEST_F(ChangerTest, AFailedPlaybackIsShownAndClosesThePlayer)
{
    Dir.Write("a.wav", "RIFF");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
    });
    TMainForm& form = Start();
    form.Timer1Timer();
    ASSERT_TRUE(form.MediaOpen());
    W.PlaybackOver("no decoder for a.wav");
    EXPECT_FALSE(form.MediaOpen());
    ASSERT_EQ(W.Messages.size(), 1u);
    // The box is Japanese and names the file; the library's words are not in it.
    EXPECT_EQ(W.Messages[0].second,
              QString::fromStdString("音声ファイル「" + Dir.File("a.wav") + "」を再生できませんでした。"));
}

// Errors of the file layer reach the box in Japanese, naming the file.
TEST_F(ChangerTest, AFileErrorIsShownInJapanese)
{
    WriteSchedule([&](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TMainForm& form = Start();
    // The wallpaper file's place is taken by a folder: it cannot be written.
    std::filesystem::create_directory(form.Schedule().WallpaperFile);
    form.Timer1Timer();
    ASSERT_EQ(W.Messages.size(), 1u);
    const QString text = W.Messages[0].second;
    EXPECT_TRUE(text.startsWith(QStringLiteral("ファイル「"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(form.Schedule().WallpaperFile))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Is a directory"))) << text.toStdString();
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
    TMainForm& form = Start();
    At(12, 3, 20, 500);
    form.Timer1Timer();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_TRUE(W.Played.empty());
    EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
    EXPECT_EQ(form.Timer1().interval(), 99500);
    At(12, 5);
    form.Timer1Timer();
    EXPECT_EQ(W.Messages.size(), 1u);
}

// The wallpaper cannot be written for a while (its place taken, as by a full
// disk): the entry is drawn at the next boundary that can, though it did not
// change; the box comes once for a failure that lasts.
TEST_F(ChangerTest, AnEntryThatCouldNotBeDrawnIsDrawnAtTheNextBoundary)
{
    WriteSchedule([&](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TMainForm& form = Start();
    std::filesystem::create_directory(Wallpaper());
    At(12, 0);
    form.Timer1Timer();
    At(12, 5);
    form.Timer1Timer();
    EXPECT_EQ(W.Messages.size(), 1u);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_TRUE(form.Timer1().isActive());

    std::filesystem::remove(Wallpaper());
    At(12, 10);
    form.Timer1Timer();
    EXPECT_EQ(W.Messages.size(), 1u);
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_EQ(Pixel(Wallpaper()), RedRgb);
    // Drawn: the same entry is left alone again.
    At(12, 15);
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    // A later failure is a new one: told again.
    std::filesystem::remove(Wallpaper());
    std::filesystem::create_directory(Wallpaper());
    form.Schedule().ForgetLastEntry();
    At(12, 20);
    form.Timer1Timer();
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
    TMainForm& form = Start();
    const auto onDisk = [&] {
        TSchedule s = TSchedule::InFolder(Dir.Folder());
        s.LoadSchedule();
        return s.Entries;
    };
    const auto path = [](const TWallEntry& e) { return Utf8FromCp932(e.ImagePath.Bytes()); };
    const auto inMemory = [&] { return path(form.Schedule().Entries[0]); };
    At(12, 0);
    form.Timer1Timer();
    At(13, 0);
    form.Timer1Timer();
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
    form.Timer1Timer();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(path(onDisk()[0]), Dir.File("3.bmp"));
    form.ReloadIfChanged();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(form.Schedule().Entries[5].BackColor, Green);
    EXPECT_EQ(path(onDisk()[0]), Dir.File("4.bmp"));
    EXPECT_EQ(onDisk()[5].BackColor, Green);

    // The same entry changed on both sides: the other program's wins.
    otherSaves([](TSchedule& s) { s.Entries[0].BackColor = Green; });
    At(15, 0);
    form.Timer1Timer();
    EXPECT_EQ(inMemory(), Dir.File("5.bmp"));
    form.ReloadIfChanged();
    EXPECT_EQ(inMemory(), Dir.File("4.bmp"));
    EXPECT_EQ(form.Schedule().Entries[0].BackColor, Green);
    EXPECT_FALSE(form.Schedule().HasUnsavedChanges());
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
    W.MediaFails = true;
    TMainForm& form = Start();
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_TRUE(W.Opened.empty());
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].second,
              QString::fromStdString("音声ファイル「" + Dir.File("a.wav") + "」を再生できません。"));
    EXPECT_TRUE(form.Timer1().isActive());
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
        TMainForm& form = Start();
        form.Timer1Timer();
        // The cycle went through: the sound and the program came after the
        // refused wallpaper.
        EXPECT_EQ(W.Played.size(), 1u);
        EXPECT_EQ(W.Opened.size(), 1u);
        EXPECT_TRUE(W.Messages.empty());
        EXPECT_EQ(form.Closed(), runMode == 1);
        EXPECT_EQ(W.Quits, runMode == 1 ? 1 : 0);
        EXPECT_EQ(form.Timer1().isActive(), runMode != 1);
    }
}

// --- Tray icon and editor hand-off ------------------------------------------

TEST_F(ChangerTest, LeftClickSavesAndStartsTheEditorAndClicksWaitForItsEnd)
{
    WriteEditor();
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TMainForm& form = Start();
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    // The editor must read what is in memory now.
    form.Schedule().Entries[5] = Entry(0, 1, Green);
    std::filesystem::remove(DataFile());

    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_EQ(W.EditorStarts, std::vector<std::string>{Dir.File("TokinoeEditer")});
    EXPECT_EQ(form.Tag(), 1);
    EXPECT_FALSE(form.Timer1().isActive());
    EXPECT_TRUE(form.Timer2().isActive());
    EXPECT_EQ(form.Timer2().interval(), 100);
    TSchedule saved = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(saved.LoadSchedule());
    EXPECT_EQ(saved.Entries[5].Active, 1);

    // While it runs, both buttons are ignored.
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_EQ(W.EditorStarts.size(), 1u);
    EXPECT_FALSE(form.Closed());
    form.Timer2Timer();
    EXPECT_TRUE(form.Timer2().isActive());

    W.EditorEnded = true;
    form.Timer2Timer();
    EXPECT_FALSE(form.Timer2().isActive());
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_TRUE(form.Timer1().isActive());
    // The reload forgot the entry last applied: it is drawn again.
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 2u);

    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(W.Quits, 1);
}

TEST_F(ChangerTest, OtherClicksAndClicksDuringACycleAreIgnored)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    for (const auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                              QSystemTrayIcon::Unknown})
        form.WMTrayIcon(reason);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_FALSE(form.Closed());

    form.Timer1().stop();  // as during a change cycle
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_FALSE(form.Closed());
}

TEST_F(ChangerTest, EditorMissingOrFailingReturnsToIdle)
{
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);

    WriteEditor();
    W.EditorFails = true;
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].second, "Error!");
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_FALSE(form.Timer2().isActive());
    EXPECT_TRUE(form.QuitAction().isEnabled());
}

TEST_F(ChangerTest, AFailedSaveBeforeTheEditorKeepsTheTimerRunning)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    // A folder in the data file's place cannot be replaced by a file.
    std::filesystem::remove(DataFile());
    std::filesystem::create_directory(DataFile());
    At(12, 3, 0, 0);
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_EQ(W.Messages.size(), 1u);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 120000);
}

TEST_F(ChangerTest, EditorEndingWithoutSavingOnFirstStartLeavesTheWallpaperAlone)
{
    WriteEditor();
    TMainForm& form = Start();
    ASSERT_EQ(W.EditorStarts.size(), 1u);
    form.Timer1Timer();  // the cycles go on meanwhile, with nothing active
    W.EditorEnded = true;
    form.Timer2Timer();
    form.Timer1Timer();
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    EXPECT_EQ(form.Tag(), 0);
}

TEST_F(ChangerTest, TheMenusQuitIsGreyedWhileTheEditorRunsAndTakesTheRightClicksWay)
{
    WriteEditor();
    TMainForm& form = Start();  // the first start's editor runs
    // No tray of the D-Bus kind here: the icon keeps no menu of its own.
    EXPECT_EQ(form.TrayIcon().contextMenu(), nullptr);
    EXPECT_EQ(form.QuitAction().text(), QString::fromUtf8("終了"));
    EXPECT_FALSE(form.QuitAction().isEnabled());
    W.EditorEnded = true;
    form.Timer2Timer();
    EXPECT_TRUE(form.QuitAction().isEnabled());

    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form.QuitAction().isEnabled());
    W.EditorEnded = true;
    form.Timer2Timer();
    ASSERT_TRUE(form.QuitAction().isEnabled());

    // Chosen while a cycle runs it is ignored, as the right click is.
    const auto choose = [&form] {
        form.QuitAction().trigger();
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    };
    form.Timer1().stop();
    choose();
    EXPECT_FALSE(form.Closed());

    form.Timer1Timer();
    choose();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(std::filesystem::exists(DataFile()));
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
    TMainForm& form = Start();
    At(12, 0);
    form.Timer1Timer();
    ASSERT_EQ(Pixel(Wallpaper()), RedRgb);

    form.ReloadIfChanged();  // nothing changed: the entry shown stays
    At(12, 5);
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers.size(), 1u);

    SaveElsewhere(Dir.Folder(), Green);
    form.ReloadIfChanged();
    EXPECT_EQ(form.Schedule().Entries[0].BackColor, Green);
    // The rhythm is kept: the new schedule is applied at the next boundary.
    EXPECT_EQ(form.Timer1().interval(), 300000);
    At(12, 10);
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(Pixel(Wallpaper()), GreenRgb);
    EXPECT_TRUE(W.Messages.empty());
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
        TMainForm& form = Start();
        At(12, 0);
        form.Timer1Timer();
        // Saved elsewhere before the change was noticed.
        SaveElsewhere(Dir.Folder(), Green);
        const std::string edited = Dir.Read("WallPaper.dat");
        switch (c.Way) {
        case TWay::RightClick:
            form.WMTrayIcon(QSystemTrayIcon::Context);
            break;
        case TWay::RunModeOne:
            form.Schedule().RunMode = 1;
            At(12, 5);
            form.Timer1Timer();
            break;
        case TWay::SessionEnd:
            form.SessionEnding();
            break;
        case TWay::LeftClick:
            form.WMTrayIcon(QSystemTrayIcon::Trigger);
            EXPECT_EQ(W.EditorStarts.size(), 1u);
            break;
        }
        EXPECT_EQ(Dir.Read("WallPaper.dat"), edited);
        EXPECT_EQ(form.Closed(), c.Way != TWay::LeftClick);
        EXPECT_TRUE(W.Messages.empty());
    }
}

// --- Start-up ---------------------------------------------------------------

TEST_F(ChangerTest, FirstStartRegistersThenStartsTheEditorWithTheTimerArmed)
{
    WriteEditor();
    TMainForm& form = Start();
    EXPECT_EQ(W.Autostarts, (std::vector<std::pair<std::string, std::string>>{
                                {"ときのえ", ExePath}}));
    EXPECT_EQ(W.EditorStarts.size(), 1u);
    EXPECT_EQ(form.Tag(), 1);
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_TRUE(form.Timer2().isActive());
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    // Clicks wait for the editor even though changes go on.
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_FALSE(form.Closed());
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
    TMainForm& form = Start();
    EXPECT_EQ(W.Autostarts.size(), 1u);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_FALSE(form.Timer2().isActive());
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_TRUE(form.Closed());
}

TEST_F(ChangerTest, LaterStartsNeitherRegisterNorStartTheEditor)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    EXPECT_TRUE(W.Autostarts.empty());
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_TRUE(form.TrayIcon().isVisible());
    EXPECT_FALSE(form.TrayIcon().icon().isNull());
    EXPECT_EQ(form.TrayIcon().toolTip(),
              QString::fromUtf8("ときのえ（壁紙変更プログラム）\nVersion 5.9.27"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("壁紙変更"));
}

// An install the user may not write: the schedule and the wallpaper live in
// the user's own folder, the editor still beside the changer.
TEST_F(ChangerTest, DataInTheUserFolderAndTheEditorBesideTheChanger)
{
    WriteEditor();
    const std::string user = Dir.Folder() + "config/tokinoe/";
    TClock clock = [this] { return TToday{W.Now.Year, W.Now.DayOfYear}; };
    Form = std::make_unique<TMainForm>(TSchedule::WithUserFolder(Dir.Folder(), user, clock),
                                       Services());
    TMainForm& form = *Form;
    form.FormCreate();
    EXPECT_EQ(W.Autostarts.size(), 1u);  // the user's first start
    EXPECT_EQ(W.EditorStarts, std::vector<std::string>{Dir.File("TokinoeEditer")});

    // What the editor saved, into the user's folder.
    TSchedule edited = TSchedule::WithUserFolder(Dir.Folder(), user);
    edited.Entries[0] = Entry(0xFFFFFF, 0, Red);
    edited.SaveSchedule();
    W.EditorEnded = true;
    form.Timer2Timer();
    form.Timer1Timer();
    EXPECT_EQ(W.Wallpapers, std::vector<std::string>{user + "OriginalPaper.bmp"});
    EXPECT_EQ(Pixel(user + "OriginalPaper.bmp"), RedRgb);
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_TRUE(form.Closed());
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
    TClock clock = [this] { return TToday{W.Now.Year, W.Now.DayOfYear}; };
    Form = std::make_unique<TMainForm>(TSchedule::WithUserFolder(Dir.Folder(), user, clock),
                                       Services());
    TMainForm& form = *Form;
    form.FormCreate();
    form.Schedule().Entries[0] = Entry(0xFFFFFF, 0, Red);
    form.Schedule().UpdateActiveFlags();
    form.Timer1Timer();
    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_TRUE(W.Wallpapers.empty());
    const QString expected = QStringLiteral("ファイル「%1」を読み書きできません（途中にフォルダーではないものがあります）。")
                                 .arg(QString::fromStdString(Dir.File("config")));
    ASSERT_EQ(W.Messages.size(), 2u);
    for (const auto& [kind, text] : W.Messages) {
        EXPECT_EQ(kind, TMessageKind::Error);
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(Dir.Read("config"), "a file where the folder should be");
}

// The folder's flush failing after the save's rename is told: the schedule
// is in the file, but a power cut could still take it back.
TEST_F(ChangerTest, AFailedFlushAfterTheSaveIsShownInJapanese)
{
    ASSERT_TRUE(test::FaultShimLoaded());
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    form.Schedule().RunMode = 1;
    At(12, 3, 0, 0);
    ::setenv("TOKINOE_FAULT_FSYNC_DIR", "EIO", 1);
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    ::unsetenv("TOKINOE_FAULT_FSYNC_DIR");
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    const QString text = W.Messages[0].second;
    EXPECT_TRUE(text.contains(QString::fromUtf8("入出力エラー"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(DataFile()))) << text.toStdString();
    EXPECT_EQ(Dir.Read("WallPaper.dat")[0], 1);
    // Its own file: not taken for another program's edit.
    EXPECT_FALSE(form.Schedule().ChangedOnDisk());
}

// What killed writers left beside the data file and the wallpaper goes when
// the changer starts; a live writer's file stays.
TEST_F(ChangerTest, TheStartRemovesOnlyDeadWritersLeftovers)
{
    WriteSchedule([](TSchedule&) {});
    const pid_t dead = test::DeadPid();
    const test::LiveProcess live;
    const std::string names[] = {test::TempNameOf("WallPaper.dat", dead), test::TempNameOf("OriginalPaper.bmp", dead),
                                 test::TempNameOf("WallPaper.dat", live.Pid())};
    for (const std::string& name : names)
        Dir.Write(name, "partial");
    Start();
    EXPECT_FALSE(std::filesystem::exists(Dir.File(names[0])));
    EXPECT_FALSE(std::filesystem::exists(Dir.File(names[1])));
    EXPECT_TRUE(std::filesystem::exists(Dir.File(names[2])));
}

TEST_F(ChangerTest, UnreadableDataFileIsShownAndTheTimerIsStillArmed)
{
    std::filesystem::create_directory(DataFile());
    TMainForm& form = Start();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_TRUE(W.Autostarts.empty());
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);
}

// --- Ending -----------------------------------------------------------------

TEST_F(ChangerTest, RightClickSavesAndErasesOnlyForTheEntryLastApplied)
{
    const struct {
        bool EraseOnLast, EraseOnOther;
        QRgb Left;
    } cases[] = {
        {true, false, 0},           // blanked
        {false, false, GreenRgb},   // the last composed picture stays
        {false, true, GreenRgb},    // an earlier entry's flag does not count
    };
    for (const auto& c : cases) {
        W = TWorld{};
        WriteSchedule([&](TSchedule& s) {
            s.Entries[0] = Entry(1u << 12, 0, Red);
            s.Entries[0].EraseOnExit = c.EraseOnOther;
            s.Entries[1] = Entry(1u << 13, 0, Green);
            s.Entries[1].EraseOnExit = c.EraseOnLast;
        });
        TMainForm& form = Start();
        At(12, 0);
        form.Timer1Timer();
        At(13, 0);
        form.Timer1Timer();
        std::filesystem::remove(DataFile());
        EXPECT_TRUE(form.TrayIcon().isVisible());

        form.WMTrayIcon(QSystemTrayIcon::Context);
        EXPECT_TRUE(form.Closed());
        EXPECT_EQ(W.Quits, 1);
        EXPECT_EQ(std::filesystem::file_size(DataFile()), ScheduleFileSize);
        EXPECT_EQ(Pixel(Wallpaper()), c.Left);
        EXPECT_EQ(W.Wallpapers.size(), c.EraseOnLast ? 3u : 2u);
        EXPECT_FALSE(form.TrayIcon().isVisible());
        EXPECT_FALSE(form.Timer1().isActive());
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
        std::filesystem::remove_all(DataFile());
        WriteSchedule([](TSchedule& s) {
            s.Entries[0] = Entry(0xFFFFFF, 0, Red);
            s.Entries[0].EraseOnExit = 1;
        });
        TMainForm& form = Start();
        At(12, 3);
        form.Timer1Timer();
        ASSERT_EQ(W.Wallpapers.size(), 1u);
        if (c.Fault == TFault::Save) {
            // A folder in the data file's place cannot be replaced by a file.
            std::filesystem::remove(DataFile());
            std::filesystem::create_directory(DataFile());
        } else {
            W.Screens = {QRect()};  // no black picture can be made
        }
        if (c.ByRunMode) {
            form.Schedule().RunMode = 1;
            At(12, 5, 0, 0);
            form.Timer1Timer();
        } else {
            form.WMTrayIcon(QSystemTrayIcon::Context);
        }
        EXPECT_FALSE(form.Closed());
        EXPECT_EQ(W.Quits, 0);
        ASSERT_EQ(W.Messages.size(), 1u);
        EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
        // The box opens with the change timer running, so the changer goes
        // on changing and answers its icon while the box waits.
        EXPECT_EQ(W.ArmedAtBox, std::vector<bool>{true});
        EXPECT_TRUE(form.TrayIcon().isVisible());
        EXPECT_EQ(W.Wallpapers.size(), 1u);  // not blanked
        EXPECT_TRUE(form.Timer1().isActive());
        if (c.ByRunMode) {
            EXPECT_EQ(form.Timer1().interval(), 300000);
        }
        if (c.Fault == TFault::Erase) {
            EXPECT_EQ(std::filesystem::file_size(DataFile()), ScheduleFileSize);  // saved first
        }
    }
}

TEST_F(ChangerTest, SessionEndRunsTheStepsOnceAndEndsEvenWhenTheSaveFails)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        s.Entries[0].EraseOnExit = 1;
    });
    TMainForm& form = Start();
    form.Timer1Timer();
    form.SessionEnding();  // the signal
    form.SessionEnding();  // and the quit that follows it
    EXPECT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(W.Quits, 1);
    EXPECT_EQ(Pixel(Wallpaper()), 0u);

    W = TWorld{};
    TMainForm& second = Start();
    std::filesystem::remove(DataFile());
    std::filesystem::create_directory(DataFile());
    second.SessionEnding();
    EXPECT_TRUE(second.Closed());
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
    TMainForm& form = Start();
    form.Timer1Timer();
    form.Schedule().Entries[5] = Entry(0, 1, Green);  // as a cycle's progress would be
    std::filesystem::remove(DataFile());
    form.SessionSaving();
    TSchedule saved = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(saved.LoadSchedule());
    EXPECT_EQ(saved.Entries[5].Active, 1);
    EXPECT_FALSE(form.Closed());
    EXPECT_EQ(W.Quits, 0);
    EXPECT_TRUE(form.TrayIcon().isVisible());
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(W.Wallpapers.size(), 1u);  // not blanked
    EXPECT_TRUE(W.Messages.empty());

    // While the editor runs the file is its own.
    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    std::filesystem::remove(DataFile());
    form.SessionSaving();
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

TEST_F(ChangerTest, ResumeRetakesTheRhythmOnlyWhenTheTimerIsArmed)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    At(12, 1);
    form.Timer1Timer();
    ASSERT_EQ(form.Timer1().interval(), 240000);
    form.ClockResumed();
    EXPECT_EQ(form.Timer1().interval(), 500);
    EXPECT_TRUE(form.Timer1().isActive());

    form.WMTrayIcon(QSystemTrayIcon::Trigger);  // editing: the timer is off
    form.ClockResumed();
    EXPECT_FALSE(form.Timer1().isActive());
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(ChangerTest, EachMonitorGetsAWallpaperOfItsOwnSizeAtItsPlace)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    // A wide monitor and a smaller one beside it, lower down.
    W.Screens = {QRect(0, 0, 40, 30), QRect(40, 5, 20, 10)};
    TMainForm& form = Start();
    At(12, 0, 0, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.WallpaperSets.size(), 1u);
    const TWallpaper& set = W.WallpaperSets[0];
    EXPECT_EQ(set.File, Wallpaper());
    ASSERT_EQ(set.Parts.size(), 2u);
    EXPECT_EQ(set.Parts[0].File, Dir.File("OriginalPaper-1.bmp"));
    EXPECT_EQ(set.Parts[1].File, Dir.File("OriginalPaper-2.bmp"));
    EXPECT_EQ((QRect(set.Parts[1].X, set.Parts[1].Y, set.Parts[1].Width, set.Parts[1].Height)),
              QRect(40, 5, 20, 10));
    EXPECT_EQ(QImage(QString::fromStdString(set.Parts[0].File)).size(), QSize(40, 30));
    EXPECT_EQ(QImage(QString::fromStdString(set.Parts[1].File)).size(), QSize(20, 10));
    const QImage whole(QString::fromStdString(Wallpaper()));
    ASSERT_EQ(whole.size(), QSize(60, 30));
    EXPECT_EQ(whole.pixel(39, 29) & 0xFFFFFF, RedRgb);
    EXPECT_EQ(whole.pixel(59, 14) & 0xFFFFFF, RedRgb);
    EXPECT_EQ(whole.pixel(50, 2) & 0xFFFFFF, 0u);   // above the small monitor
    EXPECT_EQ(whole.pixel(50, 20) & 0xFFFFFF, 0u);  // below it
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
    W.Screens = {QRect(0, 0, 40, 30), QRect(0, 0, 20, 10)};
    TMainForm& form = Start();
    At(12, 0, 0, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.WallpaperSets.size(), 1u);
    EXPECT_TRUE(W.WallpaperSets[0].Parts.empty());
    EXPECT_EQ(QImage(QString::fromStdString(Wallpaper())).size(), QSize(40, 30));

    // Beside them a third monitor of its own: two parts, the mirror none.
    W.Screens = {QRect(0, 0, 40, 30), QRect(0, 0, 20, 10), QRect(40, 0, 20, 10)};
    At(12, 5, 0, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.WallpaperSets.size(), 2u);
    const TWallpaper& set = W.WallpaperSets[1];
    ASSERT_EQ(set.Parts.size(), 2u);
    EXPECT_EQ((QRect(set.Parts[0].X, set.Parts[0].Y, set.Parts[0].Width, set.Parts[0].Height)),
              QRect(0, 0, 40, 30));
    EXPECT_EQ((QRect(set.Parts[1].X, set.Parts[1].Y, set.Parts[1].Width, set.Parts[1].Height)),
              QRect(40, 0, 20, 10));
    EXPECT_EQ(QImage(QString::fromStdString(Wallpaper())).size(), QSize(60, 30));
}

TEST_F(ChangerTest, NoWayToSetTheWallpaperIsToldOnceAndTheScheduleGoesOn)
{
    WriteSchedule([](TSchedule& s) {
        s.Entries[0] = Entry(1u << 12, 0, Red);
        s.Entries[1] = Entry(1u << 12, 1u << 1, Green);
    });
    W.CanSet = TResult::Failure("この Wayland のデスクトップで壁紙を設定する方法がわからない");
    TMainForm& form = Start();
    testing::internal::CaptureStderr();
    At(12, 0, 0, 0);
    form.Timer1Timer();
    At(12, 5, 0, 0);
    form.Timer1Timer();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(W.WallpaperSets.empty());
    EXPECT_EQ(Pixel(Wallpaper()), GreenRgb);  // both changes were composed
    std::size_t lines = 0;
    for (std::size_t at = told.find("Wayland"); at != std::string::npos; at = told.find("Wayland", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << told;
    EXPECT_TRUE(W.Messages.empty());
    EXPECT_TRUE(form.Timer1().isActive());
}
