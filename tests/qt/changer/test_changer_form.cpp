// The Qt changer's form as the host of the changer's logic: its timers, tray
// icon and menu, watch of the data file, player and editor process wired to
// TChanger, on the offscreen platform with the real composer and Qt's text.
// The rules themselves are tested without Qt (test_changer_logic.cpp).
#include "qt/changer/ChangerWindow.h"
#include "platform/Cp932.h"

#include "FaultShim.h"
#include "ProcessIds.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <filesystem>
#include <optional>
#include <stdexcept>

using namespace tokinoe;
using tokinoe::platform::TCpuSample;
using tokinoe::platform::TLocalTime;
using tokinoe::platform::TResult;
using tokinoe::platform::TWallpaper;
using tokinoe::test::TempDir;

namespace {

const QSize Screen(32, 24);

struct TWorld {
    TLocalTime Now{2026, 1, 5, 1, 12, 0, 0, 0, 5};  // Monday 5 January 2026, 12:00
    std::vector<std::string> Wallpapers;
    std::vector<std::string> Played;
    std::function<void(std::optional<TPlayError>)> PlaybackOver;
    bool MediaOpen = false;
    std::vector<std::string> EditorStarts;
    bool EditorEnded = false;
    std::vector<std::pair<TMessageKind, std::string>> Messages;
    std::vector<TRect> Screens{TRect{0, 0, Screen.width(), Screen.height()}};
    std::vector<TWallpaper> WallpaperSets;
    // Runs inside SetWallpaper, in the middle of a cycle.
    std::function<void()> DuringSet;
    int Quits = 0;
};

class TFakeMedia final : public TMediaDevice {
public:
    explicit TFakeMedia(TWorld& w) : W_(w) {}
    void OpenAndPlay(const std::string& path, std::function<void(std::optional<TPlayError>)> onOver) override
    {
        Close();
        W_.Played.push_back(path);
        W_.PlaybackOver = std::move(onOver);
        W_.MediaOpen = true;
    }
    void Close() override { W_.MediaOpen = false; }
    bool IsOpen() const override { return W_.MediaOpen; }

private:
    TWorld& W_;
};

class TFakeSystemCalls final : public TSystemCalls {
public:
    TFakeSystemCalls(TWorld& w, std::string exePath) : W_(w), ExePath_(std::move(exePath)) {}
    TLocalTime Clock() override { return W_.Now; }
    bool SampleCpu(TCpuSample&) override { return false; }
    TResult CanSetWallpaper() override { return TResult::Success(); }
    TResult SetWallpaper(const TWallpaper& wallpaper) override
    {
        W_.Wallpapers.push_back(wallpaper.File);
        W_.WallpaperSets.push_back(wallpaper);
        if (W_.DuringSet)
            W_.DuringSet();
        return TResult::Success();
    }
    TResult OpenAsShell(const std::string&) override { return TResult::Success(); }
    TResult RegisterAutostart(const std::string&, const std::string&) override
    {
        return TResult::Success();
    }
    std::string LaunchCommand() override { return ExePath_; }
    std::string EditorFileName() override { return "TokinoeEditer"; }

private:
    TWorld& W_;
    std::string ExePath_;
};

class TFakeEditor final : public TEditorProcess {
public:
    explicit TFakeEditor(TWorld& w) : W_(w) {}
    void Start(const std::string& path) override
    {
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

class ChangerFormTest : public ::testing::Test {
protected:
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
        s.MakeSystemCalls = [this] {
            return std::make_unique<TFakeSystemCalls>(W, Dir.Folder() + "Tokinoe");
        };
        s.MakeMediaDevice = [this] { return std::make_unique<TFakeMedia>(W); };
        s.MakeEditorProcess = [this] { return std::make_unique<TFakeEditor>(W); };
        s.Screens = [this] { return W.Screens; };
        s.ShowMessage = [this](TMessageKind kind, const std::string& text) {
            W.Messages.emplace_back(kind, text);
        };
        s.Quit = [this] { ++W.Quits; };
        return s;
    }

    TMainForm& Start()
    {
        TClock clock = [this] { return TToday{W.Now.Year, W.Now.DayOfYear}; };
        Form.reset();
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
    TWorld W;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ChangerFormTest, TheFormIsHiddenAndItsIconShowsTheTip)
{
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    EXPECT_EQ(form.objectName(), "MainForm");
    EXPECT_TRUE(form.TrayIcon().isVisible());
    EXPECT_FALSE(form.TrayIcon().icon().isNull());
    EXPECT_EQ(form.TrayIcon().toolTip(),
              QString::fromUtf8("ときのえ（壁紙変更プログラム）\nVersion 5.9.27"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("壁紙変更"));

    form.WMTrayIcon(QSystemTrayIcon::Context);
    EXPECT_TRUE(form.Closed());
    EXPECT_FALSE(form.TrayIcon().isVisible());
    EXPECT_EQ(W.Quits, 1);
}

// The logic's one-shot timers are the form's QTimers, by their old names.
TEST_F(ChangerFormTest, TheTimersAreTheFormsOneShotQtTimers)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    EXPECT_EQ(form.Timer1().objectName(), "Timer1");
    EXPECT_EQ(form.Timer2().objectName(), "Timer2");
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_TRUE(form.Timer1().isSingleShot());
    // A coarse timer may fire early, on the old minute.
    EXPECT_EQ(form.Timer1().timerType(), Qt::PreciseTimer);
    EXPECT_EQ(form.Timer1().interval(), 500);
    At(12, 3, 20, 500);
    form.Timer1Timer();
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 99500);
    form.ClockResumed();
    EXPECT_EQ(form.Timer1().interval(), 500);

    form.WMTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_EQ(W.EditorStarts, std::vector<std::string>{Dir.File("TokinoeEditer")});
    EXPECT_TRUE(form.EditorRunning());
    EXPECT_FALSE(form.Timer1().isActive());
    EXPECT_TRUE(form.Timer2().isActive());
    EXPECT_TRUE(form.Timer2().isSingleShot());
    EXPECT_EQ(form.Timer2().interval(), 100);
    form.Timer2Timer();
    EXPECT_TRUE(form.Timer2().isActive());
    W.EditorEnded = true;
    form.Timer2Timer();
    EXPECT_FALSE(form.Timer2().isActive());
    EXPECT_FALSE(form.EditorRunning());
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 500);
}

TEST_F(ChangerFormTest, OtherClicksAreIgnored)
{
    WriteEditor();
    WriteSchedule([](TSchedule&) {});
    TMainForm& form = Start();
    for (const auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                              QSystemTrayIcon::Unknown})
        form.WMTrayIcon(reason);
    EXPECT_TRUE(W.EditorStarts.empty());
    EXPECT_FALSE(form.Closed());
}

