/*
 * Runs the built command-line programs through a shell, as a user would, and checks the exit
 * status, both outputs and the files left behind. Tests work in temporary folders of their own, so
 * they share no state and can run in any order. The usual path is to write JSON, import it into a
 * data file, then dump, match, schedule or render that file. Cli() builds the command line,
 * captures what the program prints and clears the capture files away. Failures are expected to
 * give status 2 and a message that starts with the program's name, often with a check that the old
 * output survived.
 */
#include "BmpFile.h"
#include "ProcessIds.h"
#include "TempDir.h"
#include "core/DataUnit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tokinoe;
using tokinoe::test::TempDir;
using nlohmann::json;

namespace {

// Status is the exit code, or -1 when the shell itself did not exit normally. A program killed by
// a signal may also show as 128 plus the signal number, so a crash can never pass for the expected
// 0 or 2.
struct Result {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs tokinoe-cli (or another program) with arguments that the tests
// choose (no shell quoting needed beyond single quotes), and with the
// environment's NAME=VALUE words added.
Result Cli(const TempDir& dir, const std::vector<std::string>& args,
           const std::string& program = TOKINOE_CLI, const std::string& environment = {})
{
    // The environment words stand outside the quotes, so a caller must quote any blanks in them.
    // The program goes inside quotes, which some callers use on purpose: "env' 'A=1' '/x/cli"
    // becomes 'env' 'A=1' '/x/cli', three words for the shell.
    std::string command = (environment.empty() ? "" : "env " + environment + " ") + "'" + program + "'";
    // Quoting keeps blanks and Japanese names in one argument. A single quote inside an argument
    // would end the quoting early, so arguments must not contain one.
    for (const std::string& a : args)
        command += " '" + a + "'";
    // These two paths are not quoted, so the temporary folder's own path must have no blanks or
    // characters special to the shell.
    command += " >" + dir.File("out.txt") + " 2>" + dir.File("err.txt");
    // std::system returns a wait status, not the exit code, so it has to be taken apart with the
    // WIFEXITED and WEXITSTATUS macros.
    const int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
    // The captures are removed once read, so that tests which list or count the folder's files see
    // just their own and the program's.
    std::filesystem::remove(dir.File("out.txt"));
    std::filesystem::remove(dir.File("err.txt"));
    return r;
}

// Both are used by tests that stand above their definitions. The unnamed namespaces in one source
// file are the same namespace, so these declarations and the later definitions match.
std::string TestData(const std::string& name);
std::string SolidBmp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace

// Imports a sparse JSON file and dumps it again: fields left out must come back with their
// defaults. The Active values given are deliberately wrong, 0 for an entry with content and 1 for
// an empty one, and must come back as 1 and 0.
TEST(CliImportDump, RoundTripWithDefaultsAndRecomputedActive)
{
    TempDir dir;
    dir.Write("in.json", R"({"RunMode":1,"Entries":[
        {"ImagePath":"/壁紙/朝.jpg","Hours":128,"Active":0,"OverlayA":{"X":7,"Transparent":1},
         "CaptionText":"おはよう","FontColor":16711680},
        {"Active":1}
    ]})");
    Result r = Cli(dir, {"import", dir.File("in.json"), dir.File("WallPaper.dat")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The data file has a fixed size, however few entries the JSON gives; here there are two.
    EXPECT_EQ(std::filesystem::file_size(dir.File("WallPaper.dat")), ScheduleFileSize);

    r = Cli(dir, {"dump", dir.File("WallPaper.dat")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const json doc = json::parse(r.Out);
    EXPECT_EQ(doc["RunMode"], 1);
    EXPECT_EQ(doc["CpuCheck"], 0);
    // Two entries went in, but the dump lists all 100 slots. This has to be an ASSERT because
    // indexing a const json array past its end, as Entries[99] would be in a shorter one, is
    // undefined behaviour.
    ASSERT_EQ(doc["Entries"].size(), 100u);
    const json& first = doc["Entries"][0];
    EXPECT_EQ(first["Active"], 1);
    EXPECT_EQ(first["ImagePath"], "/壁紙/朝.jpg");
    EXPECT_EQ(first["Hours"], 128);
    EXPECT_EQ(first["OverlayA"]["X"], 7);
    EXPECT_EQ(first["OverlayA"]["Transparent"], 1);
    EXPECT_EQ(first["OverlayB"]["Path"], "");
    EXPECT_EQ(first["CaptionText"], "おはよう");
    EXPECT_EQ(first["FontColor"], 16711680);
    EXPECT_EQ(first["FontName"], "ＭＳ ゴシック");
    EXPECT_EQ(first["FontSize"], 12);
    EXPECT_EQ(first["CalendarPos"], 6);
    EXPECT_EQ(doc["Entries"][1]["Active"], 0);
    EXPECT_EQ(doc["Entries"][99]["CalendarColors"], 3);
    // The two overlays take 8 of the 35 fields and add 2 object keys: 35 - 8 + 2 = 29. A new field
    // in the format changes this number.
    EXPECT_EQ(first.size(), 29u);  // 35 fields, 4 of them inside each overlay object

    // The dump imports back to the same file.
    dir.Write("again.json", r.Out);
    // The dump spells out the defaults that in.json omitted, so equal bytes also show that a
    // default written out and a default left out are stored alike.
    ASSERT_EQ(Cli(dir, {"import", dir.File("again.json"), dir.File("again.dat")}).Status, 0);
    EXPECT_EQ(dir.Read("again.dat"), dir.Read("WallPaper.dat"));
}

// Walks a table of bad inputs, each with a piece of the message it must give. Messages count
// entries from 1, while the JSON array counts from 0: the third element is "entry 3".
TEST(CliImport, BadInputNamesEntryAndFieldAndLeavesFileUntouched)
{
    struct Case {
        const char* Json;
        const char* Expect;  // in the message
    };
    // 256 is one more than a single byte can count.
    const std::string longPath(256, 'a');
    // Builds 101 empty objects with a comma before each but the first. The text is valid JSON, so
    // the number of entries is the sole reason to refuse it.
    const std::string tooManyEntries = [] {
        std::string s = R"({"Entries":[)";
        for (int i = 0; i < 101; ++i)
            s += i ? ",{}" : "{}";
        return s + "]}";
    }();
    // Case holds bare pointers, so this string needs a name and must outlive the table; c_str() of
    // a temporary would dangle.
    const std::string longPathJson = R"({"Entries":[{},{"ImagePath":")" + longPath + R"("}]})";
    // Numeric cases sit just outside the range where they can: 65536 for 0..65535, 256 and -1 for
    // 0..255. 1e999 is well-formed but too large for a double, so the parser itself rejects it and
    // the message is the same as for broken syntax.
    const Case cases[] = {
        {"not json", "not JSON"},
        {R"({"RunMode":1e999})", "not JSON"},
        {R"([1,2])", "JSON object"},
        {R"({"Entries":[{"Colour":1}]})", "entry 1: unknown field 'Colour'"},
        {R"({"Entries":[{},{},{"Months":"1"}]})", "entry 3, Months: expected an integer"},
        {R"({"Entries":[{"Months":65536}]})", "entry 1, Months: 65536 is outside 0..65535"},
        {R"({"Entries":[{"Layout":-1}]})", "entry 1, Layout: -1 is outside 0..255"},
        {R"({"Entries":[{"Hours":1.5}]})", "entry 1, Hours: expected an integer"},
        {R"({"Entries":[{"OverlayB":{"Z":1}}]})", "entry 1: unknown field 'OverlayB.Z'"},
        {R"({"Entries":[{"OverlayA":{"Y":70000}}]})", "entry 1, OverlayA.Y: 70000 is outside"},
        {longPathJson.c_str(), "entry 2, ImagePath: 256 bytes"},
        {R"({"Entries":[{"CaptionText":"😀"}]})", "entry 1, CaptionText: '😀' cannot be written"},
        {R"({"Entries":[{},{"OverlayB":{"Path":"a\u0000.bmp"}}]})", "entry 2, OverlayB.Path: contains U+0000"},
        {R"({"Entries":[{"CaptionText":"\u0000"}]})", "entry 1, CaptionText: contains U+0000"},
        {R"({"RunMode":256})", "RunMode: 256 is outside 0..255"},
        {R"({"Version":2})", "unknown field 'Version'"},
        {tooManyEntries.c_str(), "101 entries, more than 100"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("in.json", c.Json);
        // Known old content makes both an overwrite and a truncation visible afterwards.
        dir.Write("WallPaper.dat", "previous");
        const Result r = Cli(dir, {"import", dir.File("in.json"), dir.File("WallPaper.dat")});
        EXPECT_EQ(r.Status, 2) << c.Json;
        // rfind with position 0 can match at the start alone, so this is a test for a prefix.
        EXPECT_EQ(r.Err.rfind("tokinoe-cli: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find(c.Expect), std::string::npos) << c.Json << " gave " << r.Err;
        EXPECT_EQ(dir.Read("WallPaper.dat"), "previous");
        // The two names are in.json and WallPaper.dat; a temporary file left by the failed import
        // would be a third.
        EXPECT_EQ(dir.Names().size(), 2u);
    }
}

// A failing flush of the folder after the rename is an error of the import:
// status 2 and one line, though the new file is in place.
TEST(CliImport, AFailedFlushAfterTheRenameIsAnError)
{
    TempDir dir;
    dir.Write("in.json", R"({"RunMode":1})");
    // The old file has the full size of 153602 bytes, so it is not damaged and no warning about
    // that joins the single line expected below. Its first byte is 0, which lets the last check
    // tell old from new.
    dir.Write("WallPaper.dat", std::string(153602, '\0'));
    // The variables go through env, so the fault library is loaded into the program and not into
    // the shell that starts it. Its path is a string literal joined at compile time, with single
    // quotes around it for the shell.
    const Result r = Cli(dir, {"import", dir.File("in.json"), dir.File("WallPaper.dat")}, TOKINOE_CLI,
                         "LD_PRELOAD='" TOKINOE_FAULT_SHIM "' TOKINOE_FAULT_FSYNC_DIR=EIO");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "tokinoe-cli: " + dir.File("WallPaper.dat") +
                         ": saved, but the folder could not be flushed to the disk (Input/output error); a power "
                         "cut may bring the previous file back\n");
    // The first byte is now the imported RunMode, 1, which shows that the new file took the old
    // one's place before the error was reported.
    EXPECT_EQ(dir.Read("WallPaper.dat")[0], 1);
}

// The commands that read the data file first remove what killed writers
// left beside it, never a live writer's file.
TEST(CliDump, RemovesOnlyDeadWritersLeftovers)
{
    TempDir dir;
    dir.Write("WallPaper.dat", std::string(153602, '\0'));
    // This object has to stay in scope until the command has run, because the leftover named after
    // its process id must belong to a running process at that moment.
    const test::LiveProcess live;
    const std::string dead = test::TempNameOf("WallPaper.dat", test::DeadPid());
    const std::string alive = test::TempNameOf("WallPaper.dat", live.Pid());
    dir.Write(dead, "partial");
    dir.Write(alive, "partial");
    EXPECT_EQ(Cli(dir, {"dump", dir.File("WallPaper.dat")}).Status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File(dead)));
    EXPECT_TRUE(std::filesystem::exists(dir.File(alive)));
}

// Separates what cannot be opened as a file, which gives status 2, from readable files with odd
// content, which give status 0 and valid JSON. The contents cover empty, one byte, too short and
// longer than the full 153602 bytes.
TEST(CliDump, MalformedFilesNeverCrashIt)
{
    TempDir dir;
    EXPECT_EQ(Cli(dir, {"dump", dir.File("missing.dat")}).Status, 2);
    std::filesystem::create_directory(dir.File("folder.dat"));
    EXPECT_EQ(Cli(dir, {"dump", dir.File("folder.dat")}).Status, 2);
    for (const std::string& bytes :
         {std::string(), std::string("\x01"), std::string(5000, '\xFF'), std::string(200000, '\x82')}) {
        dir.Write("odd.dat", bytes);
        const Result r = Cli(dir, {"dump", dir.File("odd.dat")});
        EXPECT_EQ(r.Status, 0) << bytes.size() << r.Err;
        // The parser also rejects text that is not valid UTF-8, so this proves that undecodable
        // bytes do not reach the output raw.
        EXPECT_NO_THROW(json::parse(r.Out)) << bytes.size();
    }
    // Length 255 strings of undecodable bytes become U+FFFD with a warning.
    dir.Write("odd.dat", std::string(5000, '\xFF'));
    const Result r = Cli(dir, {"dump", dir.File("odd.dat")});
    EXPECT_NE(r.Err.find("warning: entry 1, ImagePath"), std::string::npos) << r.Err;
    // These three bytes are U+FFFD in UTF-8.
    EXPECT_NE(r.Out.find("\xEF\xBF\xBD"), std::string::npos);
}

// A device (the test's own), a FIFO, given directly or through a link, is
// neither written nor waited on by any command: one line says what it is,
// the status is 2, and the node stays.
TEST(CliFiles, NodesThatAreNotRegularFilesAreRefusedAndLeftAlone)
{
    TempDir dir;
    dir.Write("in.json", R"({"RunMode":1})");
    dir.Write("in.bmp", SolidBmp(5, 3, 1, 2, 3));
    // A good data file is made first, so that the render below can fail because of its output path
    // and not because of its input.
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}).Status, 0);
    std::vector<std::pair<std::string, mode_t>> nodes{{"fifo", S_IFIFO}};
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
    // Creating a device node needs root, so an ordinary user's run covers the FIFO alone. Major 1,
    // minor 3 is the null device on Linux.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(dir.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        nodes.push_back({"null", S_IFCHR});
    }
    // The link points to itself, so following it fails with ELOOP, whose text is expected below.
    ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
    for (const auto& [node, type] : nodes) {
        // The target is a bare name, which is resolved from the folder that holds the link, so it
        // finds the node beside it.
        ASSERT_EQ(::symlink(node.c_str(), dir.File(node + ".link").c_str()), 0);
        for (const std::string& name : {node, node + ".link"}) {
            const std::string path = dir.File(name);
            // The three commands that write, each with the node as its output. Opening a FIFO
            // normally waits for the other end, so a command that did that would hang here instead
            // of failing a check.
            const std::vector<std::vector<std::string>> writes = {
                {"import", dir.File("in.json"), path},
                {"resample", dir.File("in.bmp"), "4x4", path},
                {"render", dir.File("w.dat"), "0", path, "--size", "16x8", "--date", "2026-12-15"},
            };
            for (const auto& args : writes) {
                const Result r = Cli(dir, args);
                EXPECT_EQ(r.Status, 2) << args[0] << " " << name;
                // The message names the path as it was given, so for a link it is the link's name
                // and not the target's, while the kind is that of the node behind it.
                EXPECT_EQ(r.Err, "tokinoe-cli: " + path + ": is " + (type == S_IFIFO ? "a FIFO" : "a device") +
                                     ", not a regular file; it is left as it is\n");
                struct stat st {};
                // Looks at the node itself even when the command was given the link. S_IFMT cuts
                // the permission bits away and leaves the file type, which would be a regular file
                // if the node had been replaced.
                ASSERT_EQ(::stat(dir.File(node).c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & S_IFMT, type) << args[0] << " replaced " << name;
            }
        }
    }
    // Read, a FIFO, a device or a loop of links is said to be what it is.
    const std::vector<std::pair<std::string, std::string>> reads = {
        {"fifo", "a FIFO, not a regular file"},
        {"loop", "Too many levels of symbolic links"},
    };
    for (const auto& [name, what] : reads) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", dir.File(name)},
              std::vector<std::string>{"resample", dir.File(name), "4x4", dir.File("out.bmp")}}) {
            const Result r = Cli(dir, args);
            EXPECT_EQ(r.Status, 2);
            EXPECT_EQ(r.Err, "tokinoe-cli: cannot open '" + dir.File(name) + "': " + what + "\n") << args[0];
        }
    }
    // The resample runs above had this as their output; failing on the input must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

