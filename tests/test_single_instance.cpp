/*
 * Checks with real processes that a named marker admits one holder at a time and comes free when
 * that holder is destroyed or dies. The fixture points XDG_RUNTIME_DIR at a fresh folder, and
 * forked children inherit the setting, so they compete with the test for the same marker. One
 * helper lets a child try once and answers through its exit status; the other waits on a pipe
 * until its child has tried, then leaves it running. The last test drops the variable and looks in
 * /tmp.
 */
#include "platform/SingleInstance.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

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
        // Copied before setenv, which may invalidate the pointer. Unset and empty both leave Old
        // empty, and TearDown then removes the variable.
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
        const pid_t pid = ::fork();
        if (pid == 0) {
            // _exit skips the exit handlers and stdio buffers copied from the parent.
            TSingleInstance other;
            ::_exit(other.Acquire(name) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal counts as refused.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A child that takes the marker, says so through a pipe and then runs
    // `then` (which must not return while it should hold the marker).
    template <typename Then>
    static pid_t HolderProcess(Then then)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Lives in this frame while `then` runs; after that the end of the process frees the
            // marker, since _exit runs no destructor.
            TSingleInstance holder;
            const char ok = holder.Acquire() ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            then();
            ::_exit(0);
        }
        ::close(ready[1]);
        // Blocks until the child has tried. If it dies first, the read meets end of file and ok
        // stays 0.
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        EXPECT_EQ(ok, 'y');
        // The caller must reap this process.
        return pid;
    }

    TempDir Runtime;
    std::string Old;
};

}  // namespace

TEST_F(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheMarker)
{
    {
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
        for (;;)
            ::pause();
    });
    TSingleInstance second;
    EXPECT_FALSE(second.Acquire());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(second.Acquire());
}

TEST_F(SingleInstance, ProgramsStartedByTheHolderDoNotKeepTheMarker)
{
    // The holder starts a long-running program and ends; the program goes on.
    pid_t sleeper = 0;
    // Carries the grandchild's pid, which only the holder learns.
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
    // Stops a pid of 0 from reaching kill, where it means the caller's whole process group.
    ASSERT_GT(sleeper, 0);
    ASSERT_EQ(::kill(sleeper, 0), 0) << "the started program should still run";

    TSingleInstance next;
    EXPECT_TRUE(next.Acquire());
    ::kill(sleeper, SIGKILL);
}

TEST_F(SingleInstance, SharedTempFolderMarkerIsPerUserAndFollowsNoLink)
{
    unsetenv("XDG_RUNTIME_DIR");
    const std::string name = "tokinoe-test-" + std::to_string(::getpid());
    const std::string path = "/tmp/" + name + "-" + std::to_string(::geteuid());
    // Never created, so the link dangles; a file appearing here would mean that Acquire created it
    // through the link.
    const std::string target = Runtime.File("target");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    TSingleInstance linked;
    EXPECT_THROW(linked.Acquire(name), std::system_error);
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0) << "the link was followed";
    ::unlink(path.c_str());

    TSingleInstance plain;
    EXPECT_TRUE(plain.Acquire(name));
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(path.c_str());
}