// The composer draws each screen's wallpaper into the files the logic names.
TEST_F(ChangerFormTest, TheQtComposerDrawsTheWallpaperFiles)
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
    At(12, 5, 0, 20);
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 2u);
    EXPECT_EQ(Pixel(Wallpaper()), GreenRgb);

    // A wide monitor and a smaller one beside it, lower down.
    W.Screens = {TRect{0, 0, 40, 30}, TRect{40, 5, 20, 10}};
    At(12, 10, 0, 0);
    form.Timer1Timer();
    ASSERT_EQ(W.WallpaperSets.size(), 3u);
    const TWallpaper& set = W.WallpaperSets[2];
    ASSERT_EQ(set.Parts.size(), 2u);
    EXPECT_EQ(QImage(QString::fromStdString(set.Parts[0].File)).size(), QSize(40, 30));
    EXPECT_EQ(QImage(QString::fromStdString(set.Parts[1].File)).size(), QSize(20, 10));
    const QImage whole(QString::fromStdString(Wallpaper()));
    ASSERT_EQ(whole.size(), QSize(60, 30));
    EXPECT_EQ(whole.pixel(39, 29) & 0xFFFFFF, RedRgb);  // 12:10 is the first entry's again
    EXPECT_EQ(whole.pixel(59, 14) & 0xFFFFFF, RedRgb);
    EXPECT_EQ(whole.pixel(50, 2) & 0xFFFFFF, 0u);   // above the small monitor
    EXPECT_EQ(whole.pixel(50, 20) & 0xFFFFFF, 0u);  // below it
    EXPECT_TRUE(W.Messages.empty());
}

