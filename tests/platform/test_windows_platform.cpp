// The Windows platform layer against the system's own calls, under Wine:
// the wallpaper setting, the single-instance marker, the log-on start entry,
// the processor load, the program's own folder and the atomic save, each in
// folders with Japanese names.
#include "TempDir.h"
#include "WindowsTestSupport.h"
#include "platform/Autostart.h"
#include "platform/CommandLine.h"
#include "platform/CpuLoad.h"
#include "platform/DataFolder.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileIo.h"
#include "platform/RedoCopy.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/Wallpaper.h"
#include "platform/WriterLock.h"
#include "core/DataUnit.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

using namespace tokinoe;
using namespace tokinoe::platform;
using namespace tokinoe::test;

static_assert(sizeof(void*) == 8, "the Windows build is a 64-bit program");

namespace {

std::wstring WallpaperBySystem()
{
    wchar_t buffer[MAX_PATH] = {};
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0))
        return L"<SPI_GETDESKWALLPAPER failed>";
    return buffer;
}

std::wstring DesktopValue(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr,
                     buffer, &size) != ERROR_SUCCESS)
        return L"<no registry value>";
    return buffer;
}

std::wstring WallpaperInRegistry()
{
    return DesktopValue(L"Wallpaper");
}

// A 1x1 24-bit bitmap.
std::string TinyBmp()
{
    std::string b(58, '\0');
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 58);
    put32(10, 54);
    put32(14, 40);
    put32(18, 1);
    put32(22, 1);
    b[26] = 1;
    b[28] = 24;
    put32(34, 4);
    return b;
}

std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- child roles ---------------------------------------------------------

// Sets the wallpaper to the file named by the argument.
int SetWallpaperRole(const std::vector<std::wstring>& args)
{
    return args.size() == 1 && SetWallpaper(TWallpaper{Utf8(args[0]), {}}) ? 0 : 1;
}

// Writes the wallpaper as the system and the registry tell it, UTF-8, one
// line each, into the file named by the argument.
int ReportWallpaperRole(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 64;
    std::ofstream(args[0].c_str(), std::ios::binary)
        << Utf8(WallpaperBySystem()) << '\n' << Utf8(WallpaperInRegistry()) << '\n';
    return 0;
}

// Takes "EX_Mutex" and holds it for the milliseconds given: 0 when it was
// taken, 3 when another process holds it. With a second argument it first
// starts a copy of itself that inherits its handles and sleeps.
int HoldMarkerRole(const std::vector<std::wstring>& args)
{
    TSingleInstance instance;
    if (!instance.Acquire("EX_Mutex"))
        return 3;
    if (args.size() > 1) {
        // The sleeper outlives us; its parent's marker must not live on in it.
        StartSelf(L"sleep", {args[1]}, true).Detach();
        Sleep(std::stoul(args[0]));
        return 0;
    }
    Sleep(std::stoul(args[0]));
    return 0;
}

int SleepRole(const std::vector<std::wstring>& args)
{
    Sleep(std::stoul(args.at(0)));
    return 0;
}

// Reports where it runs from and what the schedule beside it holds, as the
// programs find their data file: folder, path, loaded, RunMode.
int ReportFolderRole(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 64;
    TSchedule schedule = TSchedule::ForThisProgram();
    const bool loaded = schedule.LoadSchedule();
    std::ofstream(args[0].c_str(), std::ios::binary)
        << ExecutableFolder() << '\n'
        << ExecutablePath() << '\n'
        << loaded << ' ' << int(schedule.RunMode) << '\n'
        << schedule.WallpaperFile << '\n';
    return 0;
}

// A copy of the test program named like the changer marks that it was
// started, in a file beside itself.
bool StartedAsChanger()
{
    const std::wstring self = SelfPath();
    const std::wstring name = self.substr(self.find_last_of(L"\\/") + 1);
    if (name != L"Tokinoe.exe")
        return false;
    WriteAll(self.substr(0, self.size() - name.size()) + L"started.txt", "started");
    return true;
}

// --- helpers -------------------------------------------------------------

std::wstring MakeFolder(const TempDir& dir, const std::string& relative)
{
    const std::wstring folder = Wide(dir.File(relative));
    std::filesystem::create_directories(folder);
    return folder;
}

template <class Check>
bool WaitFor(Check check, DWORD ms = 15000)
{
    for (DWORD waited = 0; !check(); waited += 50) {
        if (waited >= ms)
            return false;
        Sleep(50);
    }
    return true;
}

}  // namespace

// --- wallpaper -----------------------------------------------------------

TEST(Wallpaper, StoresThePathWhereTheSystemAndTheRegistryReadIt)
{
    TempDir dir;
    const std::wstring folder = MakeFolder(dir, "壁紙 フォルダ");
    const std::string file = Utf8(folder) + "\\今日の壁紙.bmp";
    WriteAll(Wide(file), TinyBmp());
    EXPECT_TRUE(CanSetWallpaper());
    EXPECT_EQ(WallpaperBackendName(), "windows");
    const TResult result = SetWallpaper(TWallpaper{file, {}});
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(WallpaperBySystem(), Wide(file));
    EXPECT_EQ(WallpaperInRegistry(), Wide(file));

    // Another process of the session sees the same.
    const std::wstring report = Wide(dir.File("report.txt"));
    ASSERT_EQ(StartSelf(L"report-wallpaper", {report}).Wait(), 0u);
    EXPECT_EQ(ReadAll(report), file + "\n" + file + "\n");
}

