/*
 * Runs the folder rotation against real files in a temporary folder. The first tests call
 * NextFolderImage directly and fix its order, what it skips and when it hands the path back
 * unchanged. The FolderStep tests go through TSchedule::FindEntry, which moves a folder entry to
 * its next picture when the current hour, day or minute differs from the entry's LastTurn. The
 * result of each call depends on LastTurn and LastEntry left by the calls before it, so the order
 * of the calls matters.
 */
#include "TempDir.h"
#include "core/DataUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace tokinoe;
using tokinoe::test::TempDir;

namespace {

// The files hold a single byte and no picture, so names and file kinds alone decide the rotation.
void Touch(const TempDir& dir, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        dir.Write(n, "x");
}

// The whole rotation, starting from `first`, until it comes back.
std::vector<std::string> Cycle(const TempDir& dir, const std::string& first)
{
    std::vector<std::string> seen{first};
    std::string path = dir.Folder() + first;
    // The bound ends a rotation that never returns to `first`. The list is then too long and the
    // caller's comparison fails.
    for (int i = 0; i < 50; ++i) {
        path = NextFolderImage(path);
        // Folder() ends with its separator, so cutting its length leaves the bare name.
        const std::string name = path.substr(dir.Folder().size());
        if (name == first)
            break;
        seen.push_back(name);
    }
    return seen;
}

}  // namespace

TEST(NextFolderImage, BitmapsThenJpgThenJpegAndWrapAround)
{
    TempDir dir;
    Touch(dir, {"c.jpeg", "b.jpg", "a.bmp", "notes.txt", "z.png"});
    EXPECT_EQ(NextFolderImage(dir.File("b.jpg")), dir.File("c.jpeg"));
    EXPECT_EQ(NextFolderImage(dir.File("c.jpeg")), dir.File("a.bmp"));
    EXPECT_EQ(NextFolderImage(dir.File("a.bmp")), dir.File("b.jpg"));
}

TEST(NextFolderImage, OrderWithinAGroupIgnoresLetterCaseThenBytes)
{
    TempDir dir;
    // The names separate the rules: "10" comes before "9" because digits compare as characters,
    // not numbers. Fullwidth "ａ" comes before "Ｂ" only if their case is ignored too, as its code
    // is the higher one. "_x" after "C" shows that letters compare as capitals.
    Touch(dir, {"b.BMP", "C.bmp", "A.bmp", "_x.bmp", "Ｂ.jpg", "ａ.jpg", "10.JPEG", "9.jpeg",
                ".hidden.jpg"});
    std::filesystem::create_directory(dir.Path("folder.bmp"));
#ifdef _WIN32
    // One name per letter case there: "a.bmp" would be "A.bmp".
    const std::vector<std::string> sameLetter;
#else
    Touch(dir, {"a.bmp"});
    // A link whose target is missing has a picture's name but no file behind it, so it must not
    // appear in the cycle.
    std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling.bmp"));
    const std::vector<std::string> sameLetter{"a.bmp"};
#endif
    // "A.bmp" and "a.bmp" tie when case is ignored, and the byte order then puts the capital
    // first.
    std::vector<std::string> expected{"A.bmp"};
    expected.insert(expected.end(), sameLetter.begin(), sameLetter.end());
    for (const char* name : {"b.BMP", "C.bmp", "_x.bmp", ".hidden.jpg", "ａ.jpg", "Ｂ.jpg", "10.JPEG", "9.jpeg"})
        expected.push_back(name);
    EXPECT_EQ(Cycle(dir, "A.bmp"), expected);
}

TEST(NextFolderImage, SkipsWhatIsNotARegularFile)
{
    TempDir dir;
    Touch(dir, {"a.bmp", "c.bmp"});
    // Sorts between the two files, so it would be the next name if directories were not skipped.
    std::filesystem::create_directory(dir.Path("b.bmp"));
    EXPECT_EQ(NextFolderImage(dir.File("a.bmp")), dir.File("c.bmp"));
#ifndef _WIN32
    const std::string socketPath = dir.File("b2.bmp");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The struct is zeroed and its last byte is left out of the copy, which keeps the path
    // terminated.
    socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket's node in the folder, under a name that sorts between a.bmp and
    // c.bmp.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(NextFolderImage(dir.File("a.bmp")), dir.File("c.bmp"));
    close(fd);
#endif
}

