// Where the data file lives: the rule, the real system's answers to it for an
// ordinary user, and what a schedule does with the user's own folder.
#include "platform/DataFolder.h"
#include "core/Schedule.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace tokinoe;
using namespace tokinoe::platform;
using tokinoe::test::TempDir;

namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : Name_(name)
    {
        if (const char* old = std::getenv(name))
            Old_ = old;
        // A null value clears the variable, which the code under test may treat differently from
        // an empty one.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (Old_)
            setenv(Name_, Old_->c_str(), 1);
        else
            unsetenv(Name_);
    }

private:
    // Kept as a pointer, not a copy: the name must outlive the object, as the string literals
    // passed in these tests do.
    const char* Name_;
    std::optional<std::string> Old_;
};

// Gives the permission bits without the file type, following links. A path that cannot be examined
// gives 0, so comparing with 0700 also proves that the folder exists.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `body` in a child process with the rights of an ordinary user: as
// root the child becomes nobody (65534), otherwise it keeps the caller's
// own rights, which file modes already bind. The child's output comes back;
// an exit status other than 0 fails the test.
std::string AsOrdinaryUser(const std::function<std::string()>& body)
{
    // The pipe carries the body's text back, as a child's memory is not shared with its parent.
    // For the same reason a failed EXPECT inside the body would not reach the test's result, so
    // bodies return strings for the caller to check.
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Groups go first and the user last: once the user id is given up, the process no longer
        // has the right to change its groups. A failure exits with 3 rather than run the body as
        // root.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        std::string out;
        // An exception must not leave the child, or it would unwind into a second copy of the test
        // run. It becomes text, and _exit then ends the child without running the destructors that
        // would remove the parent's temporary folders.
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        const ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    // Reads until the child's end closes, which works only because the parent has closed its own
    // write end. Reading before waitpid also keeps a long output from blocking the child on a full
    // pipe while the parent waits.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 3 means the rights could not be dropped, 4 that the output was not written in full.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

// A temporary folder an ordinary user may look into.
class OpenTempDir : public TempDir {
public:
    // Others may list and enter the folder but not write to it; without this the child running as
    // nobody might not reach the paths inside.
    OpenTempDir() { ::chmod(Folder().c_str(), 0755); }
};

}  // namespace