TEST(Wallpaper, SeveralMonitorsSpanThePictureOfTheWholeDesktop)
{
    TempDir dir;
    const std::string file = dir.File("desktop.bmp");
    WriteAll(Wide(file), TinyBmp());
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WallpaperStyle", REG_SZ,
                    L"2", 4);
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"TileWallpaper", REG_SZ,
                    L"1", 4);
    // One monitor: the user's style stays.
    ASSERT_TRUE(SetWallpaper(TWallpaper{file, {}}));
    EXPECT_EQ(DesktopValue(L"WallpaperStyle"), L"2");
    EXPECT_EQ(DesktopValue(L"TileWallpaper"), L"1");
    const TResult result =
        SetWallpaper(TWallpaper{file, {{dir.File("a.bmp"), 0, 0, 1, 1}, {dir.File("b.bmp"), 1, 0, 1, 1}}});
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(DesktopValue(L"WallpaperStyle"), L"22");
    EXPECT_EQ(DesktopValue(L"TileWallpaper"), L"0");
    EXPECT_EQ(WallpaperBySystem(), Wide(file));
}

// --- single instance -----------------------------------------------------

TEST(SingleInstance, ExactlyOneOfTwoProcessesGetsThrough)
{
    TChild first = StartSelf(L"hold-marker", {L"1500"});
    TChild second = StartSelf(L"hold-marker", {L"1500"});
    const DWORD a = first.Wait();
    const DWORD b = second.Wait();
    EXPECT_TRUE((a == 0 && b == 3) || (a == 3 && b == 0)) << a << " " << b;
    // Both have ended, and the marker with them.
    EXPECT_EQ(StartSelf(L"hold-marker", {L"0"}).Wait(), 0u);
}

TEST(SingleInstance, HeldUntilItsHolderLetsGo)
{
    {
        TSingleInstance instance;
        ASSERT_TRUE(instance.Acquire());
        EXPECT_TRUE(instance.Held());
        EXPECT_TRUE(instance.Acquire());  // again: still ours
        EXPECT_EQ(StartSelf(L"hold-marker", {L"0"}).Wait(), 3u);
    }
    EXPECT_EQ(StartSelf(L"hold-marker", {L"0"}).Wait(), 0u);
}

TEST(SingleInstance, AProgramStartedByTheHolderDoesNotKeepIt)
{
    // The holder starts a sleeper that inherits its handles, then ends.
    TChild holder = StartSelf(L"hold-marker", {L"300", L"6000"});
    ASSERT_EQ(holder.Wait(), 0u);
    EXPECT_EQ(StartSelf(L"hold-marker", {L"0"}).Wait(), 0u);
}

// --- start at log-on -----------------------------------------------------

namespace {

struct TShortcutTarget {
    std::wstring Path;
    std::wstring WorkingDirectory;
    std::wstring Description;
};

TShortcutTarget ReadShortcut(const std::wstring& file)
{
    TShortcutTarget target;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
            wchar_t buffer[MAX_PATH] = {};
            if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH)))
                target.Path = buffer;
            buffer[0] = 0;
            if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH)))
                target.WorkingDirectory = buffer;
            buffer[0] = 0;
            if (SUCCEEDED(link->GetDescription(buffer, MAX_PATH)))
                target.Description = buffer;
        }
        persist->Release();
    }
    link->Release();
    return target;
}

std::wstring StartupFolder()
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::wstring ShortcutIdListPath(const std::wstring& file)
{
    std::wstring path;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return path;
    IPersistFile* persist = nullptr;
    PIDLIST_ABSOLUTE list = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) && SUCCEEDED(link->GetIDList(&list))) {
        wchar_t buffer[MAX_PATH] = {};
        if (SHGetPathFromIDListW(list, buffer))
            path = buffer;
    }
    CoTaskMemFree(list);
    if (persist)
        persist->Release();
    link->Release();
    return path;
}

std::size_t ShortcutsIn(const std::wstring& folder)
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().extension() == L".lnk";
    return n;
}

}  // namespace

TEST(Autostart, AShortcutInTheStartupFolderThatStartsTheChanger)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(CanAutostart());
    const std::string entry = AutostartEntryPath("ときのえ");
    ASSERT_FALSE(StartupFolder().empty());
    EXPECT_EQ(Wide(entry), StartupFolder() + L"\\ときのえ.lnk");
    DeleteFileW(Wide(entry).c_str());
    TempDir dir;

    // In a folder with blanks and Japanese in its path. The shortcut's
    // item list names the program exactly; Wine reads the path text of a
    // shortcut back through the ANSI code page (Windows keeps a UTF-16 copy
    // of it), so only the item list is compared here.
    const std::wstring japanese = MakeFolder(dir, "Program Files\\ときのえ 壁紙");
    const TResult made = RegisterAutostart("ときのえ", Utf8(japanese) + "\\Tokinoe.exe");
    ASSERT_TRUE(made) << made.Message;
    EXPECT_EQ(ShortcutIdListPath(Wide(entry)), japanese + L"\\Tokinoe.exe");
    const TShortcutTarget first = ReadShortcut(Wide(entry));
    EXPECT_EQ(first.WorkingDirectory, japanese + L"\\");
    EXPECT_EQ(first.Description, L"ときのえ");

    // Registered again, from a folder whose name the ANSI code page holds:
    // the entry is replaced, and opened as the shell opens it at log-on it
    // starts the changer (a copy of this program under the changer's name).
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"Tokinoe test " + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(folder);
    const std::wstring changer = folder + L"\\Tokinoe.exe";
    ASSERT_TRUE(CopyFileW(SelfPath().c_str(), changer.c_str(), FALSE));
    const TResult again = RegisterAutostart("ときのえ", Utf8(changer));
    ASSERT_TRUE(again) << again.Message;
    const TShortcutTarget target = ReadShortcut(Wide(entry));
    EXPECT_EQ(target.Path, changer);
    EXPECT_EQ(ShortcutIdListPath(Wide(entry)), changer);
    EXPECT_EQ(target.WorkingDirectory, folder + L"\\");
    EXPECT_EQ(ShortcutsIn(StartupFolder()), 1u);

    const TResult opened = OpenAsShell(entry);
    ASSERT_TRUE(opened) << opened.Message;
    EXPECT_TRUE(WaitFor([&] { return ReadAll(folder + L"\\started.txt") == "started"; }));

    DeleteFileW(Wide(entry).c_str());
    // The started copy may still be ending; let it go before the folder does.
    WaitFor([&] { return DeleteFileW(changer.c_str()) != 0; }, 5000);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    CoUninitialize();
}