// A path the entry cannot hold whole, by its length or by a character code
// page 932 lacks, is passed over: stored cut, it would name no file.
TEST(NextFolderImage, SkipsPathsTheEntryCannotHold)
{
    TempDir dir;
    // Bytes left for a name, counted as the entry stores them.
    const std::size_t room = 255 - Cp932FromUtf8(dir.Folder()).size();
    // The tail "1.bmp" is 5 bytes, so this name fills the room exactly and the next one is a byte
    // too long.
    const std::string fits = std::string(room - 5, 'a') + "1.bmp";
    const std::string oneOver = std::string(room - 4, 'a') + "2.bmp";
    // Each kana is 3 bytes of UTF-8 but 2 of code page 932: this one fits.
    const std::string kana = std::string(room - 5 - 2 * 4, 'a') + "あいうえ3.bmp";
    const std::string notInCodePage = "b😀.bmp";
    for (const std::string& name : {fits, oneOver, kana, notInCodePage, std::string("c.bmp")})
        dir.Write(name, "x");
    // The two refused names would sort within this cycle: oneOver after `fits`, and the emoji name
    // after `kana`. `kana` is 4 bytes over the room when counted in UTF-8, so it appears only if
    // the code page bytes are counted.
    EXPECT_EQ(Cycle(dir, "c.bmp"), (std::vector<std::string>{"c.bmp", fits, kana}));
}

TEST(NextFolderImage, UnknownCurrentFileOrFolderGivesThePathBack)
{
    TempDir dir;
    Touch(dir, {"a.bmp", "b.bmp"});
    // "A.BMP" is unknown although a.bmp exists: letter case is ignored for sorting, not for
    // finding the current file.
    for (const std::string& path :
         {dir.File("deleted.bmp"), dir.File("A.BMP"), dir.Folder(), dir.Folder() + "none/a.bmp",
          std::string("C:\\Pictures\\a.bmp")})
        EXPECT_EQ(NextFolderImage(path), path);
    TempDir single;
    Touch(single, {"only.jpg"});
    EXPECT_EQ(NextFolderImage(single.File("only.jpg")), single.File("only.jpg"));
}

namespace {

// A schedule over a temporary folder with three pictures and a clock fixed at day 50. Dir must
// stay declared before S, whose initializer uses its path.
struct FolderSchedule {
    TempDir Dir;
    TSchedule S = TSchedule::InFolder(Dir.Folder(), [] { return TToday{2026, 50}; });
    FolderSchedule()
    {
        Touch(Dir, {"1.bmp", "2.bmp", "3.bmp"});
        for (TWallEntry& e : S.Entries)
            e = DefaultEntry();
        S.LastEntry = DefaultEntry();
    }
    // Makes an entry rotate from `current`, with the path in code page 932 as entries store it.
    // The caller still has to set a mask and Active, or the entry cannot win.
    TWallEntry& Folder(int index, const char* current, std::uint8_t lastTurn)
    {
        TWallEntry& e = S.Entries[index];
        e.ByFolder = 1;
        e.ImagePath.Assign(Cp932FromUtf8(Dir.File(current)));
        e.LastTurn = lastTurn;
        return e;
    }
    std::string Current(int index) const { return Utf8FromCp932(S.Entries[index].ImagePath.Bytes()); }
};

}  // namespace