// A picture that exists but is no picture: the composer's failure reaches
// the box.
TEST_F(ChangerFormTest, AComposerFailureIsShown)
{
    Dir.Write("broken.bmp", "not a bitmap");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].ImagePath, Dir.File("broken.bmp"));
    });
    TMainForm& form = Start();
    form.Timer1Timer();
    ASSERT_EQ(W.Messages.size(), 1u);
    EXPECT_EQ(W.Messages[0].first, TMessageKind::Error);
    EXPECT_TRUE(W.Wallpapers.empty());
    EXPECT_TRUE(form.Timer1().isActive());
}

TEST_F(ChangerFormTest, ThePlayersEndClosesItAndAFailureIsShown)
{
    Dir.Write("a.wav", "RIFF");
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0] = Entry(0xFFFFFF, 0, Red);
        SetPath(s.Entries[0].SoundPath, Dir.File("a.wav"));
    });
    TMainForm& form = Start();
    form.Timer1Timer();
    EXPECT_EQ(W.Played, std::vector<std::string>{Dir.File("a.wav")});
    ASSERT_TRUE(form.MediaOpen());
    W.PlaybackOver(std::nullopt);
    EXPECT_FALSE(form.MediaOpen());
    EXPECT_TRUE(W.Messages.empty());

    form.Schedule().ForgetLastEntry();
    At(12, 5);
    form.Timer1Timer();
    ASSERT_TRUE(form.MediaOpen());
    W.PlaybackOver(TPlayError("no decoder for a.wav"));
    EXPECT_FALSE(form.MediaOpen());
    ASSERT_EQ(W.Messages.size(), 1u);
    // The media library's words are the reason the box gives.
    EXPECT_EQ(W.Messages[0].second.rfind("音声ファイル「" + Dir.File("a.wav") +
                                             "」を再生できませんでした。\n理由: no decoder for a.wav\n",
                                         0),
              0u)
        << W.Messages[0].second;
}

TEST_F(ChangerFormTest, TheMenusQuitIsGreyedWhileTheEditorRunsAndTakesTheRightClicksWay)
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

    // Chosen while a cycle runs (the event loop turns inside it) it is
    // ignored, as the right click is.
    const auto choose = [&form] {
        form.QuitAction().trigger();
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    };
    form.Schedule().Entries[0] = Entry(0xFFFFFF, 0, Red);
    form.Schedule().UpdateActiveFlags();
    W.DuringSet = choose;
    form.Timer1Timer();
    ASSERT_EQ(W.Wallpapers.size(), 1u);
    EXPECT_FALSE(form.Closed());
    W.DuringSet = nullptr;

    choose();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(W.Quits, 1);
    EXPECT_TRUE(std::filesystem::exists(DataFile()));
}

// Another program's save reaches the form's watch, and the schedule is read
// once the file has been quiet for a moment.
TEST_F(ChangerFormTest, AnOutsideSaveIsSeenByTheWatchAndRead)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0] = Entry(0xFFFFFF, 0, Red); });
    TMainForm& form = Start();
    TSchedule other = TSchedule::InFolder(Dir.Folder());
    other.LoadSchedule();
    other.Entries[0] = Entry(0xFFFFFF, 0, Green);
    other.SaveSchedule();
    QElapsedTimer waited;
    waited.start();
    while (form.Schedule().Entries[0].BackColor != Green && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form.Schedule().Entries[0].BackColor, Green);
}

// The folder's flush failing after the save's rename is told: the schedule
// is in the file, but a power cut could still take it back.
TEST_F(ChangerFormTest, AFailedFlushAfterTheSaveIsShownInJapanese)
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
    const QString text = QString::fromStdString(W.Messages[0].second);
    EXPECT_TRUE(text.contains(QString::fromUtf8("入出力エラー"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(DataFile()))) << text.toStdString();
    EXPECT_EQ(Dir.Read("WallPaper.dat")[0], 1);
    // Its own file: not taken for another program's edit.
    EXPECT_FALSE(form.Schedule().ChangedOnDisk());
}

// What killed writers left beside the data file and the wallpaper goes when
// the changer starts; a live writer's file stays.
TEST_F(ChangerFormTest, TheStartRemovesOnlyDeadWritersLeftovers)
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

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
