#include "platform/FileIo.h"
#include "platform/WriterLock.h"

#include "FaultShim.h"
#include "ProcessIds.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using tokinoe::platform::RecoverFile;
using tokinoe::platform::TFileReplacement;
using tokinoe::platform::TNotDurableError;
using tokinoe::platform::StampOfFile;
using tokinoe::platform::TFileStamp;
using tokinoe::platform::WriteFileAtomically;
using tokinoe::test::TempDir;
namespace fs = std::filesystem;

namespace {

// An unprivileged user and group for the cases root's rights would hide,
// and another user's ids for files that are not ours.
constexpr uid_t Nobody = 65534;
constexpr uid_t Stranger = 12345;

// The two ways to replace a file, which must behave alike: the bytes given
// at once, or made in the memory a TFileReplacement gives.
enum class TWriter { Atomically, Replacement };
TWriter Writer = TWriter::Atomically;

void Save(const std::string& path, const std::string& bytes)
{
    if (Writer == TWriter::Atomically) {
        WriteFileAtomically(path, bytes.data(), bytes.size());
        return;
    }
    TFileReplacement replacement(path, bytes.size());
    std::copy(bytes.begin(), bytes.end(), replacement.Data());
    replacement.Commit();
}

// 0 when the save succeeds, otherwise the error code it reports.
int SaveCode(const std::string& path, const std::string& bytes)
{
    try {
        Save(path, bytes);
        return 0;
    } catch (const std::system_error& e) {
        return e.code().value();
    }
}

// Runs `save` in a child that has dropped root's rights for those of
// uid:gid, and returns what it returned.
template <typename Fn>
int RunAs(uid_t uid, gid_t gid, Fn save)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        ::_exit(save());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    return st;
}

// Every name under `root`, relative to it, folders included.
std::set<std::string> Tree(const std::string& root)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(e.path().lexically_relative(root).string());
    return names;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file is one of the two versions a save may leave, not a mix.
testing::AssertionResult WholeVersion(const std::string& now, const std::string& first, const std::string& second)
{
    if (now == first || now == second)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "torn file";
}

// Writers killed at moments spread over a little more than `whole`, the time
// one save takes here: each child runs `save(i, ready)`, which calls ready()
// just before it starts to write and returns the child's exit status; after
// each kill `check(i)` looks at what is left, and the first failure ends the
// run. Returns how many writers were killed before they finished.
template <class Save, class Check>
int KillWritersMidSave(std::chrono::microseconds whole, const Save& save, const Check& check)
{
    constexpr int Kills = 24;
    int killed = 0;
    for (int i = 0; i < Kills; ++i) {
        int ready[2];
        if (::pipe(ready) != 0) {
            ADD_FAILURE() << "no pipe";
            break;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::_exit(save(i, [&] { (void)!::write(ready[1], "r", 1); }));
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(whole * 5 / 4 * i / Kills);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        killed += WIFSIGNALED(status);
        if (const testing::AssertionResult r = check(i); !r) {
            ADD_FAILURE() << r.message() << " after kill " << i;
            break;
        }
    }
    return killed;
}

// An app folder that takes no new file (Nobody's, 0555) holding Nobody's
// writable WallPaper.dat with `old`, and a configuration folder of Nobody's
// for the redo copies. Saves into it are overwrites in place.
struct TClosedFolder {
    TempDir Dir;
    std::string Path;    // the data file
    std::string Config;  // the user's configuration folder

    explicit TClosedFolder(const std::string& old)
    {
        ::chmod(Dir.Folder().c_str(), 0755);
        fs::create_directory(Dir.File("app"));
        fs::create_directory(Dir.File("config"));
        Path = Dir.File("app/WallPaper.dat");
        Config = Dir.File("config");
        Dir.Write("app/WallPaper.dat", old);
        for (const std::string& p : {Path, Config, Dir.File("app")})
            EXPECT_EQ(::chown(p.c_str(), Nobody, Nobody), 0);
        ::chmod(Dir.File("app").c_str(), 0555);
    }
    // Runs `fn` as Nobody, with the configuration folder as the user's.
    template <typename Fn>
    int As(Fn fn) const
    {
        return RunAs(Nobody, Nobody, [&] {
            ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
            return fn();
        });
    }
    // What a program does at start: 0, or the error RecoverFile reports.
    int Recover() const
    {
        return As([&] {
            try {
                RecoverFile(Path);
                return 0;
            } catch (const std::system_error& e) {
                return e.code().value();
            }
        });
    }
    std::set<std::string> RedoCopies() const
    {
        return fs::exists(Config + "/tokinoe/redo") ? Tree(Config + "/tokinoe/redo") : std::set<std::string>{};
    }
};

}  // namespace