// A damaged data file is read as far as it goes, with one line that says
// what is wrong with it.
TEST(CliDump, ADamagedFileIsToldOnTheErrorOutput)
{
    // Dump saves nothing, so no copy is made here: the time in the expected message is a literal
    // placeholder. Status stays 0 because a short file still yields a readable schedule.
    TempDir dir;
    dir.Write("cut.dat", std::string(1000, '\0'));
    const Result r = Cli(dir, {"dump", dir.File("cut.dat")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "tokinoe-cli: warning: " + dir.File("cut.dat") +
                         ": damaged: its size is 1000 bytes, not 153602; it is kept as cut.dat.damaged-<time> "
                         "before it is first saved over\n");
    EXPECT_NO_THROW(json::parse(r.Out));
}

// Gives six moments to one run, which carries the current entry and picture from one to the next.
// Hours is a bit mask with bit n for hour n: 128 is hour 7 and 16777215 sets all 24. Weekdays 2 is
// Monday. At 7:00 on Monday both entries fit and the later one wins. A line of -1 means that
// nothing changes at that moment.
TEST(CliMatch, WalksMomentsOnOneScheduleState)
{
    TempDir dir;
    // The folder holds two pictures in name order, a and b. One byte of content is enough, as
    // matching prints the names and succeeds without a readable picture.
    std::filesystem::create_directory(dir.File("pics"));
    dir.Write("pics/a.bmp", "x");
    dir.Write("pics/b.bmp", "x");
    dir.Write("in.json", R"({"Entries":[
        {"ImagePath":")" + dir.File("pics/a.bmp") + R"(","ByFolder":1,"Hours":16777215},
        {"ImagePath":"/mornings/sun.jpg","Hours":128,"Weekdays":2}
    ]})");
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}).Status, 0);
    const Result r = Cli(dir, {"match", dir.File("w.dat"), "2026-12-14T06:55", "2026-12-14T07:00",
                               "2026-12-14T07:05", "2026-12-14T08:00", "2026-12-14T08:30",
                               "2026-12-15T07:00"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The entry names a.bmp, so the first advance gives b.bmp. The next hour it holds wraps round
    // to a.bmp, and the one on Tuesday gives b.bmp again.
    EXPECT_EQ(r.Out, "0\t" + dir.File("pics/b.bmp") + "\n" +    // hour 6: advances
                         "1\t/mornings/sun.jpg\n"                  // Monday 7:00
                         "-1\n" +
                         "0\t" + dir.File("pics/a.bmp") + "\n" +   // back, hour 8: advances
                         "-1\n"
                         "0\t" + dir.File("pics/b.bmp") + "\n");   // Tuesday: hour 7 advances
    // The file itself is not changed by matching.
    EXPECT_EQ(Cli(dir, {"match", dir.File("w.dat"), "2026-12-14T06:55"}).Out,
              "0\t" + dir.File("pics/b.bmp") + "\n");
}

// Lists changes between two moments, both ends included. Days 1073741824 is bit 30, the 31st,
// which here also stands for the last day of February. Hours 4096 is bit 12, noon, and Minutes 3
// is the first two five-minute slots, 12:00 and 12:05. The start, 11:52, is off the grid, so the
// first tick is 11:55. Entries are numbered from 1 here, whereas match prints them from 0.
TEST(CliSchedule, ListsEachChangeAtFiveMinuteTicks)
{
    TempDir dir;
    dir.Write("in.json", R"({"Entries":[
        {"ImagePath":"/p/end.jpg","Days":1073741824},
        {"ImagePath":"/p/noon.jpg","Hours":4096,"Minutes":3}
    ]})");
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}).Status, 0);
    const Result r = Cli(dir, {"schedule", dir.File("w.dat"), "2024-02-28T11:52", "2024-02-29T12:10"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
              // 11:55 is no tick of the noon entry; 12:10 is past its two slots and
              // the 28th is no month end in a leap year, so nothing until midnight.
              "2024-02-28 12:00\t#2\t/p/noon.jpg\n"
              "2024-02-29 00:00\t#1\t/p/end.jpg\n"
              "2024-02-29 12:00\t#2\t/p/noon.jpg\n"
              "2024-02-29 12:10\t#1\t/p/end.jpg\n");
}