TEST(FolderStep, HourlyEntryAdvancesOncePerHour)
{
    FolderSchedule f;
    TWallEntry& e = f.Folder(0, "1.bmp", 0);
    e.Hours = 0xFFFFFF;
    e.Active = 1;
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 10, 0), 0);
    EXPECT_EQ(f.Current(0), f.Dir.File("2.bmp"));
    EXPECT_EQ(f.S.Entries[0].LastTurn, 10);
    // LastEntry has to be the record after the advance. A copy from before it would differ from
    // the entry and cause a redraw at 10:05.
    EXPECT_TRUE(SameEntry(f.S.LastEntry, f.S.Entries[0]));
    for (std::uint16_t minute = 5; minute < 60; minute += 5)
        EXPECT_EQ(f.S.FindEntry(2, 19, 4, 10, minute), -1) << minute;
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 11, 0), 0);
    EXPECT_EQ(f.Current(0), f.Dir.File("3.bmp"));
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 12, 0), 0);
    EXPECT_EQ(f.Current(0), f.Dir.File("1.bmp"));
}

TEST(FolderStep, MinuteEntryAdvancesAtEveryTick)
{
    FolderSchedule f;
    TWallEntry& e = f.Folder(0, "1.bmp", 0);
    // Twelve bits, one for each five-minute slot of the hour.
    e.Minutes = 0xFFF;
    e.Active = 1;
    const char* expected[] = {"1.bmp", "2.bmp", "3.bmp", "1.bmp"};
    // Minute 0 equals the default LastTurn 0: no advance, but a new entry.
    for (int tick = 0; tick < 4; ++tick) {
        EXPECT_EQ(f.S.FindEntry(2, 19, 4, 10, static_cast<std::uint16_t>(tick * 5)), 0);
        EXPECT_EQ(f.Current(0), f.Dir.File(expected[tick])) << tick;
    }
    // The minute itself is the unit value, not its slot.
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 10, 16), 0);
    // Minute 16 shares slot 3 with minute 15 of the last tick, yet the entry is returned again,
    // because LastTurn compares 15 with 16.
    EXPECT_EQ(f.S.Entries[0].LastTurn, 16);
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 10, 16), -1);
}

TEST(FolderStep, DeletedPictureKeepsItsPathAndRedrawsOnEveryUnitChange)
{
    FolderSchedule f;
    TWallEntry& e = f.Folder(0, "2.bmp", 9);
    e.Hours = 0xFFFFFF;
    e.Active = 1;
    std::filesystem::remove(f.Dir.Path("2.bmp"));
    for (std::uint16_t hour : std::initializer_list<std::uint16_t>{10, 11, 12}) {
        // The path cannot advance, so LastTurn is the field that changes between hours and makes
        // the entry count as new.
        EXPECT_EQ(f.S.FindEntry(2, 19, 4, hour, 0), 0);
        EXPECT_EQ(f.Current(0), f.Dir.File("2.bmp"));
        EXPECT_EQ(f.S.Entries[0].LastTurn, hour);
        EXPECT_EQ(f.S.FindEntry(2, 19, 4, hour, 30), -1);
    }
}

TEST(FolderStep, ReturningEntryAdvancesAtOnceAndLastTurn255AlwaysAdvances)
{
    FolderSchedule f;
    // 255 is no possible day, hour or minute, so the first match is sure to differ from it.
    TWallEntry& daily = f.Folder(0, "1.bmp", 255);
    daily.Days = 0x7FFFFFFF;
    daily.Active = 1;
    // A finer entry takes over at 12:xx on the 19th.
    TWallEntry& noon = f.S.Entries[1];
    noon.Hours = 1u << 12;
    noon.Active = 1;

    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 11, 0), 0);  // 255 differs from day 19
    EXPECT_EQ(f.Current(0), f.Dir.File("2.bmp"));
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 12, 0), 1);
    // The noon entry was shown last, so the daily one counts as new and is returned, but LastTurn
    // is still 19 and its picture stays.
    EXPECT_EQ(f.S.FindEntry(2, 19, 4, 13, 0), 0);  // back, same day: no advance
    EXPECT_EQ(f.Current(0), f.Dir.File("2.bmp"));
    EXPECT_EQ(f.S.FindEntry(2, 20, 5, 12, 0), 1);
    EXPECT_EQ(f.S.FindEntry(2, 20, 5, 13, 0), 0);  // back on a new day: advances
    EXPECT_EQ(f.Current(0), f.Dir.File("3.bmp"));
}
