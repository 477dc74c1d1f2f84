#include "TempDir.h"
#include "core/DataUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#else
#include "EnvironmentOverride.h"
#include "platform/WriterLock.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tokinoe;
using tokinoe::test::TempDir;

namespace {

// The system's own error codes, as the file calls report them.
#ifdef _WIN32
constexpr int AccessDenied = ERROR_ACCESS_DENIED;
constexpr int IsAFolder = ERROR_ACCESS_DENIED;
constexpr int NoSuchFolder = ERROR_PATH_NOT_FOUND;
#else
constexpr int AccessDenied = EACCES;
constexpr int IsAFolder = EISDIR;
constexpr int NoSuchFolder = ENOENT;
#endif

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::size_t EntryOffset(int i)
{
    return 2 + static_cast<std::size_t>(i) * sizeof(TWallEntry);
}

// Random bytes made a schedule whose values all lie in their ranges, so
// that a load finds nothing damaged: gaps, strings and colours stay random.
std::string RandomSchedule(unsigned seed)
{
    std::string bytes = RandomBytes(ScheduleFileSize, seed);
    bytes[0] = static_cast<char>(bytes[0] & 1);
    bytes[1] = static_cast<char>(bytes[1] & 1);
    for (int i = 0; i < EntryCount; ++i) {
        TWallEntry e;
        std::memcpy(&e, bytes.data() + EntryOffset(i), sizeof e);
        e.Active &= 1;
        e.ByFolder &= 1;
        e.Months &= 0x0FFF;
        e.Days &= 0x7FFFFFFF;
        e.Weekdays &= 0x7F;
        e.Hours &= 0xFFFFFF;
        e.Minutes &= 0x0FFF;
        e.Layout %= 12;
        e.ReloadCurrent &= 1;
        e.OverlayA.Transparent &= 1;
        e.OverlayB.Transparent &= 1;
        e.CaptionPos %= 9;
        e.FontStyle &= 15;
        e.Outline &= 1;
        e.CalendarOn &= 1;
        e.CalendarPos %= 9;
        e.CalendarSize %= 3;
        e.CalendarColors %= 4;
        e.EraseOnExit &= 1;
        e.CaptionText.Len %= 81;
        e.FontName.Len %= 31;
        std::memcpy(bytes.data() + EntryOffset(i), &e, sizeof e);
    }
    return bytes;
}

void ExpectResetAfterLoad(const TSchedule& s, const TempDir& dir)
{
    EXPECT_TRUE(SameEntry(s.LastEntry, DefaultEntry()));
    EXPECT_EQ(s.LastDayKey, 0);
    EXPECT_EQ(s.WallpaperFile, dir.Folder() + "OriginalPaper.bmp");
}

}  // namespace

// A program's state starts zeroed and names no file until a factory gives
// it its folders; ForThisProgram finds them from the executable's folder.
TEST(Schedule, DefaultStateIsZeroedAndBoundToNoFile)
{
    const TSchedule s;
    EXPECT_EQ(s.RunMode, 0);
    EXPECT_EQ(s.CpuCheck, 0);
    const TWallEntry zero{};
    for (const TWallEntry& e : s.Entries)
        EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
    EXPECT_EQ(std::memcmp(&s.LastEntry, &zero, sizeof zero), 0);
    EXPECT_EQ(s.LastDayKey, 0);
    EXPECT_EQ(s.WallpaperFile, "");
    EXPECT_EQ(s.DataFile(), "");
    EXPECT_EQ(s.Folder(), "");
    EXPECT_EQ(s.ProgramFolder(), "");
    const TSchedule own = TSchedule::ForThisProgram();
    EXPECT_FALSE(own.ProgramFolder().empty());
    EXPECT_EQ(own.DataFile(), own.Folder() + ScheduleFileName);
}