TEST(CliUsage, HelpAndBadUsage)
{
    TempDir dir;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"dump", "--help"}, {"import", "--help"},
                                               {"match", "--help"}, {"schedule", "--help"}}) {
        const Result r = Cli(dir, args);
        EXPECT_EQ(r.Status, 0);
        EXPECT_NE(r.Out.find("Usage: tokinoe-cli"), std::string::npos);
    }
    // An empty data file can be read, so the failures below come from the arguments and not from
    // this file.
    dir.Write("w.dat", "");
    // The bad moments differ in kind: a day that does not exist, a blank in place of the T, and
    // hour 24. The other cases have no command, an unknown one, too many or too few arguments, or
    // a missing input.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"frobnicate"},
             {"dump", dir.File("w.dat"), dir.File("w.dat")},
             {"match", dir.File("w.dat")},
             {"match", dir.File("w.dat"), "2026-02-30T10:00"},
             {"match", dir.File("w.dat"), "2026-01-01 10:00"},
             {"match", dir.File("w.dat"), "2026-01-01T24:00"},
             {"schedule", dir.File("w.dat"), "2026-01-01T00:00"},
             {"import", dir.File("none.json"), dir.File("x.dat")}}) {
        const Result r = Cli(dir, args);
        EXPECT_EQ(r.Status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.Err.rfind("tokinoe-cli: ", 0), 0u) << r.Err;
        // Exactly one line break: an error is told in one line, with no usage text after it.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

// Without FILE the tool works on the data file of the programs beside it,
// which its help names: here the folder is writable, so the file is there.
TEST(CliUsage, WithoutFileTheProgramsDataFileIsUsedAndNamedInTheHelp)
{
    // The program is copied into a folder of its own because it looks for its default data file
    // beside itself. Run from the build folder, it would read and write a file there.
    TempDir dir;
    std::filesystem::create_directory(dir.File("programs"));
    const std::string cli = dir.File("programs/tokinoe-cli");
    std::filesystem::copy_file(TOKINOE_CLI, cli);
    const std::string data = dir.File("programs/WallPaper.dat");
    // Unlike Cli(), this takes the arguments as one piece of shell text, so callers quote paths
    // themselves. Both outputs go to one file; 2>&1 has to follow the redirection of standard
    // output, or errors would go to the old place.
    const auto run = [&](const std::string& args) {
        const std::string command = "'" + cli + "' " + args + " >" + dir.File("out.txt") + " 2>&1";
        const int raw = std::system(command.c_str());
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.Read("out.txt"));
    };

    auto [status, out] = run("--help");
    EXPECT_EQ(status, 0);
    // The line breaks on both sides require the path to stand on a line of its own, indented by
    // two blanks.
    EXPECT_NE(out.find("\n  " + data + "\n"), std::string::npos) << out;

    // Nothing to read yet: the error names the file looked for.
    std::tie(status, out) = run("dump");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "tokinoe-cli: cannot open '" + data + "': no such file\n");

    dir.Write("in.json", R"({"Entries":[{"Hours":4096,"ImagePath":"/p/noon.jpg"}]})");
    // With a single argument, import takes it as the JSON to read and writes to the default data
    // file.
    std::tie(status, out) = run("import '" + dir.File("in.json") + "'");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(std::filesystem::file_size(data), ScheduleFileSize);
    std::tie(status, out) = run("dump");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json::parse(out)["Entries"][0]["Hours"], 4096);
    // The first word has the shape of a moment, so it is taken as one and the default file is
    // used. At 12:05 the same entry still holds, hence -1.
    std::tie(status, out) = run("match 2026-05-01T12:00 2026-05-01T12:05");
    EXPECT_EQ(out, "0\t/p/noon.jpg\n-1\n");
    std::tie(status, out) = run("schedule 2026-05-01T11:55 2026-05-01T12:00");
    EXPECT_EQ(out, "2026-05-01 12:00\t#1\t/p/noon.jpg\n");
    // A moment of the right shape but no real date is a bad moment, not a FILE.
    std::tie(status, out) = run("match 2026-02-30T10:00");
    EXPECT_EQ(out, "tokinoe-cli: bad moment '2026-02-30T10:00': no such date or time\n");
}