// --- processor load ------------------------------------------------------

TEST(CpuLoad, SystemTimesGiveAPercentageOnA64BitProcess)
{
    TCpuSample first, second;
    const TCpuSampler sampler = SystemCpuSampler();
    ASSERT_TRUE(sampler(first));
    Sleep(200);
    ASSERT_TRUE(sampler(second));
    EXPECT_GT(second.Time, first.Time);
    EXPECT_GE(second.Idle, first.Idle);
    EXPECT_LE(second.Idle - first.Idle, second.Time - first.Time);

    TCpuLoad load;
    EXPECT_EQ(load.GetUsage(), 0);  // the first measurement only takes a sample
    Sleep(300);
    const int quiet = load.GetUsage();
    EXPECT_GE(quiet, 0);
    EXPECT_LE(quiet, 100);

    // Every processor busy: the machine is at least half loaded, whatever
    // else runs on it.
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; ++i)
        spinners.emplace_back([&stop] {
            volatile unsigned long long n = 0;
            while (!stop)
                n = n + 1;
        });
    load.ResetSamples();
    load.GetUsage();
    Sleep(700);
    const int busy = load.GetUsage();
    stop = true;
    for (std::thread& t : spinners)
        t.join();
    EXPECT_GE(busy, 50);
    EXPECT_LE(busy, 100);
}

// --- the program's own folder ----------------------------------------------

TEST(ExecutableFolder, AFolderWithJapaneseInItsNameAndTheScheduleBesideIt)
{
    TempDir dir;
    const std::wstring folder = MakeFolder(dir, "ときのえ 設定\\壁紙 ﾃｽﾄ");
    const std::wstring program = folder + L"\\子供.exe";
    ASSERT_TRUE(CopyFileW(SelfPath().c_str(), program.c_str(), FALSE));
    std::string data(ScheduleFileSize, '\0');
    data[0] = 1;
    WriteAll(folder + L"\\WallPaper.dat", data);

    const std::wstring report = Wide(dir.File("report.txt"));
    TChild child = StartProgram(program, {L"--child", L"report-folder", report});
    ASSERT_EQ(child.Wait(), 0u);
    const std::string expected = Utf8(folder) + "\\";
    EXPECT_EQ(ReadAll(report), expected + "\n" + Utf8(program) + "\n1 1\n" + expected +
                                    "OriginalPaper.bmp\n");
}

// --- the data folder -----------------------------------------------------

TEST(DataFolder, TheUsersFolderIsAppDataAndTheProbesAskTheSystem)
{
    const wchar_t* appData = _wgetenv(L"APPDATA");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(UserConfigFolder(), Utf8(appData));
    const TDataFolderProbe probe = SystemDataFolderProbe();
    EXPECT_EQ(probe.UserFolder(), Utf8(appData) + "\\tokinoe\\");

    TempDir dir;
    const std::string nested = dir.File("設定\\ときのえ\\深い");
    MakeFolders(nested);
    EXPECT_TRUE(std::filesystem::is_directory(Wide(nested)));
    MakeFolders(nested);  // again: nothing to make
    EXPECT_TRUE(probe.FolderWritable(nested + "\\"));
    EXPECT_FALSE(probe.FolderWritable(dir.Folder() + "無い\\"));
    EXPECT_EQ(dir.Names().size(), 1u);  // the probe left no file behind

    // A file where a folder should be is named in the error.
    dir.Write("ファイル", "x");
    try {
        MakeFolders(dir.File("ファイル\\下"));
        ADD_FAILURE() << "made a folder under a file";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("ファイル"), std::string::npos) << e.what();
    }

    const std::string data = dir.File("WallPaper.dat");
    EXPECT_FALSE(probe.FileWritable(data));
    dir.Write("WallPaper.dat", "x");
    EXPECT_TRUE(probe.FileWritable(data));
    SetFileAttributesW(Wide(data).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(probe.FileWritable(data));
    SetFileAttributesW(Wide(data).c_str(), FILE_ATTRIBUTE_NORMAL);

    // A writable program folder keeps the data.
    const TDataFolder chosen = ChooseDataFolder(dir.Folder(), "WallPaper.dat");
    EXPECT_EQ(chosen.Folder, dir.Folder());
    EXPECT_FALSE(chosen.PerUser);
}