TEST(LoadSchedule, MissingFileGivesDefaultsAndCreatesNothing)
{
    TempDir dir;
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.RunMode = 1;
    s.Entries[7].Hours = 5;
    s.LastDayKey = 9;
    EXPECT_FALSE(s.LoadSchedule());
    EXPECT_EQ(s.RunMode, 0);
    EXPECT_EQ(s.CpuCheck, 0);
    for (const TWallEntry& e : s.Entries)
        EXPECT_TRUE(SameEntry(e, DefaultEntry()));
    ExpectResetAfterLoad(s, dir);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(LoadSchedule, ExactFileSurvivesLoadAndSaveExceptActive)
{
    TempDir dir;
    const std::string original = RandomSchedule(1);
    dir.Write("WallPaper.dat", original);
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.LastDayKey = 5;
    ASSERT_TRUE(s.LoadSchedule());
    ExpectResetAfterLoad(s, dir);
    EXPECT_EQ(s.RunMode, static_cast<unsigned char>(original[0]));
    EXPECT_EQ(s.CpuCheck, static_cast<unsigned char>(original[1]));
    s.SaveSchedule();
    const std::string saved = dir.Read("WallPaper.dat");
    ASSERT_EQ(saved.size(), ScheduleFileSize);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (i >= 2 && (i - 2) % sizeof(TWallEntry) == 0)
            continue;
        ASSERT_EQ(saved[i], original[i]) << "byte " << i;
    }
    for (int i = 0; i < EntryCount; ++i)
        EXPECT_EQ(saved[EntryOffset(i)], ComputeActive(s.Entries[i]));
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(SaveSchedule, RecomputesActiveFromTheMasks)
{
    TempDir dir;
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.LoadSchedule();
    s.Entries[0].Minutes = 1;       // only Minutes
    s.Entries[1].Active = 1;        // all masks empty
    s.Entries[2].Active = 2;
    s.Entries[2].Months = 0x8000;   // a bit the editor never sets still counts
    s.SaveSchedule();
    const std::string saved = dir.Read("WallPaper.dat");
    ASSERT_EQ(saved.size(), ScheduleFileSize);
    EXPECT_EQ(saved[EntryOffset(0)], 1);
    EXPECT_EQ(saved[EntryOffset(1)], 0);
    EXPECT_EQ(saved[EntryOffset(2)], 1);
    EXPECT_EQ(saved[EntryOffset(3)], 0);
}

// Files shorter or longer than the format: what was delivered replaces the
// start of the state, the rest keeps its value.
TEST(LoadSchedule, ShortAndLongFiles)
{
    struct Case {
        std::size_t Size;
        bool OptionsFromFile[2];
        int EntriesFromFile;     // whole entries replaced
        std::size_t PartialBytes;  // bytes of the next entry replaced
    };
    const Case cases[] = {
        {0, {false, false}, 0, 0},
        {1, {true, false}, 0, 0},
        {2, {true, true}, 0, 0},
        {2 + 1536 + 10, {true, true}, 1, 10},
        {ScheduleFileSize, {true, true}, 100, 0},
        {ScheduleFileSize + 999, {true, true}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        TempDir dir;
        const std::string file = RandomBytes(c.Size, 7);
        dir.Write("WallPaper.dat", file);
        TSchedule s = TSchedule::InFolder(dir.Folder());
        s.RunMode = 0xEE;
        s.CpuCheck = 0xEE;
        for (TWallEntry& e : s.Entries)
            std::memset(&e, 0xEE, sizeof e);
        EXPECT_TRUE(s.LoadSchedule());
        EXPECT_EQ(s.RunMode, c.OptionsFromFile[0] ? static_cast<unsigned char>(file[0]) : 0xEE);
        EXPECT_EQ(s.CpuCheck, c.OptionsFromFile[1] ? static_cast<unsigned char>(file[1]) : 0xEE);
        const auto* state = reinterpret_cast<const unsigned char*>(s.Entries.data());
        const std::size_t fromFile = c.EntriesFromFile * sizeof(TWallEntry) + c.PartialBytes;
        for (std::size_t i = 0; i < sizeof s.Entries; ++i) {
            const unsigned char expected =
                i < fromFile ? static_cast<unsigned char>(file[2 + i]) : 0xEE;
            ASSERT_EQ(state[i], expected) << "entry byte " << i;
        }
        ExpectResetAfterLoad(s, dir);
        s.SaveSchedule();
        EXPECT_EQ(dir.Read("WallPaper.dat").size(), ScheduleFileSize);
    }
}

TEST(LoadSchedule, FirstLoadOfATwoByteFileLeavesZeroEntries)
{
    TempDir dir;
    dir.Write("WallPaper.dat", std::string("\x01\x01", 2));
    TSchedule s = TSchedule::InFolder(dir.Folder());
    EXPECT_TRUE(s.LoadSchedule());
    EXPECT_EQ(s.RunMode, 1);
    EXPECT_EQ(s.CpuCheck, 1);
    const auto* state = reinterpret_cast<const unsigned char*>(s.Entries.data());
    for (std::size_t i = 0; i < sizeof s.Entries; ++i)
        ASSERT_EQ(state[i], 0);
}

TEST(LoadSchedule, ReadOnlyFileStillLoads)
{
    TempDir dir;
    std::string file = RandomSchedule(2);
    file[0] = 1;
    dir.Write("WallPaper.dat", file);
    std::filesystem::permissions(dir.Path("WallPaper.dat"), std::filesystem::perms::owner_read);
    TSchedule s = TSchedule::InFolder(dir.Folder());
    EXPECT_TRUE(s.LoadSchedule());
    EXPECT_EQ(s.RunMode, 1);
    // The save then reports its own error and leaves the file alone.
    try {
        s.SaveSchedule();
        FAIL() << "saving over a read-only data file must fail";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), AccessDenied);
    }
    EXPECT_EQ(dir.Read("WallPaper.dat"), file);
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(LoadSchedule, UnreadableFileRaisesWithTheSystemCode)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Path("WallPaper.dat"));
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.RunMode = 1;
    try {
        s.LoadSchedule();
        FAIL() << "a folder in place of the data file cannot load";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), IsAFolder);
        EXPECT_NE(std::string(e.what()).find("WallPaper.dat"), std::string::npos);
    }
    EXPECT_EQ(s.RunMode, 1);
    EXPECT_TRUE(s.WallpaperFile.empty());
}