namespace {

std::string SolidBmp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The lambda ignores the pixel position, so each pixel gets the same colour.
    return tokinoe::test::Bmp24(w, h, [=](int, int) { return tokinoe::test::TRgb{r, g, b}; });
}

}  // namespace

// Renders a red picture on a blue background, repeats it under other display settings, then checks
// how an entry without a picture treats an output that already exists. The steps build on one
// another: the second entry's render needs the out.bmp that the first one left.
TEST(CliRender, WritesTheWallpaperAndThePreview)
{
    TempDir dir;
    dir.Write("pic.bmp", SolidBmp(8, 2, 200, 10, 10));
    dir.Write("in.json", R"({"Entries":[{"ImagePath":")" + dir.File("pic.bmp") +
                             R"(","Hours":1,"BackColor":16711680,"ReloadCurrent":1},
                                {"ReloadCurrent":1,"BackColor":65280}]})");
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}).Status, 0);
    Result r = Cli(dir, {"render", dir.File("w.dat"), "0", dir.File("out.bmp"), "--size", "16x8",
                         "--date", "2026-12-15"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Kept as the reference for the runs under other platforms and for the reload below.
    const std::string out = dir.Read("out.bmp");
    // A terminal of a session whose display it cannot reach draws the same.
    for (const char* platform : {"wayland", "xcb"}) {
        // The program text closes and reopens Cli()'s quotes, so the shell sees env, three
        // settings and the program as separate words. The settings name displays that cannot be
        // reached, yet the picture must be the same to the byte.
        r = Cli(dir, {"render", dir.File("w.dat"), "0", dir.File("elsewhere.bmp"), "--size", "16x8",
                      "--date", "2026-12-15"},
                std::string("env' 'DISPLAY=' 'WAYLAND_DISPLAY=nowhere' 'QT_QPA_PLATFORM=") + platform +
                    "' '" + TOKINOE_CLI);
        ASSERT_EQ(r.Status, 0) << platform << ": " << r.Err;
        EXPECT_EQ(dir.Read("elsewhere.bmp"), out) << platform;
    }
    // 54 bytes of header, then 8 rows of 16 pixels at 3 bytes. A row of 48 bytes is already a
    // multiple of 4, so it has no padding. The size is asserted first because substr throws when
    // it starts past the end.
    ASSERT_EQ(out.size(), 54u + 8 * 48);
    // Fitted 16x4 at y 2: bottom row (first in the file) is the blue background,
    // a middle row is the picture's red.
    EXPECT_EQ(out.substr(54, 3), std::string("\xFF\x00\x00", 3));
    // Rows are stored from the bottom up, so stored row 4 is y 3, inside the picture's rows 2 to
    // 5. A pixel is stored as blue, green, red: 0A 0A C8 is red 200, green 10, blue 10. BackColor
    // 16711680, or FF0000 in hex, came out blue above, so its high byte is blue.
    EXPECT_EQ(out.substr(54 + 4 * 48, 3), std::string("\x0A\x0A\xC8", 3));

    // Entry 1 has no picture: saved, it reloads OUT as it stands; previewed, it does not.
    r = Cli(dir, {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--size", "16x8",
                  "--date", "2026-12-15"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(dir.Read("out.bmp"), out);
    r = Cli(dir, {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--preview", "--size",
                  "16x8", "--date", "2026-12-15"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // 65280 is 00FF00 in hex, green in either byte order. The length is given because the literal
    // starts with a zero byte, which would otherwise end the string at once.
    EXPECT_EQ(dir.Read("out.bmp").substr(54, 3), std::string("\x00\xFF\x00", 3));
}

// Each failing command has to give status 2, exactly one line of error and an unchanged output.
// The cases run from bad arguments, caught early, to pictures whose damage shows up during the
// work.
TEST(CliRender, ErrorsLeaveTheOutputUntouched)
{
    TempDir dir;
    dir.Write("broken.jpg", "not a jpeg");
    // A 4 x 4 PNG whose compressed pixels are damaged: the decoder library
    // has a message of its own, which must not become a second line.
    dir.Write("damaged.png", std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00"
                                         "\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00"
                                         "\x12\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00\x47\x13\x37\x13\x37\x13"
                                         "\x37\x13\x37\x13\x37\xFF\xE4\xD2\xD3\x00\x00\x00\x00\x49\x45\x4E\x44\xAE"
                                         "\x42\x60\x82", 75));
    dir.Write("in.json", R"({"Entries":[{"ImagePath":")" + dir.File("broken.jpg") + R"("}]})");
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}).Status, 0);
    dir.Write("out.bmp", "previous");
    // Entry 100 is one past the last, 99. The cases for a bad size and a bad or absent date use
    // entry 1, which has no picture, so that entry 0's broken picture cannot be what makes them
    // fail.
    const std::vector<std::vector<std::string>> bad = {
        {"render", dir.File("w.dat"), "0", dir.File("out.bmp"), "--size", "16x8", "--date", "2026-12-15"},
        {"render", dir.File("w.dat"), "100", dir.File("out.bmp"), "--size", "16x8", "--date", "2026-12-15"},
        {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--size", "0x8", "--date", "2026-12-15"},
        {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--size", "16x8", "--date", "2026-02-30"},
        {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--size", "16x8"},
        {"render", dir.File("none.dat"), "1", dir.File("out.bmp"), "--size", "16x8", "--date", "2026-12-15"},
        {"resample", dir.File("broken.jpg"), "4x4", dir.File("out.bmp")},
        {"resample", dir.File("damaged.png"), "4x4", dir.File("out.bmp")},
        {"resample", dir.File("w.dat"), "4x4", dir.File("out.bmp")},
        {"resample", dir.File("none.bmp"), "4x4", dir.File("out.bmp")},
        {"resample", dir.File("broken.jpg"), "4by4", dir.File("out.bmp")},
        // damage found part way, once the new file is being written
        {"resample", TestData("damaged/jpeg-cut-half.jpg"), "40x30", dir.File("out.bmp")},
        {"resample", TestData("damaged/bmp-cut-half.bmp"), "40x30", dir.File("out.bmp")},
    };
    for (const auto& args : bad) {
        const Result r = Cli(dir, args);
        EXPECT_EQ(r.Status, 2) << args[0] << " " << args[2] << " " << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(dir.Read("out.bmp"), "previous");
    }
    // Nothing half-made is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"broken.jpg", "damaged.png", "in.json", "out.bmp", "w.dat"}));
}

// A picture of one colour stays that colour whatever weights the resampling uses, so the expected
// result can be built directly at 7 x 2 without a second resampler.
TEST(CliResample, WritesTheResampledPicture)
{
    TempDir dir;
    dir.Write("in.bmp", SolidBmp(5, 3, 1, 2, 3));
    const Result r = Cli(dir, {"resample", dir.File("in.bmp"), "7x2", dir.File("out.bmp")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string out = dir.Read("out.bmp");
    const std::string expected = SolidBmp(7, 2, 1, 2, 3);
    ASSERT_EQ(out.size(), expected.size());
    // The resolution starts at offset 38 of the header and the pixels at 54. The first 38 bytes
    // hold the sizes and the format.
    EXPECT_EQ(out.substr(0, 38), expected.substr(0, 38));  // all but the resolution
    EXPECT_EQ(out.substr(54), expected.substr(54));
}

namespace {

// A 3 x 2 PNG of red 3, green 2, blue 1: a kind that tokinoe-cli does not
// read itself.
const std::string SolidPng("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x03"
                           "\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xF1\x4D\x00\x00\x00\x10\x49\x44\x41"
                           "\x54\x78\xDA\x63\x60\x66\x62\x84\x20\x06\x38\x0B\x00\x01\x88\x00\x25\x76\x68\x39"
                           "\xA5\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
                           73);

std::string TestData(const std::string& name)
{
    // The fallback is relative to the working directory, so without the variable the tests must be
    // started from a folder where that path leads to the test data.
    const char* root = std::getenv("TOKINOE_TESTDATA");
    return std::string(root ? root : "../shared/testdata") + "/" + name;
}

}  // namespace

// tokinoe-cli resamples JPEGs and BMPs itself and runs tokinoe-cli-qt for
// the other kinds: the bytes must be those the Qt program writes for every
// kind, and the arguments (a Japanese name with a blank) must reach it whole.
TEST(CliResample, SameBytesWhicheverProgramReadsThePicture)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("写真 の フォルダ"));
    const std::string folder = dir.File("写真 の フォルダ") + "/";
    // Each pair is a source and the name it gets in the folder; an empty source means that the PNG
    // held in memory is written instead. The names mix Japanese, blanks and upper-case extensions,
    // so the kind must be recognised in spite of them.
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {TestData("libjpeg-turbo/testorig.jpg"), "元の 写真.JPG"},
        {TestData("libjpeg-turbo/vgl_6548_0026a.bmp"), "24 ビット.bmp"},
        {TestData("libjpeg-turbo/shira_bird8.bmp"), "8 ビット.BMP"},
        {"", "単色 の 画像.png"},
    };
    for (const auto& [from, name] : pictures) {
        if (from.empty())
            dir.Write("写真 の フォルダ/" + name, SolidPng);
        else
            std::filesystem::copy_file(from, folder + name);
        for (const char* size : {"37x23", "7x2"}) {
            const Result own = Cli(dir, {"resample", folder + name, size, folder + "cli.bmp"});
            ASSERT_EQ(own.Status, 0) << name << ": " << own.Err;
            const Result qt = Cli(dir, {"resample", folder + name, size, folder + "qt.bmp"}, TOKINOE_CLI_QT);
            ASSERT_EQ(qt.Status, 0) << name << ": " << qt.Err;
            const std::string written = dir.Read("写真 の フォルダ/cli.bmp");
            // Without this, two files holding no more than a header would count as equal.
            EXPECT_GT(written.size(), 54u) << name;
            EXPECT_EQ(written, dir.Read("写真 の フォルダ/qt.bmp")) << name << " " << size;
        }
    }
    // After the loops, cli.bmp holds the last picture at the last size: the PNG at 7 x 2. Changing
    // the order of either list breaks this check.
    const std::string expected = SolidBmp(7, 2, 3, 2, 1);
    EXPECT_EQ(dir.Read("写真 の フォルダ/cli.bmp").substr(54), expected.substr(54));
}

// Without tokinoe-cli-qt beside it, tokinoe-cli still resamples JPEGs, PNGs
// and BMPs (it loads no Qt library) and says in one line what render and
// the other kinds lack.
TEST(CliResample, JpegPngAndBmpNeedNoQt)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("alone"));
    const std::string alone = dir.File("alone/tokinoe-cli");
    std::filesystem::copy_file(TOKINOE_CLI, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_all);

    // With this variable set, the dynamic loader lists the program's libraries and exits without
    // running it. That is why status 0 is expected although no command is given, which is an error
    // in a real run.
    const Result linked = Cli(dir, {}, "env' 'LD_TRACE_LOADED_OBJECTS=1' '" + alone);
    ASSERT_EQ(linked.Status, 0) << linked.Err;
    EXPECT_NE(linked.Out.find("libjpeg"), std::string::npos) << linked.Out;
    EXPECT_EQ(linked.Out.find("libQt"), std::string::npos) << linked.Out;

    dir.Write("in.bmp", SolidBmp(5, 3, 1, 2, 3));
    std::filesystem::copy_file(TestData("libjpeg-turbo/testorig.jpg"), dir.File("in.jpg"));
    dir.Write("in.png", SolidPng);
    for (const char* in : {"in.bmp", "in.jpg", "in.png"}) {
        const Result r = Cli(dir, {"resample", dir.File(in), "7x2", dir.File("out.bmp")}, alone);
        EXPECT_EQ(r.Status, 0) << in << ": " << r.Err;
    }
    dir.Write("in.json", R"({"Entries":[{"ImagePath":")" + dir.File("in.bmp") + R"("}]})");
    ASSERT_EQ(Cli(dir, {"import", dir.File("in.json"), dir.File("w.dat")}, alone).Status, 0);
    // The runs above left a real picture here; known content is put back so that a write by the
    // failing commands would show.
    dir.Write("out.bmp", "previous");
    // The GIF signature alone is enough, since the command has to stop for want of the Qt program
    // before any picture data matters.
    dir.Write("in.gif", "GIF89a");
    // Entry 1 has no picture, yet render still asks for the Qt program: it depends on that program
    // as a whole and not just for certain picture kinds.
    const std::vector<std::vector<std::string>> needQt = {
        {"resample", dir.File("in.gif"), "7x2", dir.File("out.bmp")},
        {"render", dir.File("w.dat"), "1", dir.File("out.bmp"), "--size", "16x8", "--date", "2026-12-15"},
    };
    for (const auto& args : needQt) {
        const Result r = Cli(dir, args, alone);
        EXPECT_EQ(r.Status, 2) << args[0];
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_NE(r.Err.find("tokinoe-cli-qt"), std::string::npos) << r.Err;
        EXPECT_EQ(dir.Read("out.bmp"), "previous");
    }
}
