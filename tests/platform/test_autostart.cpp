/*
 * Checks how the program is registered to start at log-on: the quoting of its path, the desktop
 * entry written under the XDG configuration folder, and the command chosen for it. Tests that
 * register an entry first construct a ConfigHome, which points XDG_CONFIG_HOME into a temporary
 * folder until it is destroyed, so RegisterAutostart writes there and the same object reads the
 * result back. The link test builds a small install tree in a plain TempDir instead. The tests
 * that need root or gio skip themselves where these are missing.
 */
#include "platform/Autostart.h"
#include "platform/ExecutableFolder.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace tokinoe::platform;
using tokinoe::test::TempDir;

namespace {

// Points the XDG configuration folder at a temporary one for one test.
class ConfigHome : public TempDir {
public:
    ConfigHome()
    {
        // Copied before setenv, which may invalidate the pointer getenv returned. An unset
        // variable leaves Old_ empty, so the destructor can tell it from one set to an empty
        // string.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            Old_ = old;
        // Only the variable is set; the config folder itself is not made, so each test starts
        // without one.
        setenv("XDG_CONFIG_HOME", (Folder() + "config").c_str(), 1);
    }
    ~ConfigHome()
    {
        if (Old_)
            setenv("XDG_CONFIG_HOME", Old_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> Old_;
};

}  // namespace

TEST(DesktopEntry, ExecArgumentSurvivesQuotingAndStringEscapes)
{
    // Two layers apply in turn. Quoting puts a backslash before a double quote, backtick, dollar
    // sign or backslash, then the string escape doubles each backslash: a dollar sign ends up
    // behind two, and one backslash becomes four. A newline or tab is touched by the second layer
    // only, giving a single backslash and a letter.
    const struct {
        const char* Path;
        const char* Written;
    } cases[] = {
        {"/usr/bin/Tokinoe", R"("/usr/bin/Tokinoe")"},
        {"/opt/my apps/Tokinoe", R"("/opt/my apps/Tokinoe")"},
        {R"(/opt/say "hi"/Tokinoe)", R"("/opt/say \\"hi\\"/Tokinoe")"},
        {"/opt/it's/Tokinoe", R"("/opt/it's/Tokinoe")"},
        {R"(/opt/back\slash/Tokinoe)", R"("/opt/back\\\\slash/Tokinoe")"},
        {"/opt/100%/Tokinoe %f", R"("/opt/100%%/Tokinoe %%f")"},
        {"/opt/line\nbreak\ttab/Tokinoe", R"("/opt/line\nbreak\ttab/Tokinoe")"},
        {"/opt/$HOME/Tokinoe", R"("/opt/\\$HOME/Tokinoe")"},
        {"/opt/`id`/Tokinoe", R"("/opt/\\`id\\`/Tokinoe")"},
        {"/home/ユーザー/ときのえ/Tokinoe", R"("/home/ユーザー/ときのえ/Tokinoe")"},
        {"/opt/a;b|c&d>e<f/Tokinoe", R"("/opt/a;b|c&d>e<f/Tokinoe")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.Path), c.Written) << c.Path;
    // GLib looks for the first word before it undoes '%%': env comes first.
    EXPECT_NE(AutostartEntryText("x", "/opt/100%/Tokinoe").find("\nExec=env \"/opt/100%%/Tokinoe\"\n"),
              std::string::npos);
}

TEST(Autostart, WritesTheEntryIntoAFolderItCreates)
{
    ConfigHome home;
    ASSERT_TRUE(CanAutostart());
    EXPECT_EQ(AutostartEntryPath("ときのえ"), home.Folder() + "config/autostart/Tokinoe.desktop");

    const TResult result = RegisterAutostart("ときのえ", "/opt/my apps/Tokinoe");
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(home.Read("config/autostart/Tokinoe.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=ときのえ\n"
              "Exec=\"/opt/my apps/Tokinoe\"\n"
              "X-GNOME-Autostart-enabled=true\n");

    // Registering again replaces the entry and leaves no temporary file.
    ASSERT_TRUE(RegisterAutostart("ときのえ", "/usr/bin/Tokinoe"));
    EXPECT_NE(home.Read("config/autostart/Tokinoe.desktop").find("Exec=\"/usr/bin/Tokinoe\"\n"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::directory_entry(home.Folder() + "config/autostart").exists(), true);
    // A leftover temporary file beside the entry would make this count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Folder() + "config/autostart"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Autostart, FailsWithAMessageWhenTheFolderCannotBeMade)
{
    ConfigHome home;
    // A regular file named config blocks the creation of config/autostart below it.
    home.Write("config", "a file where the folder should be");
    const TResult result = RegisterAutostart("ときのえ", "/usr/bin/Tokinoe");
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find("config"), std::string::npos) << result.Message;
}

// An entry masked by a link to a null device (the test's own, made in its
// folder) stays masked: the device is not replaced by a file.
TEST(Autostart, AnEntryLinkedToADeviceIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    ConfigHome home;
    std::filesystem::create_directories(home.File("config/autostart"));
    ASSERT_EQ(::mknod(home.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::symlink(home.File("null").c_str(), home.File("config/autostart/Tokinoe.desktop").c_str()), 0);
    const TResult result = RegisterAutostart("ときのえ", "/usr/bin/Tokinoe");
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find("not a regular file"), std::string::npos) << result.Message;
    struct stat st {};
    ASSERT_EQ(::stat(home.File("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The desktop's own parser reads the entry back and starts exactly the
// program, however odd the folder it lives in.
TEST(Autostart, EntryStartsTheProgramThroughARealDesktopEntryParser)
{
    if (FindProgram("gio").empty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    ConfigHome home;
    // Holds characters special to the shell, to Exec quoting and to field codes, so an escape
    // missed at either layer changes the path that is started.
    const std::string folder = home.Folder() + R"(odd "name" $HOME `x` \y 100% ときのえ;)";
    std::filesystem::create_directory(folder);
    const std::string program = folder + "/Tokinoe";
    const std::string marker = home.File("marker");
    {
        // The script records its own path and its argument count. The unnamed stream closes at the
        // end of the statement, so the script is complete before it is launched.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" << marker << "'\n";
    }
    ::chmod(program.c_str(), 0755);

    ASSERT_TRUE(RegisterAutostart("ときのえ", program));
    const TResult launched = RunCommand({"gio", "launch", AutostartEntryPath("ときのえ")});
    ASSERT_TRUE(launched) << launched.Message;
    // The launch may return before the script has run, so this polls for up to 100 x 50 ms, about
    // 5 seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell creates the marker when it opens the redirection, before printf fills it; the
    // extra wait covers that gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(home.Read("marker"), program + "|0");
}

// The log-on entry names the installed command when the bin/ link leads to
// the running changer, and the changer's own file otherwise.
TEST(Autostart, LaunchCommandIsTheInstalledLinkOnlyWhenItLeadsToTheProgram)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Folder() + "usr/lib/tokinoe");
    std::filesystem::create_directories(dir.Folder() + "usr/bin");
    const std::string program = dir.Folder() + "usr/lib/tokinoe/Tokinoe";
    dir.Write("usr/lib/tokinoe/Tokinoe", "");
    dir.Write("usr/lib/tokinoe/Other", "");
    // Relative to the program's folder: from usr/lib/tokinoe it climbs two levels to usr and
    // reaches usr/bin/tokinoe.
    const std::string command = "../../bin/tokinoe";
    const std::string link = dir.Folder() + "usr/bin/tokinoe";

    EXPECT_EQ(LaunchCommand(program, command), program) << "no link";
    // A relative link target is resolved from the link's own folder, usr/bin, not from the working
    // directory.
    std::filesystem::create_symlink("../lib/tokinoe/Other", link);
    EXPECT_EQ(LaunchCommand(program, command), program) << "a link to another program";
    std::filesystem::remove(link);
    std::filesystem::create_symlink("../lib/tokinoe/Tokinoe", link);
    // The result is the plain path of the link, with neither the ../.. steps left in nor the link
    // followed to its target.
    EXPECT_EQ(LaunchCommand(program, command), link);
    EXPECT_EQ(LaunchCommand(program, ""), program);

    // A portable copy elsewhere is not what the link starts.
    const std::string copy = dir.Folder() + "portable/Tokinoe";
    std::filesystem::create_directories(dir.Folder() + "portable");
    dir.Write("portable/Tokinoe", "");
    EXPECT_EQ(LaunchCommand(copy, command), copy);
}