TEST(DataFolder, RuleChoosesTheProgramFolderOnlyWhenTheDataCanBeWrittenThere)
{
    const struct {
        const char* Name;
        bool FolderWritable;
        bool FileWritable;
        const char* User;
        const char* Expected;
        bool PerUser;
    } cases[] = {
        {"writable folder (portable, or installed by the user)", true, false, "/home/u/.config/tokinoe/",
         "/opt/t/", false},
        {"writable folder and file", true, true, "/home/u/.config/tokinoe/", "/opt/t/", false},
        {"read-only folder", false, false, "/home/u/.config/tokinoe/", "/home/u/.config/tokinoe/",
         true},
        {"read-only folder holding a writable data file", false, true, "/home/u/.config/tokinoe/",
         "/opt/t/", false},
        {"read-only folder, no user folder known", false, false, "", "/opt/t/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Records the questions in order, so the test can check which ones were asked as well as
        // the choice made.
        std::vector<std::string> asked;
        TDataFolderProbe probe;
        probe.FolderWritable = [&](const std::string& folder) {
            asked.push_back("folder " + folder);
            return c.FolderWritable;
        };
        probe.FileWritable = [&](const std::string& file) {
            asked.push_back("file " + file);
            return c.FileWritable;
        };
        probe.UserFolder = [&] { return std::string(c.User); };
        const TDataFolder chosen = ChooseDataFolder("/opt/t/", "WallPaper.dat", probe);
        EXPECT_EQ(chosen.Folder, c.Expected);
        EXPECT_EQ(chosen.PerUser, c.PerUser);
        EXPECT_EQ(asked.front(), "folder /opt/t/");
        // The file matters only once the folder is refused; for a writable folder the test leaves
        // open whether it is asked about.
        if (!c.FolderWritable) {
            EXPECT_EQ(asked.back(), "file /opt/t/WallPaper.dat");
        }
    }
}

TEST(DataFolder, UserFolderFollowsXdgConfigHomeThenHome)
{
    const struct {
        const char* Xdg;
        const char* Home;
        const char* Expected;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/tokinoe/"},
        {"relative/conf", "/home/u", "/home/u/.config/tokinoe/"},  // only an absolute one counts
        {"", "/home/u", "/home/u/.config/tokinoe/"},
        {nullptr, "/home/u", "/home/u/.config/tokinoe/"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases) {
        // Both guards live for one row and restore the variables before the next, so no row sees
        // the values of another.
        EnvVar xdg("XDG_CONFIG_HOME", c.Xdg);
        EnvVar home("HOME", c.Home);
        EXPECT_EQ(SystemDataFolderProbe().UserFolder(), c.Expected)
            << (c.Xdg ? c.Xdg : "(unset)") << " " << (c.Home ? c.Home : "(unset)");
    }
}

// The system's own answers, asked by an ordinary user of folders as an
// install leaves them.
TEST(DataFolder, SystemAnswersForAnOrdinaryUser)
{
    OpenTempDir root;
    const std::string user = root.Folder() + "home/.config/tokinoe/";
    const struct {
        const char* Name;
        mode_t FolderMode;  // 0: the folder is missing
        mode_t FileMode;    // 0: no data file
        bool Beside;
    } cases[] = {
        {"writable folder", 0777, 0, true},
        {"read-only folder", 0555, 0, false},
        {"read-only folder holding a writable data file", 0555, 0666, true},
        {"read-only folder holding a read-only data file", 0555, 0444, false},
        {"missing folder", 0, 0, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh numbered folder for each case, so the modes set for one cannot affect the next.
        const std::string program = root.Folder() + "program" + std::to_string(++n) + "/";
        if (c.FolderMode) {
            std::filesystem::create_directory(program);
            if (c.FileMode) {
                // The file is made before the folder's mode is set: in a 0555 folder a test run
                // without root could no longer create it.
                root.Write("program" + std::to_string(n) + "/WallPaper.dat", "");
                ::chmod((program + "WallPaper.dat").c_str(), c.FileMode);
            }
            ::chmod(program.c_str(), c.FolderMode);
        }
        // The variable is set inside the child, so the parent's environment stays as it was.
        const std::string chosen = AsOrdinaryUser([&] {
            setenv("XDG_CONFIG_HOME", (root.Folder() + "home/.config").c_str(), 1);
            return ChooseDataFolder(program, "WallPaper.dat").Folder;
        });
        // The user folder is never made in this test; the choice names it all the same.
        EXPECT_EQ(chosen, c.Beside ? program : user);
    }
}

TEST(DataFolder, MakeFoldersMakesEveryMissingFolderPrivateAndNamesTheOneItCannotMake)
{
    TempDir dir;
    MakeFolders(dir.Folder() + "a/b/c/");
    EXPECT_EQ(ModeOf(dir.File("a")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("a/b/c")), 0700u);
    MakeFolders(dir.Folder() + "a/b/c");  // all there: nothing to do

    dir.Write("file", "");
    try {
        MakeFolders(dir.Folder() + "file/tokinoe/");
        ADD_FAILURE() << "a file in the way must stop it";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::not_a_directory);
        // A search from the end limited to position 0 tests for a prefix: the message must begin
        // with the file in the way, not with the longer path that was asked for.
        EXPECT_EQ(std::string(e.what()).rfind(dir.File("file") + ":", 0), 0u) << e.what();
    }
}

TEST(DataFolder, ScheduleInTheUserFolderMakesItOnSaveAndKeepsTheProgramFilesApart)
{
    TempDir dir;
    const std::string program = dir.Folder() + "program/";
    const std::string user = dir.Folder() + "config/tokinoe/";
    TSchedule s = TSchedule::WithUserFolder(program, user);
    EXPECT_EQ(s.ProgramFolder(), program);
    EXPECT_EQ(s.Folder(), user);
    EXPECT_EQ(s.DataFile(), user + "WallPaper.dat");
    // There is no data file yet, so the load reports false, yet it still leaves WallpaperFile
    // pointing into the user folder.
    EXPECT_FALSE(s.LoadSchedule());
    EXPECT_EQ(s.WallpaperFile, user + "OriginalPaper.bmp");
    EXPECT_FALSE(std::filesystem::exists(user));  // a load makes nothing

    s.Entries[0].Hours = 1;
    s.SaveSchedule();
    EXPECT_EQ(std::filesystem::file_size(user + "WallPaper.dat"), ScheduleFileSize);
    EXPECT_EQ(ModeOf(dir.File("config")), 0700u);
    EXPECT_FALSE(std::filesystem::exists(program));

    // A program folder is never made: it is not ours.
    TSchedule beside = TSchedule::InFolder(program);
    // Unlike the user folder, a missing program folder makes the save throw.
    EXPECT_THROW(beside.SaveSchedule(), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(program));
}

// The user's folder cannot be made or written: the save fails naming what
// stands in the way, and nothing anywhere else is written instead.
TEST(DataFolder, UnwritableUserFolderFailsTheSaveAndWritesNothingElse)
{
    OpenTempDir dir;
    const std::string program = dir.Folder() + "program/";
    std::filesystem::create_directory(program);
    dir.Write("program/WallPaper.dat", "the administrator's file");
    ::chmod(program.c_str(), 0555);
    ::chmod((program + "WallPaper.dat").c_str(), 0444);
    // Two ways to fail: under locked, .config refuses a new tokinoe folder; under readonly,
    // tokinoe exists but refuses the data file. Everything is created before the modes are
    // tightened.
    std::filesystem::create_directories(dir.Folder() + "locked/.config");
    std::filesystem::create_directories(dir.Folder() + "readonly/.config/tokinoe");
    ::chmod((dir.Folder() + "locked/.config").c_str(), 0555);
    ::chmod((dir.Folder() + "readonly/.config/tokinoe").c_str(), 0555);

    const struct {
        const char* Home;
        const char* Named;  // what the error names
    } cases[] = {
        {"locked", "locked/.config/tokinoe"},                      // cannot be made
        {"readonly", "readonly/.config/tokinoe/WallPaper.dat"},  // made, but read-only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Home);
        const std::string result = AsOrdinaryUser([&] {
            setenv("XDG_CONFIG_HOME", (dir.Folder() + c.Home + "/.config").c_str(), 1);
            // The program folder and its data file are both read-only here, so the choice falls on
            // the user folder.
            TSchedule s = TSchedule::WithUserFolder(
                program, ChooseDataFolder(program, ScheduleFileName).Folder);
            s.LoadSchedule();
            try {
                s.SaveSchedule();
            } catch (const std::system_error& e) {
                return std::string(e.what());
            }
            // Returned only if the save goes through; it does not begin with the expected path, so
            // the check below then fails.
            return std::string("saved");
        });
        EXPECT_EQ(result.rfind(dir.Folder() + c.Named + ":", 0), 0u) << result;
        EXPECT_EQ(dir.Read("program/WallPaper.dat"), "the administrator's file");
    }
    // Lists the whole tree relative to the temporary folder and compares it as an exact set, so a
    // stray temporary file or a half-made folder fails the test too.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Folder()))
        names.insert(e.path().string().substr(dir.Folder().size()));
    EXPECT_EQ(names, (std::set<std::string>{"program", "program/WallPaper.dat", "locked",
                                             "locked/.config", "readonly", "readonly/.config",
                                             "readonly/.config/tokinoe"}));
}