#ifndef _WIN32
// (The Windows suite makes a save fail with a file open for reading that
// lets nobody replace it.)
TEST(SaveSchedule, AFailedWriteLeavesThePreviousFileWhole)
{
    TempDir dir;
    const std::string previous = RandomSchedule(3);
    dir.Write("WallPaper.dat", previous);
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.LoadSchedule();
    s.Entries[0].CaptionText.Assign("changed");

    // A file size limit makes the kernel refuse the write part way, even for
    // root, for whom permissions are no obstacle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::error_code code;
    try {
        s.SaveSchedule();
    } catch (const std::system_error& e) {
        code = e.code();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code.value(), EFBIG);
    EXPECT_EQ(dir.Read("WallPaper.dat"), previous);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"WallPaper.dat"});

    // The same save goes through once the disk takes it.
    s.SaveSchedule();
    EXPECT_EQ(dir.Read("WallPaper.dat").size(), ScheduleFileSize);
    EXPECT_EQ(dir.Names().size(), 1u);
}

#endif

TEST(SaveSchedule, MissingFolderRaisesWithTheSystemCode)
{
    TempDir dir;
    TSchedule s = TSchedule::InFolder(dir.Folder() + "gone/");
    s.LoadSchedule();
    try {
        s.SaveSchedule();
        FAIL() << "no folder, no save";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), NoSuchFolder);
    }
}

#ifndef _WIN32
TEST(SaveSchedule, UnwritableFolderStillSavesAWritableFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    TempDir config;  // the user's folder, where the redo copy of the overwrite goes
    tokinoe::test::EnvironmentOverride env;
    env.Set("XDG_CONFIG_HOME", config.Folder());
    dir.Write("WallPaper.dat", "xy");
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.LoadSchedule();
    std::filesystem::permissions(dir.Folder(), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
    s.SaveSchedule();
    EXPECT_EQ(dir.Read("WallPaper.dat").size(), ScheduleFileSize);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"WallPaper.dat"});
}
#endif