// --- atomic save -----------------------------------------------------------

namespace {

std::vector<std::string> TemporaryFiles(const TempDir& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : dir.Names())
        if (name.find("tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

}  // namespace

TEST(WriteFileAtomically, ReplacesByRenameInAJapaneseFolder)
{
    TempDir dir;
    const std::string path = dir.File("壁紙データ.dat");
    WriteFileAtomically(path, "first", 5);
    EXPECT_EQ(dir.Read("壁紙データ.dat"), "first");
    const TFileStamp before = StampOfFile(path);
    ASSERT_TRUE(before.IsFile);
    EXPECT_EQ(before.Size, 5u);

    const std::string second = "second, in two pieces";
    WriteFileAtomically(path, {{second.data(), 7}, {second.data() + 7, second.size() - 7}},
                        TDurability::Atomic);
    EXPECT_EQ(dir.Read("壁紙データ.dat"), second);
    const TFileStamp after = StampOfFile(path);
    EXPECT_NE(after.FileId, before.FileId);  // a new file under the name
    EXPECT_EQ(after.Size, second.size());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"壁紙データ.dat"});
}

TEST(WriteFileAtomically, AFailedSaveLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("壁紙データ.dat");
    WriteFileAtomically(path, "kept", 4);

    // Marked read-only by the user: refused.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
    try {
        WriteFileAtomically(path, "lost", 4);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_ACCESS_DENIED);
        EXPECT_NE(std::string(e.what()).find("壁紙データ.dat"), std::string::npos) << e.what();
    }
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.Read("壁紙データ.dat"), "kept");

    // Open by a program that lets nobody delete or replace it: the rename
    // fails and the new file goes away.
    const HANDLE holder = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(WriteFileAtomically(path, "lost", 4), std::system_error);
    CloseHandle(holder);
    EXPECT_EQ(dir.Read("壁紙データ.dat"), "kept");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});

    // No folder, no save.
    try {
        WriteFileAtomically(dir.File("無い\\壁紙データ.dat"), "x", 1);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_PATH_NOT_FOUND);
    }
}

TEST(WriteFileAtomically, RemovesTheTemporaryFilesOfWritersThatAreGone)
{
    TempDir dir;
    const std::string path = dir.File("壁紙データ.dat");
    TChild gone = StartSelf(L"sleep", {L"0"});
    ASSERT_EQ(gone.Wait(), 0u);
    TChild alive = StartSelf(L"sleep", {L"20000"});
    const std::string deadTemp = "壁紙データ.dat.tokinoe-tmp-" + std::to_string(gone.Pid()) + "-1";
    const std::string liveTemp = "壁紙データ.dat.tokinoe-tmp-" + std::to_string(alive.Pid()) + "-1";
    // Another program's temporary file of the same shape is not ours.
    const std::string othersTemp = "壁紙データ.dat.tmp-" + std::to_string(gone.Pid()) + "-1";
    // By the next save, and by a program's start before any save.
    for (const bool bySave : {true, false}) {
        SCOPED_TRACE(bySave ? "by a save" : "at start");
        dir.Write(deadTemp, "left by a killed writer");
        dir.Write(liveTemp, "still being written");
        dir.Write(othersTemp, "another program's");
        if (bySave)
            WriteFileAtomically(path, "new", 3);
        else
            RecoverFile(path);
        EXPECT_EQ(dir.Read("壁紙データ.dat"), "new");
        std::vector<std::string> left = TemporaryFiles(dir);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{othersTemp, liveTemp}));
    }
}

// --- running another program in our place --------------------------------

namespace {

// Arguments that the command line's quoting must carry unchanged.
const std::vector<std::string> AwkwardArguments = {
    "plain", "two words", "", "say \"hi\"", "ends in a backslash\\", "C:\\フォルダ\\",
    "\\\"", "壁紙 データ.dat"};

// Writes its arguments (after the report file's name), one a line, and
// ends with 7.
int EchoArgumentsRole(const std::vector<std::wstring>&)
{
    const std::vector<std::string> args = CommandLineArguments(0, nullptr);
    // args: --child echo-arguments REPORT ...
    if (args.size() < 3)
        return 64;
    std::ofstream out(Wide(args[2]).c_str(), std::ios::binary);
    for (std::size_t i = 3; i < args.size(); ++i)
        out << args[i] << '\n';
    return 7;
}

// Runs a copy of itself in the echo role in its place; 65 if it returns.
int RunInsteadRole(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 64;
    std::vector<std::string> echo = {"--child", "echo-arguments", Utf8(args[0])};
    echo.insert(echo.end(), AwkwardArguments.begin(), AwkwardArguments.end());
    RunInstead(Utf8(SelfPath()), echo);
    return 65;
}

}  // namespace

TEST(RunInstead, TheOtherProgramGetsEveryArgumentAndGivesItsStatus)
{
    TempDir dir;
    const std::string report = dir.File("引数.txt");
    ASSERT_EQ(StartSelf(L"run-instead", {Wide(report)}).Wait(), 7u);
    std::string expected;
    for (const std::string& a : AwkwardArguments)
        expected += a + "\n";
    EXPECT_EQ(ReadAll(Wide(report)), expected);
    EXPECT_NE(RunInstead(dir.File("ない.exe"), {}), "");
}