class SaveByEitherWriter : public testing::TestWithParam<TWriter> {
protected:
    void SetUp() override { Writer = GetParam(); }
    void TearDown() override { Writer = TWriter::Atomically; }
};

INSTANTIATE_TEST_SUITE_P(, SaveByEitherWriter, testing::Values(TWriter::Atomically, TWriter::Replacement),
                         [](const auto& instance) {
                             return instance.param == TWriter::Atomically ? "WriteFileAtomically" : "FileReplacement";
                         });

TEST_P(SaveByEitherWriter, SavingThroughALinkChangesTheFileItLeadsTo)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links;  // link, what it holds; "@" = the folder
        std::string Real;                                         // the file the links lead to
        bool RealExists;
    };
    const Case cases[] = {
        {"absolute", {{"link", "@/data/real"}}, "data/real", true},
        {"relative, from the link's folder", {{"link", "data/real"}}, "data/real", true},
        {"chain, each hop from its own folder", {{"link", "sub/hop"}, {"sub/hop", "../data/real"}}, "data/real", true},
        {"dangling, the target made", {{"link", "sub/hop"}, {"sub/hop", "../data/new"}}, "data/new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        fs::create_directory(dir.File("sub"));
        fs::create_directory(dir.File("data"));
        if (c.RealExists)
            dir.Write(c.Real, "old");
        for (auto [link, held] : c.Links) {
            if (held[0] == '@')
                held = dir.File(held.substr(2));
            ASSERT_EQ(::symlink(held.c_str(), dir.File(link).c_str()), 0);
        }
        const std::set<std::string> before = Tree(dir.Folder());

        Save(dir.File("link"), "new contents");

        EXPECT_EQ(dir.Read(c.Real), "new contents");
        for (const auto& [link, held] : c.Links)
            EXPECT_TRUE(S_ISLNK(StatOf(dir.File(link)).st_mode)) << link << " is no longer a link";
        std::set<std::string> expected = before;
        expected.insert(c.Real);
        EXPECT_EQ(Tree(dir.Folder()), expected);
    }
}

TEST_P(SaveByEitherWriter, ALinkLoopIsRefusedAndLeftAlone)
{
    TempDir dir;
    ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
    EXPECT_EQ(SaveCode(dir.File("a"), "x"), ELOOP);
    EXPECT_TRUE(S_ISLNK(StatOf(dir.File("a")).st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(dir.File("b")).st_mode));
    EXPECT_EQ(dir.Names().size(), 2u);
}

TEST_P(SaveByEitherWriter, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    struct Case {
        uid_t Uid;
        gid_t Gid;
        mode_t Mode;
    };
    for (const Case c : {Case{Stranger, Stranger, 0640}, Case{Stranger, Nobody, 0604},
                         Case{Stranger, Stranger, 02660}}) {
        SCOPED_TRACE(c.Mode);
        TempDir dir;
        const std::string path = dir.File("WallPaper.dat");
        dir.Write("WallPaper.dat", "old");
        ASSERT_EQ(::chown(path.c_str(), c.Uid, c.Gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);

        Save(path, "new");

        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, c.Uid);
        EXPECT_EQ(st.st_gid, c.Gid);
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
        EXPECT_EQ(dir.Read("WallPaper.dat"), "new");
    }
}

