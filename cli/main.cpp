// tokinoe-cli: inspect, script and simulate a Tokinoe schedule file.
#include "core/EntryFields.h"
#include "ImportJson.h"
#include "UsageError.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/ExecutableFolder.h"
#include "core/DataUnit.h"
#include "core/Utf8Path.h"
#include "Arguments.h"
#ifdef TOKINOE_CLI_RENDER
#include "Resample.h"
#endif
#ifdef TOKINOE_CLI_RENDER_HERE
#include "Render.h"
#include "win32/common/GdiTextPainter.h"
#include "win32/common/WicPicture.h"
#endif

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tokinoe::cli {
namespace {

// Ordered, so that dump keeps the record's field order.
using json = nlohmann::ordered_json;

// Run replaces the two names in braces when it prints this. Both must stay in the text: replacing
// one that cannot be found throws, and the help would not be printed.
constexpr const char* MainHelp =
    "Usage: tokinoe-cli COMMAND [ARGS]\n"
    "\n"
    "Inspect, script and simulate a Tokinoe schedule file (WallPaper.dat).\n"
    "\n"
    "Commands:\n"
    "  dump [FILE]               print the schedule file as JSON\n"
    "  import JSONFILE [FILE]    write a schedule file from JSON\n"
    "  match [FILE] MOMENT...    run the matcher for each moment (YYYY-MM-DDTHH:MM)\n"
    "  schedule [FILE] FROM TO   list the changes of every five-minute tick in a range\n"
#ifdef TOKINOE_CLI_RENDER
    "  render [FILE] INDEX OUT.bmp --size WxH --date YYYY-MM-DD [--preview]\n"
    "                            compose an entry's wallpaper\n"
    "  resample IN WxH OUT.bmp   smoothly resample a picture to a 24-bit bitmap\n"
#else
    "\n"
    "render and resample draw pictures with Qt and are not part of this build.\n"
#endif
    "\n"
    "Without FILE a command works on the data file that Tokinoe and TokinoeEditer\n"
    "beside this tool use: in their folder when you may write there, else in your\n"
    "own folder ({user folder}). Here that is\n"
    "  {data file}\n"
    "\n"
    "Run 'tokinoe-cli COMMAND --help' for the details of a command.\n";

// "YYYY-MM-DDTHH:MM" in shape, whatever the digits say: such an argument is
// a moment, never a FILE left out before it.
bool LooksLikeMoment(const std::string& text)
{
    // The length is tested first, so the positions after it exist. "2024-13-99T99:99" counts as a
    // moment here and is refused later by ParseMoment, instead of being reported as a file that is
    // not there.
    return text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':';
}

// Puts the programs' data file in front of `args` when the command was
// given `withoutFile` arguments.
void DefaultFile(std::vector<std::string>& args, bool withoutFile)
{
    // The programs' file is looked up only when it is needed, so a command that was given FILE
    // works even where that lookup fails.
    if (withoutFile)
        args.insert(args.begin(), ProgramsDataFile());
}

// The keys are also the list of commands that Run accepts: one without an entry here is refused as
// unknown before it can be dispatched. A new command needs both an entry here and its own branch
// in Run, since whatever is left at the end of Run is treated as schedule.
const std::map<std::string, std::string> CommandHelp = {
    {"dump",
     "Usage: tokinoe-cli dump [FILE]\n"
     "\n"
     "Prints FILE as one JSON object {\"RunMode\":n,\"CpuCheck\":n,\"Entries\":[...]} with\n"
     "the 100 entries under their field names. Strings are converted from code page\n"
     "932 to UTF-8; bytes that do not decode become U+FFFD with a warning on stderr.\n"
     "Without FILE: the programs' data file (see 'tokinoe-cli --help').\n"},
    {"import",
     "Usage: tokinoe-cli import JSONFILE [FILE]\n"
     "\n"
     "Writes FILE from JSON of the shape that 'dump' prints. Entries may hold fewer\n"
     "than 100 objects and objects may leave fields out: missing entries and fields\n"
     "take the values of a cleared entry, missing options are 0. Active is\n"
     "recomputed. On bad input FILE is left untouched and the exit status is 2.\n"
     "Without FILE: the programs' data file (see 'tokinoe-cli --help').\n"},
    {"match",
     "Usage: tokinoe-cli match [FILE] MOMENT...\n"
     "\n"
     "Loads FILE once and runs the matcher for each MOMENT (YYYY-MM-DDTHH:MM, local\n"
     "time) in the order given, as the changer's ticks would. Prints one line per\n"
     "moment: -1, or the entry index 0..99, a tab and its ImagePath after the call.\n"
     "Folder entries rotate over the real folders. FILE is not written.\n"
     "Without FILE: the programs' data file (see 'tokinoe-cli --help').\n"},
    {"schedule",
     "Usage: tokinoe-cli schedule [FILE] FROM TO\n"
     "\n"
     "Walks every five-minute tick from FROM to TO inclusive (YYYY-MM-DDTHH:MM; a FROM\n"
     "between ticks starts at the next tick) and prints a line for each tick at which\n"
     "the wallpaper would change: 'YYYY-MM-DD HH:MM', a tab, '#N' (entry number\n"
     "1..100), a tab and the ImagePath. FILE is not written.\n"
     "Without FILE: the programs' data file (see 'tokinoe-cli --help').\n"},
    {"render",
     "Usage: tokinoe-cli render [FILE] INDEX OUT.bmp --size WxH --date YYYY-MM-DD [--preview]\n"
     "\n"
     "Composes entry INDEX (0..99) of FILE on a WxH canvas, with the calendar of the\n"
     "given date. Without --preview OUT.bmp is the wallpaper file: it is written as\n"
     "the changer writes it, and its previous contents serve an entry that reloads\n"
     "the current wallpaper. With --preview the composition is drawn as the editor's\n"
     "preview draws it (no smoothing, no reload) and saved to OUT.bmp.\n"
     "Without FILE: the programs' data file (see 'tokinoe-cli --help').\n"},
    {"resample",
     "Usage: tokinoe-cli resample IN WxH OUT.bmp\n"
     "\n"
     "Loads the picture IN (.bmp, .jpg, .jpeg, ...) and writes it smoothly resampled\n"
     "to WxH as a 24-bit bitmap.\n"},
};

// Accepts exactly sixteen characters with digits in every numeric place, so signs, blanks and
// seconds are refused. Each failure throws TUsageError quoting the whole text.
TMoment ParseMoment(const std::string& text)
{
    // Reads `n` digits from `pos` without checking the length, so it may be called only after the
    // shape check below.
    auto digits = [&](std::size_t pos, std::size_t n) {
        int v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                throw TUsageError("bad moment '" + text + "': expected YYYY-MM-DDTHH:MM");
            // For "45" the value goes from 0 to 4 and then to 4 * 10 + 5 = 45.
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
        throw TUsageError("bad moment '" + text + "': expected YYYY-MM-DDTHH:MM");
    TMoment m{digits(0, 4), digits(5, 2), digits(8, 2), digits(11, 2), digits(14, 2)};
    // The digits cannot give a negative number, so hour and minute need only an upper bound. 24:00
    // is refused; midnight is 00:00 of the next day.
    if (m.Year < 1 || !IsValidDate(m.Year, m.Month, m.Day) || m.Hour > 23 || m.Minute > 59)
        throw TUsageError("bad moment '" + text + "': no such date or time");
    return m;
}

// Puts a blank where ParseMoment expects a 'T'. With a year of four digits the text is 16
// characters and its terminator, well within the buffer.
std::string FormatTick(const TMoment& m)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", m.Year, m.Month, m.Day, m.Hour,
                  m.Minute);
    return buffer;
}


// Loads the schedule, with a line on the error output for what the load
// found wrong (a damaged file, a save's copy set aside).
void LoadTelling(TSchedule& schedule)
{
    schedule.LoadSchedule();
    // The notices are warnings only: the command goes on with what was loaded, and they do not
    // change its exit status.
    for (const TLoadNotice& notice : schedule.LoadNotices())
        std::cerr << "tokinoe-cli: warning: " << notice.Detail << '\n';
}

// Serves both as the decoder for WriteScheduleJson and for single paths in ImagePathOf. The
// warning goes to the error output, so the JSON or the lines on standard output stay readable by
// other programs.
std::string Decode(const std::string& cp932, int entry, const std::string& field)
{
    bool lossy = false;
    std::string text = Utf8FromCp932(cp932, &lossy);
    if (lossy)
        std::cerr << "tokinoe-cli: warning: entry " << entry << ", " << field
                  << ": bytes that are not code page 932 text were replaced by U+FFFD\n";
    return text;
}

// Expects at least one argument: Run puts the default file in front when the user gave none.
int Dump(const std::vector<std::string>& args)
{
    if (args.size() > 1)
        throw TUsageError("dump takes at most one FILE (see 'tokinoe-cli dump --help')");
    RequireFile(args[0]);
    TSchedule schedule = TSchedule::ForDataFile(args[0]);
    LoadTelling(schedule);

    // The JSON is complete before any of it is printed, so a failure while building it leaves
    // standard output empty.
    std::cout << WriteScheduleJson(schedule, 2, Decode) << '\n';
    return 0;
}

int Import(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        throw TUsageError("import takes JSONFILE and FILE (see 'tokinoe-cli import --help')");
    // Opened as binary so that the parser gets the file's bytes without any line-end translation.
    std::ifstream in(PathFromUtf8(args[0]), std::ios::binary);
    if (!in)
        throw TUsageError("cannot open '" + args[0] + "'");
    // The programs' own file lives in a folder that the save makes when it
    // is the user's and missing.
    TSchedule schedule = args.size() == 1 ? TSchedule::ForThisProgram() : TSchedule::ForDataFile(args[1]);
    // Throws on bad input, and the save comes only after it returns; that order keeps the old file
    // untouched. The old file is not loaded here, so fields left out of the JSON do not take their
    // values from it.
    ReadScheduleJson(in, args[0], schedule);
    schedule.SaveSchedule();
    return 0;
}

// Feeds the matcher the moment as the changer's tick would, with the moment
// itself as the real clock.
std::int32_t MatchAt(TSchedule& schedule, const TMoment& m)
{
    // The lambda holds its own copy of the moment, because the schedule keeps the clock after this
    // function has returned and `m` may be gone by then.
    schedule.SetClock([m] { return TToday{m.Year, DayOfYear(m.Year, m.Month, m.Day)}; });
    return schedule.FindEntryAt(m);
}

// `index` must be a match, not -1. It counts from 0 while warnings count from 1, so index 0 is
// reported as entry 1. Call it right after the match, before a later one can change the entry's
// ImagePath.
std::string ImagePathOf(const TSchedule& schedule, int index)
{
    return Decode(schedule.Entries[index].ImagePath.Bytes(), index + 1, "ImagePath");
}

int Match(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        throw TUsageError("match takes FILE and at least one MOMENT (see 'tokinoe-cli match --help')");
    // All moments are parsed before the file is touched, so a typing error in the last one stops
    // the command before any matching is done.
    std::vector<TMoment> moments;
    for (std::size_t i = 1; i < args.size(); ++i)
        moments.push_back(ParseMoment(args[i]));
    RequireFile(args[0]);
    TSchedule schedule = TSchedule::ForDataFile(args[0]);
    LoadTelling(schedule);
    std::string out;
    // One schedule serves all the moments, so what a match changes in it, such as the picture a
    // folder entry has reached, carries over to the next. Loading it anew for each moment would
    // lose that.
    for (const TMoment& m : moments) {
        const std::int32_t r = MatchAt(schedule, m);
        // This is the raw index from 0: a match on the fifth entry prints 4, where the schedule
        // command would print #5.
        out += std::to_string(r);
        if (r >= 0) {
            out += '\t';
            out += ImagePathOf(schedule, r);
        }
        out += '\n';
    }
    std::cout << out;
    return 0;
}

// Expects FILE, FROM and TO, with FILE already put in by Run when it was left out. A FROM later
// than TO is no error: the loop does not run and nothing is printed.
int Schedule(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        throw TUsageError("schedule takes FILE, FROM and TO (see 'tokinoe-cli schedule --help')");
    const TMoment from = ParseMoment(args[1]);
    const TMoment to = ParseMoment(args[2]);
    RequireFile(args[0]);
    TSchedule schedule = TSchedule::ForDataFile(args[0]);
    LoadTelling(schedule);

    // Turns a moment into one running count of minutes, 1440 to a day, so that ticks can be
    // stepped across days, months and years by plain addition. Days before day 0 give negative
    // counts.
    auto minutesOf = [](const TMoment& m) {
        return DaysFromCivil(m.Year, m.Month, m.Day) * 1440 + m.Hour * 60 + m.Minute;
    };
    std::int64_t t = minutesOf(from);
    // Rounds up to a multiple of five. For 12 the remainder is 2 and 3 is added, giving 15; 15
    // stays as it is. Adding 5 before the second remainder keeps it positive for negative counts:
    // -3 gives 2, so 3 is added and the tick is 0.
    t += (5 - ((t % 5) + 5) % 5) % 5;
    const std::int64_t end = minutesOf(to);
    std::ostringstream out;
    for (; t <= end; t += 5) {
        // Division in C++ rounds toward zero, but the day must round down. For t = -5, (-5 - 1439)
        // / 1440 is -1, which leaves minute 1435, or 23:55 of the day before day 0.
        const std::int64_t days = t >= 0 ? t / 1440 : (t - 1439) / 1440;
        const int minuteOfDay = static_cast<int>(t - days * 1440);
        const TCivilDate d = CivilFromDays(days);
        const TMoment m{d.Year, d.Month, d.Day, minuteOfDay / 60, minuteOfDay % 60};
        // Every tick goes through the same schedule in time order, also those that print nothing,
        // so the matcher sees the sequence that a running changer would give it.
        const std::int32_t r = MatchAt(schedule, m);
        if (r >= 0)
            out << FormatTick(m) << "\t#" << (r + 1) << '\t' << ImagePathOf(schedule, r) << '\n';
    }
    std::cout << out.str();
    return 0;
}

#if defined(TOKINOE_CLI_RENDER) && !defined(TOKINOE_CLI_RENDER_HERE)
// The commands that draw with Qt run in tokinoe-cli-qt, beside this program,
// in place of this process.
int RunWithQt(const std::string& command, std::vector<std::string> args)
{
    // The two parts are joined as they are, so the folder must end in a separator.
    const std::string program = platform::ExecutableFolder() + TOKINOE_CLI_QT_NAME;
    // tokinoe-cli-qt reads the command from its first argument, just as this program does.
    args.insert(args.begin(), command);
    // When the start succeeds the other program takes over and this call does not come back.
    // Returning at all means failure, which is why the throw below has no condition.
    const std::string reason = platform::RunInstead(program, args);
    throw std::runtime_error(command + " needs " + program + ", which cannot be started: " + reason);
}
#endif

// Picks the command and fills in a missing FILE before calling it, as the commands themselves
// count on fixed argument positions. General help comes first, then the check of the name, then a
// command's own help, then the dispatch.
int Run(int argc, char** argv)
{
    std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
    if (args.empty())
        throw TUsageError("no command given (see 'tokinoe-cli --help')");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::string file;
        // Help should print even where the data file cannot be worked out, so the reason is shown
        // in place of the path.
        try {
            file = ProgramsDataFile();
        } catch (const std::exception& e) {
            file = std::string("(unknown: ") + e.what() + ")";
        }
        std::string help = MainHelp;
        const std::pair<std::string, std::string> slots[] = {{"{user folder}", platform::UserFolderWording()},
                                                             {"{data file}", file}};
        for (const auto& [slot, text] : slots)
            help.replace(help.find(slot), slot.size(), text);
        std::cout << help;
        return 0;
    }
#ifndef TOKINOE_CLI_RENDER
    // CommandHelp lists these two in every build, so they have to be caught before the lookup.
    // Even 'render --help' gets this message here.
    if (command == "render" || command == "resample")
        throw TUsageError(command + " is not part of this build: it draws pictures with Qt");
#endif
    const auto help = CommandHelp.find(command);
    if (help == CommandHelp.end())
        throw TUsageError("unknown command '" + command + "' (see 'tokinoe-cli --help')");
    // Looks at every argument, so a help option anywhere wins over running the command, and
    // nothing is opened or written.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << help->second;
            return 0;
        }
    if (command == "dump") {
        DefaultFile(args, args.empty());
        return Dump(args);
    }
    // Gets no default file from here: Import picks its target itself, since the programs' own
    // schedule is made in a different way from one for a named file.
    if (command == "import")
        return Import(args);
    if (command == "match") {
        // Only the shape of the first argument tells whether FILE was left out, as the number of
        // moments is open. With no arguments nothing is put in front and Match reports the usage.
        DefaultFile(args, !args.empty() && LooksLikeMoment(args[0]));
        return Match(args);
    }