TEST(ReadOnlyFile, MapsAFileAndRefusesWhatIsNone)
{
    TempDir dir;
    dir.Write("画像.bin", std::string("\0\x01picture bytes\xFF", 16));
    const TReadOnlyFile file(dir.File("画像.bin"));
    ASSERT_EQ(file.Size(), 16u);
    EXPECT_TRUE(file.Mapped());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()),
              std::string("\0\x01picture bytes\xFF", 16));
    dir.Write("空.bin", "");
    const TReadOnlyFile empty(dir.File("空.bin"));
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_THROW(TReadOnlyFile(dir.File("ない.bin")), std::system_error);
}

// --- the writers' rules ----------------------------------------------------

namespace {

// The path of a file on the machine Wine runs on; empty where that is not
// Wine.
std::string HostPath(const std::wstring& path)
{
    using TUnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName)
        return {};
    char* name = unixName(path.c_str());
    if (!name)
        return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a shell command of the machine Wine runs on, which Wine starts from
// its path without a handle to wait on: the status comes back in a file.
// -1 where it cannot be run.
int RunOnHost(const std::string& command)
{
    static int runs = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring status = std::wstring(temp) + L"tokinoe-host-" + std::to_wstring(GetCurrentProcessId()) +
                                L"-" + std::to_wstring(runs++);
    const std::string hostStatus = HostPath(status);
    if (hostStatus.empty())
        return -1;
    std::wstring line = L"Z:\\bin\\sh -c \"" + Wide(command + "; echo $? > '" + hostStatus + "'") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    for (HANDLE h : {info.hProcess, info.hThread})
        if (h)
            CloseHandle(h);
    std::string text;
    WaitFor([&] {
        text = ReadAll(status);
        return !text.empty() && text.back() == '\n';
    });
    DeleteFileW(status.c_str());
    return text.empty() ? -1 : std::stoi(text);
}

// The same folder in the Z: drive, which maps the whole host file system.
std::string ThroughDriveZ(const std::string& path)
{
    std::string host = HostPath(Wide(path));
    std::replace(host.begin(), host.end(), '/', '\\');
    return host.empty() ? host : "Z:" + host;
}

// Points APPDATA, where the redo copies go when the file's folder takes
// none, at a folder of the test's for its lifetime.
struct TUserFolder {
    TempDir Dir;
    std::wstring Before;
    TUserFolder()
    {
        const wchar_t* before = _wgetenv(L"APPDATA");
        Before = before ? before : L"";
        _wputenv_s(L"APPDATA", Wide(Dir.Folder() + "AppData").c_str());
    }
    ~TUserFolder() { _wputenv_s(L"APPDATA", Before.c_str()); }
    std::string RedoFolder() const { return Dir.File("AppData\\tokinoe\\redo"); }
    std::vector<std::string> RedoCopies() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Dir.Path("AppData\\tokinoe\\redo"), ec))
            names.push_back(Utf8(e.path().filename().wstring()));
        return names;
    }
};

std::string Bytes(char c, std::size_t n)
{
    return std::string(n, c);
}

bool Locked(const std::string& path)
{
    try {
        const TWriterLock lock(path, 100);
        return false;
    } catch (const std::system_error& e) {
        return e.code().value() == EBUSY;
    }
}

}  // namespace

// Two names of one file take one lock: the name in another case, the folder
// by its short name, the file through the Z: drive, and (made on the host,
// as Wine's CreateSymbolicLinkW reports success but makes no link) symbolic
// links to the file and to its folder, which Wine follows. The lock of
// another file stays free.
TEST(WriterLock, TwoNamesOfOneFileTakeOneLock)
{
    TempDir dir;
    const std::wstring folder = MakeFolder(dir, "データ フォルダ");
    const std::string real = dir.File("データ フォルダ\\WallPaper.dat");
    WriteAll(Wide(real), "x");
    std::vector<std::pair<std::string, std::string>> names = {
        {"another case", dir.File("データ フォルダ\\WALLPAPER.dat")},
    };
    wchar_t shortName[MAX_PATH] = {};
    if (GetShortPathNameW(folder.c_str(), shortName, MAX_PATH) && folder != shortName)
        names.push_back({"the folder's short name", Utf8(shortName) + "\\WallPaper.dat"});
    if (const std::string z = ThroughDriveZ(real); !z.empty())
        names.push_back({"the Z: drive", z});
    const std::string hostFolder = HostPath(folder);
    const std::string fileLink = HostPath(Wide(dir.File("link.dat")));
    const std::string folderLink = HostPath(Wide(dir.File("folder-link")));
    // Gone before the folder is removed, which would go through them.
    struct TLinks {
        std::string Names;
        ~TLinks() { RunOnHost("rm -f " + Names); }
    } links{"'" + fileLink + "' '" + folderLink + "'"};
    if (!hostFolder.empty() && RunOnHost("ln -s '" + hostFolder + "/WallPaper.dat' '" + fileLink + "' && ln -s '" +
                                         hostFolder + "' '" + folderLink + "'") == 0) {
        names.push_back({"a link to the file", dir.File("link.dat")});
        names.push_back({"a link to its folder", dir.File("folder-link\\WallPaper.dat")});
    } else {
        // Where this is Wine, the host makes them.
        EXPECT_TRUE(hostFolder.empty()) << "no symbolic links made on the host";
        GTEST_SKIP() << "no symbolic links: not Wine";
    }
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what + ": " + name);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        // Mutexes belong to threads: a second thread is a second writer.
        std::thread holder([&] {
            const TWriterLock lock(name);
            held = true;
            while (!release)
                Sleep(5);
        });
        ASSERT_TRUE(WaitFor([&] { return held.load(); }));
        EXPECT_TRUE(Locked(real));
        EXPECT_FALSE(Locked(dir.File("データ フォルダ\\OriginalPaper.bmp")));
        release = true;
        holder.join();
        EXPECT_FALSE(Locked(real));
    }
    // A file not made yet, through the link to its folder.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        const TWriterLock lock(dir.File("folder-link\\新しい.dat"));
        held = true;
        while (!release)
            Sleep(5);
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    EXPECT_TRUE(Locked(dir.File("データ フォルダ\\新しい.dat")));
    release = true;
    holder.join();
}