// What another program may do to the data file between our load and our
// save, and whether the guarded save then writes. The file is dated an hour
// back first, as a file written earlier would be, so that any later write
// shows in its time however coarse the file system's clock.
TEST(SaveScheduleIfUnchanged, NeverWritesOverAnotherProgramsFile)
{
    const auto backdate = [](const std::filesystem::path& file) {
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    const struct {
        const char* Name;
        bool FileAtLoad;
        std::function<void(const TempDir&)> Outside;
        bool Saves;
    } cases[] = {
        {"nobody touched it", true, [](const TempDir&) {}, true},
        {"replaced by rename", true,
         [](const TempDir& dir) {
             TSchedule other = TSchedule::InFolder(dir.Folder());
             other.LoadSchedule();
             other.RunMode = 7;
             other.SaveSchedule();
         },
         false},
        {"overwritten in place, same length", true,
         [](const TempDir& dir) {
             std::fstream f(dir.Path("WallPaper.dat"), std::ios::in | std::ios::out | std::ios::binary);
             f.put(7);
         },
         false},
        {"only its time changed", true,
         [](const TempDir& dir) {
             std::filesystem::last_write_time(dir.Path("WallPaper.dat"),
                                              std::filesystem::file_time_type::clock::now());
         },
         false},
        {"written where there was none", false,
         [](const TempDir& dir) { dir.Write("WallPaper.dat", std::string(ScheduleFileSize, '\7')); },
         false},
        {"removed: a save takes nobody's edits", true,
         [](const TempDir& dir) { std::filesystem::remove(dir.Path("WallPaper.dat")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        if (c.FileAtLoad) {
            dir.Write("WallPaper.dat", std::string(ScheduleFileSize, '\0'));
            backdate(dir.Path("WallPaper.dat"));
        }
        TSchedule s = TSchedule::InFolder(dir.Folder());
        s.LoadSchedule();
        c.Outside(dir);
        const std::string outside = dir.Read("WallPaper.dat");
        EXPECT_EQ(s.ChangedOnDisk(), !c.Saves);
        s.CpuCheck = 1;
        EXPECT_EQ(s.SaveScheduleIfUnchanged(), c.Saves);
        const std::string after = dir.Read("WallPaper.dat");
        if (c.Saves) {
            ASSERT_EQ(after.size(), ScheduleFileSize);
            EXPECT_EQ(after[1], 1);
        } else {
            EXPECT_EQ(after, outside);
        }
    }
}

// Our own saves and a reload make the file ours again.
TEST(SaveScheduleIfUnchanged, OwnSavesAndAReloadTakeTheFileBack)
{
    TempDir dir;
    TSchedule s = TSchedule::InFolder(dir.Folder());
    s.LoadSchedule();
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {  // creates, then replaces
        s.RunMode = mode;
        EXPECT_TRUE(s.SaveScheduleIfUnchanged());
        EXPECT_FALSE(s.ChangedOnDisk());
    }
    TSchedule other = TSchedule::InFolder(dir.Folder());
    other.LoadSchedule();
    other.CpuCheck = 1;
    other.SaveSchedule();
    ASSERT_TRUE(s.ChangedOnDisk());
    ASSERT_TRUE(s.LoadSchedule());
    EXPECT_FALSE(s.ChangedOnDisk());
    EXPECT_EQ(s.CpuCheck, 1);
    s.RunMode = 3;
    EXPECT_TRUE(s.SaveScheduleIfUnchanged());
    EXPECT_EQ(dir.Read("WallPaper.dat")[0], 3);
}

#ifndef _WIN32
// Another program (a child process here) that imports a schedule while this
// one saves its own only if nobody else wrote since it read: whatever the
// interleaving, the import is never written over, and a save that came
// first knows the file is no longer its own. Both take the writers' lock;
// without it, the look and the replace of the guarded save leave room for
// the import in between, and so does the look at the stamp after it.
// Also when the two writers name the file differently: one through a link
// to it, or through a link to its folder.
TEST(SaveScheduleIfUnchanged, AnImportRacingTheGuardedSaveIsNeverLost)
{
  for (const char* mineThrough : {"data/WallPaper.dat", "app/WallPaper.dat", "folder/WallPaper.dat"}) {
    SCOPED_TRACE(mineThrough);
    TempDir dir;
    std::filesystem::create_directory(dir.Path("data"));
    std::filesystem::create_directory(dir.Path("app"));
    ASSERT_EQ(::symlink("../data/WallPaper.dat", dir.File("app/WallPaper.dat").c_str()), 0);
    ASSERT_EQ(::symlink("data", dir.File("folder").c_str()), 0);
    const std::string real = dir.File("data/WallPaper.dat");
    TSchedule mine = TSchedule::ForDataFile(dir.File(mineThrough));
    mine.LoadSchedule();
    mine.SaveSchedule();
    int lost = 0;
    int missed = 0;
    for (int round = 1; round <= 150; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TSchedule import = TSchedule::ForDataFile(real);
            import.Entries[0].Days = static_cast<std::uint32_t>(round);
            import.SaveSchedule();
            ::_exit(0);
        }
        mine.Entries[0].Days = 0x10000u + static_cast<std::uint32_t>(round);
        const bool saved = mine.SaveScheduleIfUnchanged();
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        TSchedule file = TSchedule::ForDataFile(real);
        file.LoadSchedule();
        if (file.Entries[0].Days != static_cast<std::uint32_t>(round))
            ++lost;
        if (saved && !mine.ChangedOnDisk())
            ++missed;
        ASSERT_TRUE(mine.LoadSchedule());
    }
    EXPECT_EQ(lost, 0) << "imports written over";
    EXPECT_EQ(missed, 0) << "imports taken for our own save";
  }
}

// The lock is the writers' turn: another process waits while one holds
// it, gets it when that one lets go or dies, and gives up with EBUSY after
// its time.
TEST(WriterLock, OneWriterAtATimeAcrossProcesses)
{
    TempDir dir;
    const std::string file = dir.File("WallPaper.dat");
    const auto tryInChild = [&](int timeoutMs) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                platform::TWriterLock lock(file, timeoutMs);
                ::_exit(0);
            } catch (const std::system_error& e) {
                ::_exit(e.code().value() == EBUSY ? 3 : 4);
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        platform::TWriterLock held(file);
        EXPECT_EQ(tryInChild(100), 3);
    }
    EXPECT_EQ(tryInChild(100), 0);

    // A holder killed while it holds the lock does not keep it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        platform::TWriterLock lock(file);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(tryInChild(100), 3);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(tryInChild(1000), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

// A file that is not the size of a schedule, or holds values out of their
// ranges, is read as before but told, naming the file and what is wrong;
// its bytes are kept beside it before the first save replaces it, once.
TEST(LoadSchedule, ADamagedFileIsToldAndKeptBeforeItIsFirstSavedOver)
{
    std::string valid;
    {
        TempDir dir;
        TSchedule s = TSchedule::InFolder(dir.Folder());
        s.LoadSchedule();
        s.Entries[2].Hours = 1;
        s.SaveSchedule();
        valid = dir.Read("WallPaper.dat");
    }
    std::string badLayout = valid;
    badLayout[2 + 2 * 1536 + 278] = static_cast<char>(200);
    struct Case {
        const char* Name;
        std::string File;
        std::vector<std::string> Told;  // Japanese parts of the notice; none: no notice
    };
    const Case cases[] = {
        {"whole and in range", valid, {}},
        {"cut to 1,000 bytes", valid.substr(0, 1000), {"大きさが 1,000 バイトです"}},
        {"random bytes of the right size", RandomBytes(ScheduleFileSize, 3), {"範囲外です", "ほかに"}},
        {"a display mode out of range", badLayout, {"予定 3 の「表示方法」の値 200 が範囲外です"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        dir.Write("WallPaper.dat", c.File);
        TSchedule s = TSchedule::InFolder(dir.Folder());
        ASSERT_TRUE(s.LoadSchedule());
        if (c.Told.empty()) {
            EXPECT_TRUE(s.LoadNotices().empty());
        } else {
            ASSERT_EQ(s.LoadNotices().size(), 1u);
            const std::string& text = s.LoadNotices()[0].Text;
            EXPECT_NE(text.find(dir.File("WallPaper.dat")), std::string::npos) << text;
            for (const std::string& part : c.Told)
                EXPECT_NE(text.find(part), std::string::npos) << text;
            EXPECT_NE(s.LoadNotices()[0].Detail.find("damaged"), std::string::npos);
        }
        s.SaveSchedule();
        s.SaveSchedule();
        std::vector<std::string> kept;
        for (const std::string& name : dir.Names())
            if (name != "WallPaper.dat")
                kept.push_back(name);
        if (c.Told.empty()) {
            EXPECT_TRUE(kept.empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rfind("WallPaper.dat.damaged-", 0), 0u) << kept[0];
        EXPECT_TRUE(dir.Read(kept[0]) == c.File) << "the kept file is not the damaged one";
        EXPECT_EQ(dir.Read("WallPaper.dat").size(), ScheduleFileSize);
    }
}

// A schedule in the program folder that the user may not write is where the
// user's own copy starts, said once, rather than a first start.
TEST(LoadSchedule, TheProgramFoldersScheduleIsTheUsersStartingPoint)
{
    TempDir program;
    TempDir user;
    TSchedule theirs = TSchedule::InFolder(program.Folder());
    theirs.LoadSchedule();
    theirs.Entries[4].Months = 0x0F0;
    theirs.SaveSchedule();

    const std::string userFolder = user.Folder() + "tokinoe/";
    TSchedule s = TSchedule::WithUserFolder(program.Folder(), userFolder);
    EXPECT_TRUE(s.LoadSchedule()) << "taken for a first start";
    EXPECT_EQ(s.Entries[4].Months, 0x0F0);
    ASSERT_EQ(s.LoadNotices().size(), 1u);
    EXPECT_NE(s.LoadNotices()[0].Text.find(userFolder + "WallPaper.dat"), std::string::npos);
    EXPECT_EQ(user.Read("tokinoe/WallPaper.dat"), program.Read("WallPaper.dat"));

    TSchedule again = TSchedule::WithUserFolder(program.Folder(), userFolder);
    EXPECT_TRUE(again.LoadSchedule());
    EXPECT_TRUE(again.LoadNotices().empty());
}

// Saving over a file another program wrote since it was read: our changes
// go onto it field by field, the rest of it stays, and only a field that
// both changed, each its own way, is asked about.
TEST(SaveMerging, KeepsTheOtherProgramsChangesAndAsksOnlyWhereBothChangedAField)
{
    struct TCase {
        const char* Name;
        std::function<void(TSchedule&)> Other;  // the other program's edit, saved
        std::function<void(TSchedule&)> Mine;   // ours, in memory
        TConflictChoice Answer;
        std::vector<TFieldConflict> Asked;
        bool Saved;
        std::function<void(const TSchedule&)> Check;  // the file afterwards
    };
    const auto path = [](const TWallEntry& e) { return e.ImagePath.Bytes(); };
    const TCase cases[] = {
        {"nobody else wrote", [](TSchedule&) {}, [](TSchedule& s) { s.Entries[0].FontSize = 20; },
         TConflictChoice::Cancel, {}, true,
         [](const TSchedule& f) { EXPECT_EQ(f.Entries[0].FontSize, 20); }},
        {"other entries and other fields", [](TSchedule& s) {
             s.Entries[1].Hours = 0xFF;
             s.Entries[0].ImagePath.Assign("b.bmp");  // a folder entry moved on
             s.Entries[0].LastTurn = 7;
         },
         [](TSchedule& s) {
             s.Entries[0].FontSize = 20;
             s.RunMode = 1;
         },
         TConflictChoice::Cancel, {}, true,
         [&](const TSchedule& f) {
             EXPECT_EQ(f.Entries[1].Hours, 0xFFu);
             EXPECT_EQ(path(f.Entries[0]), "b.bmp");
             EXPECT_EQ(f.Entries[0].LastTurn, 7);
             EXPECT_EQ(f.Entries[0].FontSize, 20);
             EXPECT_EQ(f.RunMode, 1);
         }},
        {"ticks of one mask on both sides", [](TSchedule& s) { s.Entries[0].Months |= 0x2; },
         [](TSchedule& s) { s.Entries[0].Months = static_cast<std::uint16_t>((s.Entries[0].Months | 0x4) & ~0x1); },
         TConflictChoice::Cancel, {}, true,
         [](const TSchedule& f) { EXPECT_EQ(f.Entries[0].Months, 0x6); }},
        {"one field both ways: ours", [](TSchedule& s) { s.Entries[3].FontSize = 30; },
         [](TSchedule& s) { s.Entries[3].FontSize = 20; }, TConflictChoice::Ours, {{3, "FontSize"}}, true,
         [](const TSchedule& f) { EXPECT_EQ(f.Entries[3].FontSize, 20); }},
        {"one field both ways: theirs", [](TSchedule& s) {
             s.Entries[3].FontSize = 30;
             s.Entries[4].OverlayA.X = 5;
         },
         [](TSchedule& s) {
             s.Entries[3].FontSize = 20;
             s.Entries[3].FontColor = 0xFF;
             s.Entries[4].OverlayA.X = 6;
         },
         TConflictChoice::Theirs, {{3, "FontSize"}, {4, "OverlayA.X"}}, true,
         [](const TSchedule& f) {
             EXPECT_EQ(f.Entries[3].FontSize, 30);
             EXPECT_EQ(f.Entries[3].FontColor, 0xFFu);
             EXPECT_EQ(f.Entries[4].OverlayA.X, 5);
         }},
        {"one field both ways: cancelled", [](TSchedule& s) { s.CpuCheck = 1; },
         [](TSchedule& s) {
             s.CpuCheck = 0;
             s.Entries[0].FontSize = 20;
         },
         TConflictChoice::Cancel, {{-1, "CpuCheck"}}, false,
         [](const TSchedule& f) {
             EXPECT_EQ(f.CpuCheck, 1);
             EXPECT_EQ(f.Entries[0].FontSize, 9);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        TSchedule first = TSchedule::InFolder(dir.Folder());
        first.Entries[0].Months = 0x1;
        first.Entries[0].FontSize = 9;
        first.Entries[3].FontSize = 9;
        first.CpuCheck = 2;
        first.SaveSchedule();
        TSchedule mine = TSchedule::InFolder(dir.Folder());
        mine.LoadSchedule();
        TSchedule other = TSchedule::InFolder(dir.Folder());
        other.LoadSchedule();
        c.Other(other);
        other.SaveSchedule();
        c.Mine(mine);
        std::vector<std::vector<TFieldConflict>> asked;
        const bool saved = mine.SaveMerging([&](const std::vector<TFieldConflict>& conflicts) {
            asked.push_back(conflicts);
            return c.Answer;
        });
        EXPECT_EQ(saved, c.Saved);
        if (c.Asked.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.Asked);
        }
        TSchedule file = TSchedule::InFolder(dir.Folder());
        file.LoadSchedule();
        c.Check(file);
        if (saved) {
            // What was written is now this state, and the file its own.
            EXPECT_FALSE(mine.ChangedOnDisk());
            EXPECT_EQ(std::memcmp(mine.Entries.data(), file.Entries.data(), sizeof file.Entries), 0);
        }
    }
}