#ifdef TOKINOE_CLI_RENDER
    // Has to come before the branches below, which would otherwise take every resample and bring
    // in a picture library that JPEG and BMP files do not need.
    if (command == "resample" && ResamplesWithoutQt(args))
        return Resample(args);
#endif
#ifdef TOKINOE_CLI_RENDER_HERE
    // On Windows the system draws the text and decodes the other kinds of
    // picture, in this process.
    if (command == "render" || command == "resample")
        RegisterWicDecoders();
    if (command == "render")
        return Render(args, ProgramsDataFile, [] { return std::make_unique<TGdiTextPainter>(); });
    if (command == "resample")
        return ResampleAnyPicture(args);
#elif defined(TOKINOE_CLI_RENDER)
    if (command == "render" || command == "resample")
        return RunWithQt(command, args);
#endif
    // Only schedule can get this far, as every other command has returned or thrown. Two arguments
    // are FROM and TO without FILE.
    DefaultFile(args, args.size() == 2);
    return Schedule(args);
}

}  // namespace
}  // namespace tokinoe::cli

int main(int argc, char** argv)
{
    // Comes before anything is printed, so that error messages with paths in them are covered as
    // well.
    tokinoe::platform::UseUtf8StandardStreams();
    try {
        return tokinoe::cli::Run(argc, argv);
    } catch (const std::exception& e) {
        // Usage errors, bad input and unreadable or unwritable files alike.
        std::cerr << "tokinoe-cli: " << e.what() << '\n';
        return 2;
    }
}