TEST_P(SaveByEitherWriter, ANewFileGetsTheModeTheUmaskAllows)
{
    TempDir dir;
    const mode_t old = ::umask(027);
    Save(dir.File("WallPaper.dat"), "new");
    ::umask(old);
    const struct stat st = StatOf(dir.File("WallPaper.dat"));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// Saves by an unprivileged user where the folder or the file's owner rules
// out a replacement: a file that user may write is written in place and
// keeps its owner, group and mode; anything else is refused untouched.
TEST_P(SaveByEitherWriter, WhereNoNewFileCanReplaceIt_AWritableFileIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    struct Case {
        const char* Name;
        mode_t FolderMode;  // the folder belongs to Nobody
        bool FileExists;
        uid_t FileUid;
        gid_t FileGid;
        mode_t FileMode;
        std::string Old;
        std::string New;
        int Error;  // 0: saved
        bool UserFolder = true;  // for the redo copy
    };
    const std::string longer(5000, 'n');
    const Case cases[] = {
        {"read-only folder, own file, longer contents", 0555, true, Nobody, Nobody, 0644, "old", longer, 0},
        {"read-only folder, own file, shorter contents", 0555, true, Nobody, Nobody, 0600, longer, "new", 0},
        {"another user's group-writable file", 0755, true, Stranger, Nobody, 0664, "old", "new", 0},
        {"read-only folder, another user's file", 0555, true, Stranger, Stranger, 0644, "old", "new", EACCES},
        {"read-only folder, own file without write permission", 0555, true, Nobody, Nobody, 0444, "old", "new", EACCES},
        {"own file without write permission", 0755, true, Nobody, Nobody, 0444, "old", "new", EACCES},
        {"read-only folder, no file yet", 0555, false, 0, 0, 0, "", "new", EACCES},
        {"read-only folder, own file, no user folder", 0555, true, Nobody, Nobody, 0644, "old", "new", EACCES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        ::chmod(dir.Folder().c_str(), 0755);
        const std::string folder = dir.File("app");
        const std::string path = folder + "/WallPaper.dat";
        fs::create_directory(folder);
        if (c.FileExists) {
            dir.Write("app/WallPaper.dat", c.Old);
            ASSERT_EQ(::chown(path.c_str(), c.FileUid, c.FileGid), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.FileMode), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
        const std::string config = dir.File("config");
        fs::create_directory(config);
        ASSERT_EQ(::chown(config.c_str(), Nobody, Nobody), 0);

        EXPECT_EQ(RunAs(Nobody, Nobody, [&] {
                      if (c.UserFolder) {
                          ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                      } else {
                          ::unsetenv("XDG_CONFIG_HOME");
                          ::unsetenv("HOME");
                      }
                      return SaveCode(path, c.New);
                  }),
                  c.Error);
        // A finished overwrite keeps no redo copy.
        if (fs::exists(config + "/tokinoe/redo")) {
            EXPECT_TRUE(Tree(config + "/tokinoe/redo").empty());
        }

        const std::set<std::string> names = Tree(folder);
        if (!c.FileExists) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        EXPECT_EQ(names, std::set<std::string>{"WallPaper.dat"});
        EXPECT_EQ(ReadAll(path), c.Error == 0 ? c.New : c.Old);
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, c.FileUid);
        EXPECT_EQ(st.st_gid, c.FileGid);
        EXPECT_EQ(st.st_mode & 07777, c.FileMode);
    }
}

// Writers of a large file killed at moments spread over a whole save leave
// the old or the new file whole, and nothing else once the next save ran.
TEST_P(SaveByEitherWriter, KilledWritersLeaveTheWholeFileAndNoTemporaryOne)
{
    TempDir dir;
    const std::string path = dir.File("WallPaper.dat");
    const std::string first(20u << 20, 'A');
    const std::string second(20u << 20, 'B');

    // The kills are spread over about the time one whole save takes here.
    const auto start = std::chrono::steady_clock::now();
    Save(path, first);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    const int killedMidSave = KillWritersMidSave(
        whole,
        [&](int i, const std::function<void()>& ready) {
            ready();
            Save(path, i % 2 ? first : second);
            return 0;
        },
        [&](int) { return WholeVersion(ReadAll(path), first, second); });

    EXPECT_GT(killedMidSave, 0) << "no writer was killed before it finished";

    Save(path, "last");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"WallPaper.dat"});
    EXPECT_EQ(dir.Read("WallPaper.dat"), "last");
}

