/*
 * Checks one schedule record at the level of bytes and fields: its layout, its defaults, how two
 * records compare, and the code page 932 text in its length-prefixed strings. Records are filled
 * with a known byte first, so a test can tell bytes that were written from bytes left alone.
 * Layout tests read raw offsets, while comparison tests go through SameEntry, which ignores gaps
 * and leftover text. The last test assigns records through a whole schedule in memory; no test
 * here touches a file.
 */
#include "core/DataUnit.h"
#include "core/Schedule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace tokinoe;

namespace {

// Sets gaps and reserved bytes too, which assigning the fields one by one would not reach.
TWallEntry Filled(unsigned char byte)
{
    TWallEntry e;
    std::memset(&e, byte, sizeof e);
    return e;
}

// The view points into the caller's record, so later changes to the record show through it.
// Viewing an object as unsigned char is allowed by the aliasing rules.
const unsigned char* Bytes(const TWallEntry& e)
{
    return reinterpret_cast<const unsigned char*>(&e);
}

}  // namespace

TEST(WallEntryLayout, MultiByteFieldsAreLittleEndianAtTheirOffsets)
{
    TWallEntry e = Filled(0);
    e.Months = 0x0A01;
    e.Days = 0x40000001;
    e.Hours = 0x00800010;
    e.OverlayA.X = 0x1234;
    e.OverlayB.Y = 0xBEEF;
    e.OutlineColor = 0x00C0FFEE;
    // Must run before the bytes are read, since the fields were set in the machine's own order.
    // Afterwards Hours, 0x00800010 at offset 272, lies as 10 00 80 00, which puts 0x80 at 274.
    EntryToFileOrder(e);
    const unsigned char* b = Bytes(e);
    EXPECT_EQ(b[260], 0x01);
    EXPECT_EQ(b[261], 0x0A);
    EXPECT_EQ(b[264], 0x01);
    EXPECT_EQ(b[267], 0x40);
    EXPECT_EQ(b[272], 0x10);
    EXPECT_EQ(b[274], 0x80);
    EXPECT_EQ(b[542], 0x34);
    EXPECT_EQ(b[543], 0x12);
    EXPECT_EQ(b[806], 0xEF);
    EXPECT_EQ(b[807], 0xBE);
    EXPECT_EQ(b[932], 0xEE);
    EXPECT_EQ(b[934], 0xC0);
}

TEST(ClearEntry, SetsDefaultsAndLeavesUnmeaningBytes)
{
    TWallEntry e = Filled(0xAB);
    ClearEntry(e);
    const unsigned char* b = Bytes(e);
    EXPECT_EQ(e.Active, 0);
    EXPECT_EQ(e.ImagePath.Len, 0);
    // Fields are ORed together, so a single bit left over from the 0xAB fill in one of them fails
    // the check.
    EXPECT_EQ(e.Months | e.Weekdays | e.Minutes, 0);
    EXPECT_EQ(e.Days | e.Hours | e.BackColor | e.FontColor | e.OutlineColor, 0u);
    EXPECT_EQ(e.FontSize, 12);
    EXPECT_EQ(e.FontName.Len, 13);
    // Compares 14 bytes: the length byte and the 13 bytes of text, six double-byte characters and
    // one space.
    EXPECT_EQ(std::memcmp(&e.FontName, EntryDefaults::FontName, 14), 0);
    EXPECT_EQ(Utf8FromCp932(e.FontName.Bytes()), "ＭＳ ゴシック");
    EXPECT_EQ(e.CalendarPos, 6);
    EXPECT_EQ(e.CalendarSize, 1);
    EXPECT_EQ(e.CalendarColors, 3);
    EXPECT_EQ(e.OverlayA.X | e.OverlayA.Y | e.OverlayB.X | e.OverlayB.Y, 0);
    EXPECT_EQ(e.SoundPath.Len + e.ProgramPath.Len + e.CaptionText.Len, 0);
    // Gaps, the reserved tail, old text behind a zeroed length and the rest of
    // the font name area keep what they held.
    for (std::size_t off : {259u, 262u, 269u, 279u, 541u, 803u, 891u, 930u, 1453u, 1535u, 2u, 911u})
        EXPECT_EQ(b[off], 0xAB) << "offset " << off;
    EXPECT_TRUE(SameEntry(e, DefaultEntry()));
}

// Each row changes one thing in a copy of a cleared record.
struct SameCase {
    const char* Name;
    std::function<void(TWallEntry&)> Change;
    // The expected answer, whichever record is passed first.
    bool Same;
};