// A device, a pipe or a folder is never replaced, nor opened by a reader in
// a way that could wait (a console's input) or connect (a pipe's client):
// refused by its name or its type, and nothing is made in its place.
TEST(NotRegularFile, DevicesPipesAndFoldersAreRefusedAndLeftAlone)
{
    TempDir dir;
    MakeFolder(dir, "フォルダ");
    const std::wstring pipeName = L"\\\\.\\pipe\\tokinoe-test-" + std::to_wstring(GetCurrentProcessId());
    // One instance: a client that our code made would leave none for the
    // test's own.
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        std::string Path;
        TNodeKind Kind;
    };
    const Case cases[] = {
        {"NUL", TNodeKind::Device},
        {"CON", TNodeKind::Device},
        {"\\\\.\\NUL", TNodeKind::Device},
        {dir.File("nul"), TNodeKind::Device},
        {dir.File("Con.dat"), TNodeKind::Device},
        {dir.File("COM1"), TNodeKind::Device},
        {Utf8(pipeName), TNodeKind::Fifo},
        {dir.File("フォルダ"), TNodeKind::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        if (c.Kind == TNodeKind::Folder) {
            // A folder where a file is wanted is the error it is everywhere.
            try {
                WriteFileAtomically(c.Path, "contents", 8);
                ADD_FAILURE() << "saved";
            } catch (const TNotRegularFileError& e) {
                ADD_FAILURE() << e.what();
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code().value(), EISDIR);
            }
            EXPECT_THROW(TFileReplacement(c.Path, 4), std::system_error);
        } else {
            try {
                WriteFileAtomically(c.Path, "contents", 8);
                ADD_FAILURE() << "saved";
            } catch (const TNotRegularFileError& e) {
                EXPECT_EQ(e.Kind(), c.Kind);
                EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
            }
            EXPECT_THROW(TFileReplacement(c.Path, 4), TNotRegularFileError);
        }
        EXPECT_FALSE(StampOfFile(c.Path).IsFile);
        EXPECT_EQ(RecoverFile(c.Path).Outcome, TRecovery::TOutcome::Nothing);
        if (c.Kind == TNodeKind::Folder) {
            EXPECT_THROW(ReadFilePrefix(c.Path, 10), std::system_error);
        } else {
            EXPECT_THROW(ReadFilePrefix(c.Path, 10), TNotRegularFileError);
            EXPECT_THROW(TReadOnlyFile{c.Path}, TNotRegularFileError);
        }
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"フォルダ"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("フォルダ")));
    const HANDLE client = CreateFileW(pipeName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << "the pipe's one instance was taken: " << GetLastError();
    if (client != INVALID_HANDLE_VALUE)
        CloseHandle(client);
    CloseHandle(pipe);
}

namespace {

// A folder that takes no new file while the file in it stays writable (the
// host's immutable flag, which Wine reports as access denied), optionally
// on a small file system of its own that a save fills. Needs root on the
// host; Ready() false where it cannot be made.
class THostFolder {
public:
    THostFolder(const TempDir& dir, const std::string& contents, std::size_t fileSystemBytes = 0)
        : Folder_(dir.File("app")), Path_(dir.File("app\\WallPaper.dat"))
    {
        std::filesystem::create_directories(Wide(Folder_));
        Host_ = HostPath(Wide(Folder_));
        if (Host_.empty())
            return;
        if (fileSystemBytes != 0) {
            if (RunOnHost("mount -t tmpfs -o size=" + std::to_string(fileSystemBytes) + " tokinoe-test '" + Host_ +
                          "'") != 0)
                return;
            Mounted_ = true;
        }
        WriteAll(Wide(Path_), contents);
        Ready_ = RunOnHost("chattr +i '" + Host_ + "'") == 0;
    }
    ~THostFolder()
    {
        if (Ready_)
            RunOnHost("chattr -i '" + Host_ + "'");
        if (Mounted_)
            RunOnHost("umount '" + Host_ + "'");
    }
    bool Ready() const { return Ready_; }
    const std::string& Path() const { return Path_; }
    // Fills the file system but for `bytes`.
    bool FillBut(std::size_t bytes) const
    {
        return RunOnHost("chattr -i '" + Host_ + "' && head -c $(( $(df -B1 --output=avail '" + Host_ +
                         "' | tail -1) - " + std::to_string(bytes) + " )) /dev/zero > '" + Host_ +
                         "/fill' ; chattr +i '" + Host_ + "'") == 0;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Wide(Folder_)))
            if (e.path().filename() != L"fill")
                names.push_back(Utf8(e.path().filename().wstring()));
        return names;
    }

private:
    std::string Folder_;
    std::string Path_;
    std::string Host_;
    bool Mounted_ = false;
    bool Ready_ = false;
};

}  // namespace

