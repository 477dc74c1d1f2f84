/*
 * Checks that a named marker is held by one process at a time and is free again once its holder is
 * gone, however it ended. Real processes are forked to compete for it, and they report back
 * through exit statuses and pipes. The fixture points XDG_RUNTIME_DIR at a temporary folder before
 * any fork, so parent and children look for the marker in the same place. The last test removes
 * that variable in its children and checks which fallback folders are accepted.
 */
#include "platform/SingleInstance.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// POSIX leaves this declaration to the program. It passes the test's environment on to the spawned
// sleep.
extern char** environ;

using tokinoe::platform::TSingleInstance;
using tokinoe::test::TempDir;

namespace {

// Each test gets its own runtime folder, so a changer running on this
// machine is neither disturbed nor in the way.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(Runtime.Folder().c_str(), 0700);
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            Old = old;
        setenv("XDG_RUNTIME_DIR", Runtime.Folder().c_str(), 1);
    }
    void TearDown() override
    {
        if (!Old.empty())
            setenv("XDG_RUNTIME_DIR", Old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // Whether a fresh process would get the marker now.
    static bool OtherProcessAcquires(const std::string& name = "EX_Mutex")
    {
        // The attempt needs a process of its own, as the test's process may be the holder. The
        // child leaves through _exit, so it runs none of the fixture's or the test runner's
        // cleanup. It has ended before this returns, so a marker it got is not left held.
        const pid_t pid = ::fork();
        if (pid == 0) {
            TSingleInstance other;
            ::_exit(other.Acquire(name) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A child that takes the marker, says so through a pipe and then runs
    // `then` (which must not return while it should hold the marker).
    template <typename Then>
    static pid_t HolderProcess(Then then)
    {
        int ready[2];
        // Throws because the ASSERT macros work only in functions that return void.
        if (::pipe(ready) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            TSingleInstance holder;
            const char ok = holder.Acquire() ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            // The holder object is still in scope here, so the marker stays held for as long as
            // this runs.
            then();
            ::_exit(0);
        }
        ::close(ready[1]);
        // Stays 0 if the child dies before writing. The parent has closed its own write end, so
        // the read then meets the end of the pipe instead of waiting forever.
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        EXPECT_EQ(ok, 'y');
        // The caller must still wait for this child.
        return pid;
    }

    TempDir Runtime;
    std::string Old;
};

}  // namespace

TEST_F(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheMarker)
{
    {
        // The inner block ends this object's life, which has to release the marker for the last
        // check.
        TSingleInstance first;
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(OtherProcessAcquires());
        // Another name is another marker.
        EXPECT_TRUE(OtherProcessAcquires("OtherMutex"));
    }
    EXPECT_TRUE(OtherProcessAcquires());
}

TEST_F(SingleInstance, MarkerIsReleasedWhenTheHolderIsKilled)
{
    const pid_t holder = HolderProcess([] {
        // A handled signal makes pause return, hence the loop.
        for (;;)
            ::pause();
    });
    TSingleInstance second;
    EXPECT_FALSE(second.Acquire());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The same object tries again after its refusal. The holder was waited for first, as kill
    // returns before the process is gone.
    EXPECT_TRUE(second.Acquire());
}

TEST_F(SingleInstance, ProgramsStartedByTheHolderDoNotKeepTheMarker)
{
    // The holder starts a long-running program and ends; the program goes on.
    pid_t sleeper = 0;
    // The sleeper's number has to travel through a pipe: the holder is a fork, so what it assigns
    // to captured variables never reaches this process.
    int pidPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    const pid_t holder = HolderProcess([&] {
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        pid_t child = 0;
        ::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ);
        (void)!::write(pidPipe[1], &child, sizeof child);
    });
    ::close(pidPipe[1]);
    (void)!::read(pidPipe[0], &sleeper, sizeof sleeper);
    ::close(pidPipe[0]);
    ::waitpid(holder, nullptr, 0);
    // Still 0 if no number arrived, and kill with 0 would signal the test's own process group.
    ASSERT_GT(sleeper, 0);
    // Signal 0 sends nothing and only asks whether the process exists.
    ASSERT_EQ(::kill(sleeper, 0), 0) << "the started program should still run";

    TSingleInstance next;
    EXPECT_TRUE(next.Acquire());
    ::kill(sleeper, SIGKILL);
}

// Without a runtime folder the marker goes into /tmp/tokinoe-<uid>, which
// another local user could have made first. Run for a user of its own, so the
// folder is the test's alone.
TEST_F(SingleInstance, OutsideTheRuntimeFolderOnlyAPrivateFolderOfTheUserIsUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the planted folders belong to other users";
    constexpr uid_t User = 54321;
    const std::string folder = "/tmp/tokinoe-" + std::to_string(User);
    ::chmod(Runtime.Folder().c_str(), 0711);
    // Lies in the runtime folder, just opened with 0711 so that User can pass through it. The
    // link's target is therefore reachable, and a refusal is due to the link.
    const std::string elsewhere = Runtime.File("elsewhere");

    // The mode is set by a separate chmod because the umask would trim what mkdir is given,
    // turning 0777 into 0755 under a umask of 022.
    const auto mkdirOwned = [](const std::string& path, uid_t owner, mode_t mode) {
        ::mkdir(path.c_str(), 0700);
        (void)!::chown(path.c_str(), owner, owner);
        ::chmod(path.c_str(), mode);
    };
    struct Case {
        const char* Name;
        std::function<void()> Plant;
        bool Used;
    };
    const Case cases[] = {
        {"none yet: made", [] {}, true},
        {"the user's private folder", [&] { mkdirOwned(folder, User, 0700); }, true},
        {"another user's folder", [&] { mkdirOwned(folder, 0, 0700); }, false},
        {"the user's folder open to all", [&] { mkdirOwned(folder, User, 0777); }, false},
        {"the user's folder open to the group", [&] { mkdirOwned(folder, User, 0750); }, false},
        {"a link to a private folder of the user",
         [&] {
             // The target has the right owner and mode, so only following the link could make this
             // case pass.
             mkdirOwned(elsewhere, User, 0700);
             (void)!::symlink(elsewhere.c_str(), folder.c_str());
         },
         false},
        {"a file", [&] { std::ofstream(folder) << "x"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes a planted link without its target, which is why elsewhere is cleared separately.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(elsewhere);
        c.Plant();

        int message[2];
        ASSERT_EQ(::pipe(message), 0);
        // Giving up root cannot be undone, so a child does it and the parent can still plant the
        // next case.
        const pid_t pid = ::fork();
        if (pid == 0) {
            unsetenv("XDG_RUNTIME_DIR");
            // The user comes last: without root the groups could no longer be changed. Status 3
            // fails the case whichever outcome it expects.
            if (::setgroups(0, nullptr) != 0 || ::setgid(User) != 0 || ::setuid(User) != 0)
                ::_exit(3);
            TSingleInstance instance;
            try {
                ::_exit(instance.Acquire() ? 0 : 1);
            } catch (const std::system_error& e) {
                (void)!::write(message[1], e.what(), std::strlen(e.what()));
                ::_exit(2);
            }
        }
        ::close(message[1]);
        std::string what;
        char buffer[512];
        // Reads to the end of the pipe, which comes only because the parent has closed its write
        // end.
        for (ssize_t n; (n = ::read(message[0], buffer, sizeof buffer)) > 0;)
            what.append(buffer, static_cast<std::size_t>(n));
        ::close(message[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));

        struct stat st {};
        if (c.Used) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << what;
            // Unlike stat, lstat would show a link as a link. The continue lets the remaining
            // cases run.
            if (::lstat(folder.c_str(), &st) != 0) {
                ADD_FAILURE() << "no folder " << folder;
                continue;
            }
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, User);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(::lstat((folder + "/EX_Mutex").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, User);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 2) << "the planted folder was used";
            EXPECT_NE(what.find(folder), std::string::npos) << what;
            // A refusal must also leave no marker file behind, neither in the planted folder nor
            // where the link leads.
            EXPECT_NE(::lstat((folder + "/EX_Mutex").c_str(), &st), 0);
            EXPECT_NE(::lstat((elsewhere + "/EX_Mutex").c_str(), &st), 0);
        }
    }
    std::filesystem::remove_all(folder);
}