TEST(SameEntry, ComparesFieldsNotBytes)
{
    const SameCase cases[] = {
        {"gap byte", [](TWallEntry& e) { e.Gap262[1] = 7; }, true},
        {"reserved tail", [](TWallEntry& e) { e.Reserved[82] = 7; }, true},
        {"stale text past length", [](TWallEntry& e) { e.CaptionText.Text[5] = 'x'; }, true},
        {"overlay gap", [](TWallEntry& e) { e.OverlayB.Gap0 = 1; }, true},
        {"Active", [](TWallEntry& e) { e.Active = 1; }, false},
        {"LastTurn", [](TWallEntry& e) { e.LastTurn = 3; }, false},
        {"path letter case", [](TWallEntry& e) { e.ImagePath.Assign("c:\\A.BMP"); }, false},
        {"caption", [](TWallEntry& e) { e.CaptionText.Assign("x"); }, false},
        {"Minutes", [](TWallEntry& e) { e.Minutes = 1; }, false},
        {"OverlayB.Y", [](TWallEntry& e) { e.OverlayB.Y = 1; }, false},
        {"OverlayA.Transparent", [](TWallEntry& e) { e.OverlayA.Transparent = 1; }, false},
        {"OutlineColor", [](TWallEntry& e) { e.OutlineColor = 0x010000; }, false},
        {"ProgramPath", [](TWallEntry& e) { e.ProgramPath.Assign("a"); }, false},
        {"EraseOnExit", [](TWallEntry& e) { e.EraseOnExit = 1; }, false},
    };
    for (const SameCase& c : cases) {
        // Clearing keeps the 0x11 in the gaps, and the copy below takes it along, so the two
        // records differ only by the row's change.
        TWallEntry a = Filled(0x11);
        ClearEntry(a);
        a.ImagePath.Assign("C:\\a.bmp");
        TWallEntry b = a;
        c.Change(b);
        EXPECT_EQ(SameEntry(a, b), c.Same) << c.Name;
        EXPECT_EQ(SameEntry(b, a), c.Same) << c.Name;
    }
}

TEST(SameEntry, EmptyStringWithStaleTextEqualsCleanEmptyString)
{
    TWallEntry a = DefaultEntry();
    TWallEntry b = DefaultEntry();
    a.SoundPath.Assign("/old/sound.wav");
    // Zeroing the length alone leaves the old path's bytes in place behind it.
    a.SoundPath.Len = 0;
    EXPECT_TRUE(SameEntry(a, b));
}

TEST(ShortString, CutNeverSplitsADoubleByteCharacter)
{
    TShortString<5> s{};
    // "aあい" is 1 + 2 + 2 bytes and fits exactly; "abあい" does not.
    EXPECT_TRUE(s.Assign(Cp932FromUtf8("aあい")));
    EXPECT_EQ(s.Len, 5);
    // Needs 1 + 1 + 2 + 2 = 6 bytes. A cut at 5 would keep half of い, so 4 bytes are stored; false
    // reports the cut, not an untouched string.
    EXPECT_FALSE(s.Assign(Cp932FromUtf8("abあい")));
    EXPECT_EQ(s.Len, 4);
    EXPECT_EQ(Utf8FromCp932(s.Bytes()), "abあ");
    // A lead byte without its trail byte is dropped, not kept half.
    EXPECT_EQ(Cp932CutLength("\x82", 5), 0u);
}

TEST(Cp932, RoundTripsAndRefusesWhatItCannotHold)
{
    const std::string text = "C:\\壁紙\\ソフト.bmp ～①";
    const std::string cp932 = Cp932FromUtf8(text);
    // ソ ends with 0x5C, the byte of the backslash.
    EXPECT_NE(cp932.find("\x83\x5C"), std::string::npos);
    EXPECT_EQ(Utf8FromCp932(cp932), text);
    try {
        Cp932FromUtf8("photo😀.jpg");
        FAIL() << "an emoji has no code page 932 form";
    } catch (const TEncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("photo😀.jpg"), std::string::npos);
    }
    EXPECT_THROW(Cp932FromUtf8("\xFF\xFE"), TEncodingError);
    bool lossy = false;
    // The pair 85 40 has no character and becomes one U+FFFD, and reading resumes at z.
    EXPECT_EQ(Utf8FromCp932("a\x85\x40z", &lossy), "a\xEF\xBF\xBDz");
    EXPECT_TRUE(lossy);
    // The flag is still true from the call before, so this shows that a clean conversion resets
    // it.
    EXPECT_EQ(Utf8FromCp932("ok", &lossy), "ok");
    EXPECT_FALSE(lossy);
}

namespace {

// Returns by value on purpose: the test below depends on assigning from such a temporary.
TWallEntry EntryWith(std::uint32_t hours, std::uint16_t minutes, std::uint32_t backColor)
{
    TWallEntry e = DefaultEntry();
    e.Hours = hours;
    e.Minutes = minutes;
    e.BackColor = backColor;
    return e;
}

}  // namespace

// A record built by value and assigned into the schedule's packed array,
// where most records stand at addresses that are not a multiple of eight,
// keeps every field. MinGW-w64's GCC 12 at -O1 once dropped the stores to
// the inlined temporary, and the entries kept their old contents.
TEST(WallEntryLayout, ARecordBuiltByValueIsAssignedWhole)
{
    // Entries start zeroed, so a lost store shows up as 0 against the nonzero values expected
    // below.
    auto schedule = std::make_unique<TSchedule>();
    const std::function<void(TSchedule&)> assign = [](TSchedule& s) {
        s.Entries[0] = EntryWith(1u << 12, 0, 0x0000FF);
        s.Entries[1] = EntryWith(1u << 12, 2, 0x00FF00);
    };
    assign(*schedule);
    EXPECT_EQ(schedule->Entries[0].Hours, 1u << 12);
    EXPECT_EQ(schedule->Entries[0].BackColor, 0x0000FFu);
    EXPECT_EQ(schedule->Entries[1].Hours, 1u << 12);
    EXPECT_EQ(schedule->Entries[1].Minutes, 2u);
    EXPECT_EQ(schedule->Entries[1].BackColor, 0x00FF00u);
}