// A save in place (the folder takes no new file) that runs out of space
// half-way through is reported, and the file holds its old contents again:
// a save reported as failed never lands later. The redo copy, in the user's
// folder, goes with it.
TEST(InPlaceSave, AFailedSaveLeavesTheOldContents)
{
    TempDir dir;
    const TUserFolder user;
    const std::string oldBytes = Bytes('o', 20000);
    const std::string newBytes = Bytes('n', 60000);
    const THostFolder app(dir, oldBytes, 128 * 1024);
    if (!app.Ready())
        GTEST_SKIP() << "the host made no small immutable folder (not Wine, or not root)";
    // A save that fits goes in place: the folder took nothing new.
    WriteFileAtomically(app.Path(), oldBytes.data(), oldBytes.size());
    EXPECT_EQ(app.Names(), std::vector<std::string>{"WallPaper.dat"});
    ASSERT_TRUE(app.FillBut(8192));

    try {
        WriteFileAtomically(app.Path(), {{newBytes.data(), 30000}, {newBytes.data() + 30000, 30000}});
        ADD_FAILURE() << "a save larger than the space left succeeded";
    } catch (const std::system_error& e) {
        EXPECT_TRUE(e.code().value() == ERROR_DISK_FULL || e.code().value() == ERROR_HANDLE_DISK_FULL)
            << e.code().value();
    }
    EXPECT_TRUE(ReadAll(Wide(app.Path())) == oldBytes) << "not the old contents after the failure";
    EXPECT_TRUE(user.RedoCopies().empty());
    EXPECT_EQ(app.Names(), std::vector<std::string>{"WallPaper.dat"});
    EXPECT_EQ(RecoverFile(app.Path()).Outcome, TRecovery::TOutcome::Nothing);
    EXPECT_TRUE(ReadAll(Wide(app.Path())) == oldBytes);
}