// A save removes the temporary files earlier writers of the same file left
// when they were killed, and nothing a live writer may still be using.
TEST_P(SaveByEitherWriter, ASaveRemovesOnlyDeadWritersLeftovers)
{
    TempDir dir;
    const pid_t dead = tokinoe::test::DeadPid();

    // A live writer, which also holds the lock of a file named after a pid
    // it does not have, as a writer in another pid namespace would.
    const std::string locked = "WallPaper.dat.tokinoe-tmp-" + std::to_string(dead) + "-lockd1";
    dir.Write(locked, "partial");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        const int fd = ::open(dir.File(locked).c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);

    struct Case {
        std::string Name;
        bool Removed;
    };
    const Case cases[] = {
        {tokinoe::test::TempNameOf("WallPaper.dat", dead), true},
        {tokinoe::test::TempNameOf("WallPaper.dat", live), false},
        {locked, false},
        {tokinoe::test::TempNameOf("OriginalPaper.bmp", dead), false},
        {"WallPaper.dat.bak", false},
        // Another program's temporary file of the same shape is not ours.
        {"WallPaper.dat.tmp-" + std::to_string(dead) + "-a1B2c3", false},
    };
    // Removed by the next save, and by a program's start before any save.
    for (const bool bySave : {true, false}) {
        SCOPED_TRACE(bySave ? "by a save" : "at start");
        for (const Case& k : cases)
            if (k.Name != locked)
                dir.Write(k.Name, "partial");
        dir.Write("WallPaper.dat", "old");

        if (bySave)
            Save(dir.File("WallPaper.dat"), "new");
        else
            RecoverFile(dir.File("WallPaper.dat"));

        const std::vector<std::string> names = dir.Names();
        for (const Case& k : cases) {
            const bool present = std::find(names.begin(), names.end(), k.Name) != names.end();
            EXPECT_NE(present, k.Removed) << k.Name;
        }
        EXPECT_EQ(names.size(), 1 + std::count_if(std::begin(cases), std::end(cases),
                                                  [](const Case& k) { return !k.Removed; }));
        EXPECT_EQ(dir.Read("WallPaper.dat"), bySave ? "new" : "old");
    }
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// A flush of the folder that fails after the rename is reported: the new
// file is in place, but a power cut might still undo the save.
TEST_P(SaveByEitherWriter, AFailedFlushOfTheFolderAfterTheRenameIsReported)
{
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    TempDir dir;
    dir.Write("WallPaper.dat", "old");
    ::setenv("TOKINOE_FAULT_FSYNC_DIR", "EIO", 1);
    int error = 0;
    bool notDurable = false;
    try {
        Save(dir.File("WallPaper.dat"), "new");
    } catch (const TNotDurableError& e) {
        notDurable = true;
        error = e.code().value();
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    ::unsetenv("TOKINOE_FAULT_FSYNC_DIR");
    EXPECT_TRUE(notDurable);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(dir.Read("WallPaper.dat"), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"WallPaper.dat"});
}

// An overwrite in place whose write fails at any step (here: the Nth of
// the 4 KB writes a slow disk takes) is reported, and the next start
// finishes it from the redo copy: the file is then wholly new, never a mix.
// The stamp a save returns is that of the file it wrote, by rename or in
// place: the one a look at the name finds as long as nobody else wrote.
TEST(WriteFileAtomically, ReturnsTheStampOfTheFileItWrote)
{
    TempDir dir;
    const std::string path = dir.File("WallPaper.dat");
    for (const std::string contents : {"first", "second, longer"}) {
        const TFileStamp written = WriteFileAtomically(path, contents.data(), contents.size());
        EXPECT_TRUE(written.IsFile);
        EXPECT_EQ(written, StampOfFile(path));
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the closed folder belongs to another user";
    const TClosedFolder closed("old");
    const TFileStamp before = StampOfFile(closed.Path);
    EXPECT_EQ(closed.As([&] {
                  const std::string contents = "new contents";
                  const TFileStamp written = WriteFileAtomically(closed.Path, contents.data(), contents.size());
                  return written == StampOfFile(closed.Path) && written.FileId == before.FileId ? 0 : 1;
              }),
              0);
}

// An overwrite in place whose write fails at any step (here: the Nth of the
// 4 KB writes a slow disk takes) is reported, and the file is as it was: a
// save reported as failed never lands later. Where putting the old contents
// back fails too (every later write fails), the next start puts them back.
TEST(InPlaceSave, AFailedSaveLeavesTheOldContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    std::string oldBytes(153602, 'o');
    std::string newBytes(153602, 'n');
    oldBytes[0] = 'O';
    newBytes.back() = 'N';
    constexpr int Writes = (153602 + 4095) / 4096;
    for (const bool backFails : {false, true}) {
        for (int n = 1; n <= Writes; n += backFails ? 9 : 1) {
            SCOPED_TRACE(std::string(backFails ? "every write from " : "failing write ") + std::to_string(n));
            const TClosedFolder app(oldBytes);
            const int error = app.As([&] {
                ::setenv("TOKINOE_FAULT_FILE", "WallPaper.dat", 1);
                ::setenv("TOKINOE_FAULT_WRITE_CHUNK", "4096", 1);
                ::setenv(backFails ? "TOKINOE_FAULT_WRITE_EIO_FROM" : "TOKINOE_FAULT_WRITE_EIO",
                         std::to_string(n).c_str(), 1);
                return SaveCode(app.Path, newBytes);
            });
            EXPECT_EQ(error, EIO);
            if (!backFails) {
                EXPECT_TRUE(ReadAll(app.Path) == oldBytes) << "not the old contents after the failure";
                EXPECT_TRUE(app.RedoCopies().empty());
            } else {
                EXPECT_EQ(app.RedoCopies().size(), 1u);
            }
            EXPECT_EQ(app.Recover(), 0);
            EXPECT_TRUE(ReadAll(app.Path) == oldBytes) << "not the old contents after the start";
            EXPECT_TRUE(app.RedoCopies().empty());
            EXPECT_EQ(Tree(app.Dir.File("app")), std::set<std::string>{"WallPaper.dat"});
        }
    }
}

// Writers killed at moments spread over whole overwrites in place: after the
// next start the file is wholly the old or the new contents.
TEST(InPlaceSave, KilledWritersLeaveAWholeFileAfterTheNextStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    const std::string first(8u << 20, 'A');
    const std::string second(8u << 20, 'B');
    const TClosedFolder app(first);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(app.As([&] { return SaveCode(app.Path, first); }), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    const int killedMidSave = KillWritersMidSave(
        whole,
        [&](int i, const std::function<void()>& ready) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 255;
            ::setenv("XDG_CONFIG_HOME", app.Config.c_str(), 1);
            ready();
            return SaveCode(app.Path, i % 2 ? first : second);
        },
        [&](int) -> testing::AssertionResult {
            if (const int error = app.Recover(); error != 0)
                return testing::AssertionFailure() << "the start failed with error " << error;
            return WholeVersion(ReadAll(app.Path), first, second);
        });
    EXPECT_GT(killedMidSave, 0) << "no writer was killed before it finished";
    EXPECT_TRUE(app.RedoCopies().empty());
}

// A writer killed while it wrote its redo copy left the copy under its
// temporary name, before the overwrite began: the next start removes it.
TEST(InPlaceSave, TheStartRemovesARedoCopyThatWasNeverNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    const std::string oldBytes(10000, 'o');
    const TClosedFolder app(oldBytes);
    ASSERT_EQ(app.As([&] {
                  ::setenv("TOKINOE_FAULT_FILE", "WallPaper.dat", 1);
                  ::setenv("TOKINOE_FAULT_WRITE_EIO_FROM", "1", 1);
                  return SaveCode(app.Path, std::string(10000, 'n'));
              }),
              EIO);
    const std::set<std::string> copies = app.RedoCopies();
    ASSERT_EQ(copies.size(), 1u);
    // The copy as it stood before it was given its name.
    const std::string copy = app.Config + "/tokinoe/redo/" + *copies.begin();
    ASSERT_EQ(::rename(copy.c_str(), tokinoe::test::TempNameOf(copy, tokinoe::test::DeadPid()).c_str()), 0);

    EXPECT_EQ(app.Recover(), 0);
    EXPECT_EQ(ReadAll(app.Path), oldBytes);
    EXPECT_TRUE(app.RedoCopies().empty()) << testing::PrintToString(app.RedoCopies());
}

// The start leaves alone a redo copy whose writer is still at work (it holds
// the copy's lock), and a copy that is no longer for that file (the file was
// replaced by a rename since) is dropped, never written over the new file.
TEST(InPlaceSave, TheStartFinishesOnlyDeadWritersCopiesOfTheSameFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    const std::string oldBytes(10000, 'o');
    const std::string newBytes(10000, 'n');
    const TClosedFolder app(oldBytes);
    // A copy left by a writer whose every write failed.
    ASSERT_EQ(app.As([&] {
                  ::setenv("TOKINOE_FAULT_FILE", "WallPaper.dat", 1);
                  ::setenv("TOKINOE_FAULT_WRITE_EIO_FROM", "1", 1);
                  return SaveCode(app.Path, newBytes);
              }),
              EIO);
    const std::set<std::string> copies = app.RedoCopies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = app.Config + "/tokinoe/redo/" + *copies.begin();

    // Its lock held, as its writer would.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(copy.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    EXPECT_EQ(app.Recover(), 0);
    EXPECT_EQ(ReadAll(app.Path), oldBytes);
    EXPECT_EQ(app.RedoCopies(), copies);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The file replaced by a rename (the folder opened meanwhile): the copy
    // is stale and goes with that save.
    ::chmod(app.Dir.File("app").c_str(), 0755);
    ASSERT_EQ(app.As([&] { return SaveCode(app.Path, "renamed"); }), 0);
    EXPECT_TRUE(app.RedoCopies().empty());
    EXPECT_EQ(app.Recover(), 0);
    EXPECT_EQ(ReadAll(app.Path), "renamed");
}

TEST(FileReplacement, StartsZeroedAndLeavesNothingUntilCommitted)
{
    TempDir dir;
    dir.Write("out.bmp", "previous");
    {
        TFileReplacement replacement(dir.File("out.bmp"), 4096);
        ASSERT_EQ(replacement.Size(), 4096u);
        EXPECT_TRUE(std::all_of(replacement.Data(), replacement.Data() + 4096, [](auto b) { return b == 0; }));
        replacement.Data()[0] = 'x';
        EXPECT_EQ(dir.Read("out.bmp"), "previous");
    }
    EXPECT_EQ(dir.Read("out.bmp"), "previous");
    EXPECT_EQ(Tree(dir.Folder()), std::set<std::string>{"out.bmp"});
}

// The space is taken before the memory is handed out: on a full file system
// the replacement fails with an error instead of faulting as it is written.
TEST(FileReplacement, AFullFileSystemIsAnErrorAndTheOldFileStays)
{
    TempDir dir;
    const std::string mount = dir.File("small");
    fs::create_directory(mount);
    if (::geteuid() != 0 ||
        std::system(("mount -t tmpfs -o size=64k tmpfs '" + mount + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string path = mount + "/out.bmp";
    WriteFileAtomically(path, "previous", 8);
    int error = 0;
    try {
        TFileReplacement replacement(path, 1 << 20, tokinoe::platform::TDurability::Atomic);
        std::fill(replacement.Data(), replacement.Data() + (1 << 20), 0xAB);
        replacement.Commit();
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadAll(path), "previous");
    EXPECT_EQ(Tree(mount), std::set<std::string>{"out.bmp"});
    std::system(("umount '" + mount + "'").c_str());
}

namespace {

using tokinoe::platform::TNotRegularFileError;
using tokinoe::platform::TRecovery;
using tokinoe::platform::TTornFileError;
using tokinoe::platform::TWriterLock;

constexpr std::uint64_t ScheduleSize = 153602;

// Users of a shared folder: two who may write the file, one who may only
// read it.
constexpr uid_t UserA = 23001;
constexpr uid_t UserB = 23002;
constexpr uid_t Reader = 23003;
constexpr gid_t Writers = 23000;

// What RecoverFile reports, as a child's exit status.
enum TRecovered { Nothing = 0, Finished = 1, RolledBack = 2, SetAside = 3, Torn = 10, Failed = 11 };

// A user with a configuration folder of their own, running `fn` with it.
struct TUser {
    uid_t Uid;
    gid_t Gid;
    std::string Config;
    template <typename Fn>
    int Run(Fn fn) const
    {
        return RunAs(Uid, Gid, [&] {
            ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
            return fn();
        });
    }
    int Recover(const std::string& path, std::uint64_t kindSize = 0) const
    {
        return Run([&] {
            try {
                return static_cast<int>(RecoverFile(path, kindSize).Outcome);
            } catch (const TTornFileError&) {
                return static_cast<int>(Torn);
            } catch (const std::system_error&) {
                return static_cast<int>(Failed);
            }
        });
    }
    // An overwrite in place killed at its `write`th 4 KB write.
    void SaveKilledAt(const std::string& path, const std::string& bytes, int write) const
    {
        const int status = Run([&] {
            ::setenv("TOKINOE_FAULT_FILE", fs::path(path).filename().c_str(), 1);
            ::setenv("TOKINOE_FAULT_WRITE_CHUNK", "4096", 1);
            ::setenv("TOKINOE_FAULT_WRITE_KILL", std::to_string(write).c_str(), 1);
            return SaveCode(path, bytes);
        });
        EXPECT_EQ(status, -1) << "the writer was not killed";
    }
};

// A folder every user may add files to, holding a data file that belongs
// to another user and that the writers' group may write: each writer writes
// it in place, and its redo copies go beside it.
struct TSharedFolder {
    TempDir Dir;
    std::string Path;

    TSharedFolder()
    {
        ::chmod(Dir.Folder().c_str(), 0755);
        fs::create_directory(Dir.File("shared"));
        ::chmod(Dir.File("shared").c_str(), 0777);
        Path = Dir.File("shared/WallPaper.dat");
        Dir.Write("shared/WallPaper.dat", std::string(153602, 'o'));
        EXPECT_EQ(::chown(Path.c_str(), Stranger, Writers), 0);
        ::chmod(Path.c_str(), 0664);
    }
};

TUser MakeUser(TempDir& dir, const std::string& name, uid_t uid, gid_t gid)
{
    const std::string config = dir.File(name);
    fs::create_directory(config);
    EXPECT_EQ(::chown(config.c_str(), uid, gid), 0);
    ::chmod(config.c_str(), 0700);
    return {uid, gid, config};
}

std::string Bytes(char c, std::size_t n = ScheduleSize)
{
    return std::string(n, c);
}

bool IsMix(const std::string& file, const std::string& a, const std::string& b)
{
    return file != a && file != b && file.size() == a.size();
}

}  // namespace

// Two names of one file, through a link to the file or to its folder, take
// one lock: a writer through one waits for a writer through the other.
TEST(WriterLock, TwoNamesOfOneFileTakeOneLock)
{
    TempDir dir;
    fs::create_directory(dir.File("data"));
    fs::create_directory(dir.File("app"));
    dir.Write("data/WallPaper.dat", "x");
    ASSERT_EQ(::symlink(dir.File("data/WallPaper.dat").c_str(), dir.File("app/WallPaper.dat").c_str()), 0);
    ASSERT_EQ(::symlink("data", dir.File("folder").c_str()), 0);
    for (const std::string& other : {dir.File("app/WallPaper.dat"), dir.File("folder/WallPaper.dat")}) {
        SCOPED_TRACE(other);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            const TWriterLock lock(other);
            (void)!::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        int error = 0;
        try {
            const TWriterLock lock(dir.File("data/WallPaper.dat"), 200);
        } catch (const std::system_error& e) {
            error = e.code().value();
        }
        EXPECT_EQ(error, EBUSY) << "the real path was not held back";
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// Where the file system keeps no locks, the lock holds nothing and says so
// once; reading and saving go on.
TEST(WriterLock, AFileSystemWithoutLocksIsToldOnceAndWrittenAllTheSame)
{
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    TempDir dir;
    const std::string path = dir.File("WallPaper.dat");
    ::setenv("TOKINOE_FAULT_FLOCK", "ENOLCK", 1);
    testing::internal::CaptureStderr();
    bool locked = true;
    try {
        for (int i = 0; i < 2; ++i) {
            const TWriterLock lock(path);
            WriteFileAtomically(path, "saved", 5);
        }
    } catch (const std::system_error&) {
        locked = false;
    }
    const std::string told = testing::internal::GetCapturedStderr();
    ::unsetenv("TOKINOE_FAULT_FLOCK");
    EXPECT_TRUE(locked);
    EXPECT_EQ(dir.Read("WallPaper.dat"), "saved");
    std::size_t lines = 0;
    for (std::size_t at = told.find("refuses locks"); at != std::string::npos; at = told.find("refuses locks", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << told;
}

// A device, a FIFO or a socket, given directly or through a link, is never
// replaced by a regular file: the save is refused and the node stays. The
// device is the test's own, made in its folder.
TEST_P(SaveByEitherWriter, ANodeThatIsNotARegularFileIsRefusedAndLeftAlone)
{
    TempDir dir;
    std::vector<std::pair<std::string, mode_t>> nodes;
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(dir.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        nodes.push_back({"null", S_IFCHR});
    }
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
    nodes.push_back({"fifo", S_IFIFO});
    {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string name = dir.File("socket");
        ASSERT_LT(name.size(), sizeof address.sun_path);
        std::copy(name.begin(), name.end(), address.sun_path);
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(s);
        nodes.push_back({"socket", S_IFSOCK});
    }
    for (const auto& [name, type] : nodes) {
        ASSERT_EQ(::symlink(name.c_str(), dir.File(name + ".link").c_str()), 0);
        for (const std::string& given : {name, name + ".link"}) {
            SCOPED_TRACE(given);
            bool refused = false;
            try {
                Save(dir.File(given), "contents");
            } catch (const TNotRegularFileError& e) {
                refused = true;
                EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
            }
            EXPECT_TRUE(refused);
            EXPECT_EQ(StatOf(dir.File(name)).st_mode & S_IFMT, type);
        }
    }
    std::set<std::string> expected;
    for (const auto& node : nodes) {
        expected.insert(node.first);
        expected.insert(node.first + ".link");
    }
    EXPECT_EQ(Tree(dir.Folder()), expected);
    // Read as a schedule, a FIFO is refused at once rather than waited on.
    EXPECT_THROW(tokinoe::platform::ReadFilePrefix(dir.File("fifo"), 10), TNotRegularFileError);
}

// A killed overwrite in a shared folder leaves its copy beside the file,
// where the other writer of the file finds it: that writer's start finishes
// the save before reading, its own save then lands, and the first writer's
// next start brings nothing back.
TEST(InPlaceSave, AnotherWriterFinishesAKilledSaveAndKeepsItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    TSharedFolder shared;
    TempDir& dir = shared.Dir;
    const std::string& path = shared.Path;
    const TUser a = MakeUser(dir, "a", UserA, Writers);
    const TUser b = MakeUser(dir, "b", UserB, Writers);

    a.SaveKilledAt(path, Bytes('a'), 10);
    ASSERT_TRUE(IsMix(ReadAll(path), Bytes('o'), Bytes('a')));
    ASSERT_TRUE(fs::exists(path + ".redo"));

    EXPECT_EQ(b.Recover(path, ScheduleSize), Finished);
    EXPECT_TRUE(ReadAll(path) == Bytes('a'));
    EXPECT_EQ(b.Run([&] { return SaveCode(path, Bytes('b')); }), 0);
    EXPECT_EQ(a.Recover(path, ScheduleSize), Nothing);
    EXPECT_TRUE(ReadAll(path) == Bytes('b'));
    EXPECT_EQ(Tree(dir.File("shared")), std::set<std::string>{"WallPaper.dat"});
}

// A copy that no longer fits its file is set aside, never applied: the file
// was written over since (another user's save in place, which could not see
// a copy in the first user's folder; a backup copied over it), or the copy
// is not the size of the file's kind. What it would have written is kept
// beside it.
TEST(InPlaceSave, ACopyThatNoLongerFitsIsSetAside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    struct Case {
        const char* Name;
        std::string Saved;  // what the killed save wrote
        int KilledAt;
        bool WrittenOver;   // the file written in place by another since
    };
    const Case cases[] = {
        {"another user's save over the torn file", Bytes('a'), 10, true},
        {"a copy not the size of a schedule", "twelve bytes", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        ::chmod(dir.Folder().c_str(), 0755);
        fs::create_directory(dir.File("app"));
        const std::string path = dir.File("app/WallPaper.dat");
        dir.Write("app/WallPaper.dat", Bytes('o'));
        ASSERT_EQ(::chown(path.c_str(), Stranger, Writers), 0);
        ::chmod(path.c_str(), 0664);
        // The folder takes no new file: the copy goes to the user's folder.
        ::chmod(dir.File("app").c_str(), 0555);
        const TUser a = MakeUser(dir, "a", UserA, Writers);

        a.SaveKilledAt(path, c.Saved, c.KilledAt);
        if (c.WrittenOver) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes('b');
        }
        const std::string before = ReadAll(path);

        EXPECT_EQ(a.Recover(path, ScheduleSize), SetAside);
        EXPECT_TRUE(ReadAll(path) == before) << "the copy was applied";
        const std::set<std::string> kept = Tree(a.Config + "/tokinoe/redo");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.begin()->rfind("WallPaper.dat.unapplied-", 0), 0u) << *kept.begin();
        EXPECT_TRUE(ReadAll(a.Config + "/tokinoe/redo/" + *kept.begin()) == c.Saved);
        EXPECT_EQ(a.Recover(path, ScheduleSize), Nothing);
    }
}

// A reader that may not write the file finds it torn by a killed save: it
// says so rather than reading a mix of two versions.
TEST(InPlaceSave, AReaderThatCannotFinishATornFileRefusesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    TSharedFolder shared;
    TempDir& dir = shared.Dir;
    const std::string& path = shared.Path;
    const TUser a = MakeUser(dir, "a", UserA, Writers);
    const TUser reader = MakeUser(dir, "reader", Reader, Reader);

    a.SaveKilledAt(path, Bytes('a'), 10);
    EXPECT_EQ(reader.Recover(path, ScheduleSize), Torn);
    EXPECT_TRUE(fs::exists(path + ".redo"));
    EXPECT_EQ(a.Recover(path, ScheduleSize), Finished);
    EXPECT_EQ(reader.Recover(path, ScheduleSize), Nothing);
    EXPECT_TRUE(ReadAll(path) == Bytes('a'));
}

// The file deleted and a backup of it restored with cp after a killed save:
// where the new file gets the old one's number, the copy made for the old
// one still never lands on it, even with the very contents it was made over.
TEST(InPlaceSave, ARestoredBackupUnderTheSameNumberKeepsItsContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixtures belong to other users";
    ASSERT_TRUE(tokinoe::test::FaultShimLoaded());
    int reused = 0;
    for (int attempt = 0; attempt < 20 && reused == 0; ++attempt) {
        TempDir dir;
        ::chmod(dir.Folder().c_str(), 0755);
        fs::create_directory(dir.File("app"));
        const std::string path = dir.File("app/WallPaper.dat");
        dir.Write("app/WallPaper.dat", Bytes('o'));
        dir.Write("backup.dat", Bytes('o'));
        ASSERT_EQ(::chown(path.c_str(), Stranger, Writers), 0);
        ::chmod(path.c_str(), 0664);
        ::chmod(dir.File("app").c_str(), 0555);
        const TUser a = MakeUser(dir, "a", UserA, Writers);
        const ino_t before = StatOf(path).st_ino;

        a.SaveKilledAt(path, Bytes('a'), 10);
        fs::remove(path);
        fs::copy_file(dir.File("backup.dat"), path);
        ASSERT_EQ(::chown(path.c_str(), Stranger, Writers), 0);
        ::chmod(path.c_str(), 0664);
        if (StatOf(path).st_ino != before)
            continue;
        ++reused;
        struct statx sx {};
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
            GTEST_SKIP() << "this file system keeps no birth times, which tell the two files apart";
        EXPECT_EQ(a.Recover(path, ScheduleSize), SetAside);
        EXPECT_TRUE(ReadAll(path) == Bytes('o')) << "the restored file was written over";
    }
    if (reused == 0)
        GTEST_SKIP() << "the file system gave the restored file a new number every time";
}