// Where the file's folder takes no new file, the kept copy goes to the
// folder given for it.
TEST(KeepCopyOfFile, BesideTheFileOrInTheOtherFolder)
{
    TempDir dir;
    dir.Write("壁紙.dat", "damaged bytes");
    const std::string first = KeepCopyOfFile(dir.File("壁紙.dat"), "damaged", dir.File("other\\"));
    const std::string second = KeepCopyOfFile(dir.File("壁紙.dat"), "damaged", dir.File("other\\"));
    for (const std::string& kept : {first, second}) {
        const std::string name = Utf8(std::filesystem::path(Wide(kept)).filename().wstring());
        EXPECT_EQ(name.rfind("壁紙.dat.damaged-", 0), 0u) << name;
        EXPECT_EQ(ReadAll(Wide(kept)), "damaged bytes");
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(dir.Names().size(), 3u);
    EXPECT_THROW(KeepCopyOfFile(dir.File("無い.dat"), "damaged", dir.File("other\\")), std::system_error);

    const THostFolder app(dir, "closed folder's");
    if (!app.Ready())
        GTEST_SKIP() << "the host made no immutable folder (not Wine, or not root)";
    const std::string kept = KeepCopyOfFile(app.Path(), "damaged", dir.File("other\\"));
    EXPECT_EQ(kept.rfind(dir.File("other\\WallPaper.dat.damaged-"), 0), 0u) << kept;
    EXPECT_EQ(ReadAll(Wide(kept)), "closed folder's");
    EXPECT_EQ(app.Names(), std::vector<std::string>{"WallPaper.dat"});
}

namespace {

// A redo copy as a save in place leaves it when cut short, for the file
// `path` as it is now: birth 0 matches any file's.
std::string RedoCopyFor(const std::string& path, const std::string& oldBytes, const std::string& newBytes,
                        TRedoDirection direction = TRedoDirection::Forward)
{
    const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    TRedoFileId id;
    id.Device = info.dwVolumeSerialNumber;
    id.FileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    TRedoHeader header = MakeRedoHeader(id, oldBytes.size(), newBytes.size());
    header.Direction = static_cast<std::uint32_t>(direction);
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + oldBytes + newBytes;
}

}  // namespace

// What the next start does with a redo copy beside the file or in the
// user's folder: it finishes or undoes a save only while the file is the
// copy's old contents, its new ones or a mix of the two by blocks; any
// other copy is set aside with what it would have written, and the file is
// left as it is. A mix that this program may not write is refused.
TEST(RecoverFile, AppliesACopyOnlyToTheFileInTheStateItWasMadeOver)
{
    const TUserFolder user;
    constexpr std::size_t Size = 3 * 4096;
    const std::string oldBytes = Bytes('o', Size);
    const std::string newBytes = Bytes('n', Size);
    const std::string mix = newBytes.substr(0, 4096) + oldBytes.substr(4096);
    using TOutcome = TRecovery::TOutcome;
    struct Case {
        const char* Name;
        std::string File;  // what the file holds at the start
        std::function<std::string(const std::string& path)> Copy;
        bool InUserFolder;
        TOutcome Outcome;
        std::string After;     // the file afterwards
        const char* SetAside;  // the kept file's name starts so
        std::string Kept;      // and holds
    };
    const auto copy = [&](TRedoDirection direction = TRedoDirection::Forward) {
        return [&, direction](const std::string& path) { return RedoCopyFor(path, oldBytes, newBytes, direction); };
    };
    const Case cases[] = {
        {"cut short", mix, copy(), false, TOutcome::Finished, newBytes, nullptr, ""},
        {"cut short, copy in the user's folder", mix, copy(), true, TOutcome::Finished, newBytes, nullptr, ""},
        {"cut short before the first write", oldBytes, copy(), false, TOutcome::Finished, newBytes, nullptr, ""},
        {"already finished", newBytes, copy(), false, TOutcome::Nothing, newBytes, nullptr, ""},
        {"a failed save to undo", mix, copy(TRedoDirection::Back), false, TOutcome::RolledBack, oldBytes, nullptr,
         ""},
        {"the file changed since", Bytes('x', Size), copy(), false, TOutcome::SetAside, Bytes('x', Size),
         "WallPaper.dat.unapplied-", newBytes},
        {"made for another file",
         mix,
         [&](const std::string& path) {
             std::string bytes = RedoCopyFor(path, oldBytes, newBytes);
             bytes[16] = static_cast<char>(bytes[16] + 1);  // FileId
             return bytes;
         },
         false, TOutcome::SetAside, mix, "WallPaper.dat.unapplied-", newBytes},
        {"made for a file of another birth",
         mix,
         [&](const std::string& path) {
             std::string bytes = RedoCopyFor(path, oldBytes, newBytes);
             bytes[24] = 1;  // BirthNs
             return bytes;
         },
         false, TOutcome::SetAside, mix, "WallPaper.dat.unapplied-", newBytes},
        {"not the size of the file's kind", Bytes('o', 100),
         [&](const std::string& path) { return RedoCopyFor(path, Bytes('o', 100), Bytes('n', 100)); }, false,
         TOutcome::SetAside, Bytes('o', 100), "WallPaper.dat.unapplied-", Bytes('n', 100)},
        {"damaged", mix, [&](const std::string& path) { return copy()(path).substr(0, 5000); }, false,
         TOutcome::SetAside, mix, "WallPaper.dat.damaged-redo-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        dir.Write("WallPaper.dat", c.File);
        const std::string path = dir.File("WallPaper.dat");
        const std::string bytes = c.Copy(path);
        std::string copyPath = path + ".redo";
        if (c.InUserFolder) {
            const TFileStamp stamp = StampOfFile(path);
            MakeFolders(user.RedoFolder());
            copyPath = user.RedoFolder() + "\\" + std::to_string(stamp.Device) + "-" + std::to_string(stamp.FileId) +
                       ".redo";
        }
        WriteAll(Wide(copyPath), bytes);

        const TRecovery recovery = RecoverFile(path, Size);
        EXPECT_EQ(recovery.Outcome, c.Outcome);
        EXPECT_TRUE(dir.Read("WallPaper.dat") == c.After) << "the file is not as expected";
        EXPECT_FALSE(std::filesystem::exists(Wide(copyPath))) << "the copy stayed";
        std::vector<std::string> names = dir.Names();
        names.erase(std::remove(names.begin(), names.end(), "WallPaper.dat"), names.end());
        if (!c.SetAside) {
            EXPECT_TRUE(names.empty()) << names.front();
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(c.SetAside, 0), 0u) << names[0];
        EXPECT_EQ(recovery.SetAsidePath, dir.File(names[0]));
        EXPECT_FALSE(recovery.Reason.empty());
        EXPECT_TRUE(dir.Read(names[0]) == (c.Kept.empty() ? bytes : c.Kept)) << "the kept file is not the copy's";
        EXPECT_EQ(RecoverFile(path, Size).Outcome, TOutcome::Nothing);
    }
}

// A file that this program may not write (marked read-only) is read as it
// is while it is one whole version, and refused while it is a mix; the
// copy stays for a program that may.
TEST(RecoverFile, AMixThatCannotBeWrittenIsRefused)
{
    const std::string oldBytes = Bytes('o', 8192);
    const std::string newBytes = Bytes('n', 8192);
    const std::string mix = newBytes.substr(0, 4096) + oldBytes.substr(4096);
    for (const std::string& file : {oldBytes, mix}) {
        TempDir dir;
        dir.Write("WallPaper.dat", file);
        const std::string path = dir.File("WallPaper.dat");
        WriteAll(Wide(path + ".redo"), RedoCopyFor(path, oldBytes, newBytes));
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
        if (file == oldBytes) {
            EXPECT_EQ(RecoverFile(path).Outcome, TRecovery::TOutcome::Nothing);
        } else {
            try {
                RecoverFile(path);
                ADD_FAILURE() << "a torn file was taken";
            } catch (const TTornFileError& e) {
                EXPECT_EQ(e.Copy(), path + ".redo");
            }
        }
        EXPECT_TRUE(dir.Read("WallPaper.dat") == file);
        EXPECT_TRUE(std::filesystem::exists(Wide(path + ".redo")));
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(RecoverFile(path).Outcome, TRecovery::TOutcome::Finished);
        EXPECT_TRUE(dir.Read("WallPaper.dat") == newBytes);
    }
}

int main(int argc, char** argv)
{
    if (StartedAsChanger())
        return 0;
    return RunTestsOrChild(argc, argv,
                           {{L"set-wallpaper", SetWallpaperRole},
                            {L"report-wallpaper", ReportWallpaperRole},
                            {L"hold-marker", HoldMarkerRole},
                            {L"sleep", SleepRole},
                            {L"report-folder", ReportFolderRole},
                            {L"run-instead", RunInsteadRole},
                            {L"echo-arguments", EchoArgumentsRole}});
}
