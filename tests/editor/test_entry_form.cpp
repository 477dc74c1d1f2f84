// The entry form without a window: what the pages show for an entry, what
// they store back, and the admission of texts.
#include "editor/EntryForm.h"

#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace tokinoe;
using namespace tokinoe::editor;

namespace {

// The bytes are spelled out so the value does not depend on the encoding of the source. Joined to
// storable text, it makes the whole text one the entry must refuse.
const std::string Unstorable = "\xF0\x9F\x98\x80";  // U+1F600, not in code page 932

// Counts copies, not bytes: fifteen copies of "あ" are 45 bytes in UTF-8 but 30 in code page 932,
// the size that counts against a field. Zero or a negative n gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Turns stored bytes back into UTF-8 so that they compare with the literals in the tests. N is
// deduced, so one helper serves short strings of different capacities.
template <std::size_t N>
std::string Text(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

// An entry with every field off its default.
TWallEntry FullEntry()
{
    // A field added to the entry must be set here as well. Left at its default, it would pass the
    // round trip even if Show or Store dropped it.
    TWallEntry e = DefaultEntry();
    e.Active = 1;
    e.ImagePath.Assign(Cp932FromUtf8("/写真/富士山.jpg"));
    e.ByFolder = 1;
    // The masks stay within the boxes of their groups, since a bit without a box would not
    // survive. The other four set the first and the last box: days use bits 0 and 30, weekdays 0
    // and 6, hours 0 and 23, minutes 0 and 11.
    e.Months = 0x0A5A;
    e.Days = 0x4000'0001;
    e.Weekdays = 0x41;
    e.Hours = 0x80'0001;
    e.Minutes = 0x801;
    e.Layout = 7;
    e.BackColor = 0x00FF8000;
    e.OverlayA.Path.Assign(Cp932FromUtf8("/a.bmp"));
    e.OverlayA.X = 12;
    // The same 2000 at which the position calculator holds a coordinate in the test further down.
    e.OverlayA.Y = 2000;
    e.OverlayA.Transparent = 1;
    e.OverlayB.Path.Assign(Cp932FromUtf8("/ｂ.jpg"));
    e.OverlayB.X = 640;
    e.OverlayB.Y = 1;
    e.CaptionText.Assign(Cp932FromUtf8("春の朝"));
    // The last index that still shows as a selection; the list test below stores 9 and gets none.
    e.CaptionPos = 8;
    e.FontColor = 0x00123456;
    e.FontSize = 200;
    e.FontName.Assign(Cp932FromUtf8("ＭＳ 明朝"));
    e.FontStyle = 0x0B;
    e.Outline = 1;
    e.OutlineColor = 0x00FFFFFF;
    e.CalendarOn = 1;
    e.CalendarPos = 0;
    e.CalendarSize = 2;
    e.CalendarColors = 1;
    e.EraseOnExit = 1;
    e.ReloadCurrent = 1;
    e.SoundPath.Assign(Cp932FromUtf8("/音/鐘.wav"));
    e.ProgramPath.Assign(Cp932FromUtf8("/bin/起動"));
    return e;
}

// The view is stored into a default entry rather than back into the original. A field lost on the
// way out or on the way back therefore keeps its default and breaks the final comparison.
TEST(EntryForm, ShowThenStoreKeepsEveryField)
{
    const TWallEntry original = FullEntry();
    TEntryForm form;
    const TEntryView view = form.Show(original);
    EXPECT_EQ(view.ImagePath, "/写真/富士山.jpg");
    EXPECT_EQ(view.Masks[GroupDays], 0x4000'0001U);
    EXPECT_EQ(view.CaptionPos, 8);
    EXPECT_EQ(view.FontName, "ＭＳ 明朝");

    TWallEntry stored = DefaultEntry();
    // Copied by hand, so the comparison below says nothing about whether the form carries this
    // field.
    stored.Active = original.Active;
    const TStoreOutcome outcome = form.Store(view, stored);
    EXPECT_TRUE(outcome.Refusals.empty());
    EXPECT_TRUE(SameEntry(stored, original));
}

TEST(EntryForm, MasksKeepOnlyBitsWithBoxesAndTheToggleClearsOrFills)
{
    struct TCase { int Group; std::uint32_t All; };
    // Each All has one low bit for each box, so its bit count must equal the group's size: 12, 7,
    // 31, 24 and 12.
    const TCase cases[] = {
        {GroupMonths, 0xFFF}, {GroupWeekdays, 0x7F}, {GroupDays, 0x7FFF'FFFF},
        {GroupHours, 0xFF'FFFF}, {GroupMinutes, 0xFFF},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GroupSize(c.Group), std::popcount(c.All)) << c.Group;
        TWallEntry e = DefaultEntry();
        // All 32 bits go in and only those with a box come back; for the weekdays 0xFFFF'FFFF
        // becomes 0x7F.
        SetMask(e, c.Group, 0xFFFF'FFFF);
        EXPECT_EQ(MaskOf(e, c.Group), c.All) << c.Group;
        EXPECT_EQ(ToggledMask(c.Group, 0), c.All) << c.Group;
        // One ticked box is enough for the toggle to clear the group. The highest box is used, 1
        // << 6 for the weekdays, so that an off-by-one in the range would show.
        EXPECT_EQ(ToggledMask(c.Group, 1U << (GroupSize(c.Group) - 1)), 0U) << c.Group;
        // A bit without a box is no ticked box.
        EXPECT_EQ(ToggledMask(c.Group, ~c.All), c.All) << c.Group;
    }
}

// Boxes count from zero, so month box 11 is １２月 and hour box 0 is ０時. Day box 30 reads 月末 instead
// of a number. Minute boxes stand five apart, and their digits turn half-width from 10 on.
TEST(EntryForm, BoxCaptionsUseFullWidthDigitsBelowTen)
{
    struct TCase { int Group, Box; const char* Caption; };
    const TCase cases[] = {
        {GroupMonths, 0, "１月"},   {GroupMonths, 11, "１２月"}, {GroupWeekdays, 0, "日曜"},
        {GroupWeekdays, 6, "土曜"}, {GroupDays, 29, "３０日"},  {GroupDays, 30, "月末"},
        {GroupHours, 0, "０時"},    {GroupHours, 23, "２３時"}, {GroupMinutes, 1, "５分"},
        {GroupMinutes, 2, "10分"},  {GroupMinutes, 11, "55分"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BoxCaption(c.Group, c.Box), c.Caption) << c.Group << "/" << c.Box;
}

// A stored index the list does not have shows as no selection and is kept
// until the user picks an item.
TEST(EntryForm, ListIndexesOutsideTheListsShowNothingAndAreKept)
{
    TWallEntry e = FullEntry();
    e.CaptionPos = 9;
    e.CalendarPos = 200;
    e.CalendarSize = 3;
    e.CalendarColors = 4;
    TEntryForm form;
    TEntryView view = form.Show(e);
    // A view uses -1 for no selection. The stored 9, 200, 3 and 4 all lie past the ends of their
    // lists.
    EXPECT_EQ(view.CaptionPos, -1);
    EXPECT_EQ(view.CalendarPos, -1);
    EXPECT_EQ(view.CalendarSize, -1);
    EXPECT_EQ(view.CalendarColors, -1);
    // Storing the untouched view must not write the -1 into the entry, or opening an entry would
    // be enough to change it.
    form.Store(view, e);
    EXPECT_EQ(e.CaptionPos, 9);
    EXPECT_EQ(e.CalendarPos, 200);
    EXPECT_EQ(e.CalendarSize, 3);
    EXPECT_EQ(e.CalendarColors, 4);
    // Item 0 is a real choice and must replace the kept 3; only a negative index means that
    // nothing was picked.
    view.CalendarSize = 0;
    view.Layout = -1;  // no mode selected keeps the stored one
    form.Store(view, e);
    EXPECT_EQ(e.CalendarSize, 0);
    EXPECT_EQ(e.Layout, 7);
}

TEST(EntryForm, FontSizeIsOneByte)
{
    // Values are held at the ends of the byte instead of wrapping: 300 would otherwise turn into
    // 44.
    EXPECT_EQ(StoredFontSize(300), 255);
    EXPECT_EQ(StoredFontSize(-4), 0);
    EXPECT_EQ(FontButtonText(12), "size12");
    TWallEntry e = FullEntry();
    TEntryForm form;
    TEntryView view = form.Show(e);
    // The view can hold more than the entry's byte, so the limit is applied by Store. The size
    // becomes 255, where plain truncation would give 231.
    view.FontSize = 999;
    form.Store(view, e);
    EXPECT_EQ(e.FontSize, 255);
}

// Centring halves the room left over: (1024 - 100) / 2 = 462 and (768 - 50) / 2 = 359. With a 101
// by 51 picture the halves 461.5 and 358.5 drop to 461 and 358. An oversized picture would start
// at 1024 - 2000 = -976 and is held at 0, and 2560 is held at 2000.
TEST(EntryForm, PositionCalculatorPlacesByTheComposersRuleWithinTheSpinRange)
{
    struct TCase { int Item, W, H, ScreenW, ScreenH, X, Y; };
    const TCase cases[] = {
        {0, 100, 50, 1024, 768, 0, 0},       // the blank line: the corner
        {1, 100, 50, 1024, 768, 0, 0},       // 左上
        {2, 100, 50, 1024, 768, 0, 359},     // 左中
        {5, 100, 50, 1024, 768, 462, 359},   // 中央
        {5, 101, 51, 1024, 768, 461, 358},   // halves truncate
        {9, 100, 50, 1024, 768, 924, 718},   // 右下
        {9, 2000, 1000, 1024, 768, 0, 0},    // larger than the screen
        {9, 0, 0, 2560, 1440, 2000, 1440},   // past the spin's end
        {10, 100, 50, 1024, 768, 0, 0},      // no such item
    };
    for (const TCase& c : cases) {
        const TPoint at = OverlayPosition(c.Item, c.W, c.H, c.ScreenW, c.ScreenH);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(at, (TPoint{c.X, c.Y})) << c.Item << " " << c.W << "x" << c.H;
    }
}

// The limits count bytes in code page 932, and a text is taken whole or not at all. Fifteen "あ"
// fill the 30 bytes of the font name exactly; one more "a" makes 31, and the message gives both
// numbers and repeats the text.
TEST(EntryForm, TextsAreAdmittedWholeInCodePage932AndTheirCapacity)
{
    EXPECT_EQ(RefusalOf(TTextField::ImagePath, Repeat("a", 255)), "");
    EXPECT_EQ(RefusalOf(TTextField::FontName, Repeat("あ", 15)), "");
    EXPECT_EQ(RefusalOf(TTextField::FontName, Repeat("あ", 15) + "a"),
              "フォント名が長すぎるため保存できません（シフトJISで 31 バイト。保存できるのは 30 "
              "バイトまでです）。\n" + Repeat("あ", 15) + "a");
    EXPECT_EQ(RefusalOf(TTextField::Caption, "春" + Unstorable),
              "文字に、シフトJIS（コードページ932）で表せない文字が含まれているため保存できません。\n春" +
                  Unstorable);
    EXPECT_NE(RefusalOf(TTextField::SoundPath, Repeat("a", 256)).find("256 バイト"), std::string::npos);
}

// Each text field refused on its own: the field keeps the entry's value,
// every other field takes what the page shows, and the refusal names the
// field.
TEST(EntryForm, ARefusedTextKeepsItsFieldAndTheRestIsStored)
{
    struct TCase {
        const char* Name;
        // Plain function pointers suffice because the lambdas capture nothing; Unstorable and the
        // helpers have namespace scope.
        void (*Spoil)(TEntryView&);
        std::string (*Field)(const TWallEntry&);
        // The words the refusal must begin with, so that the user can tell which field was meant.
        const char* What;
    };
    // Both reasons for a refusal occur: characters outside the code page, and length. The long
    // ones are 256 bytes for overlay A and 41 two-byte characters, 82 bytes, for the caption.
    const TCase cases[] = {
        {"image", [](TEntryView& v) { v.ImagePath = "/" + Unstorable; },
         [](const TWallEntry& e) { return Text(e.ImagePath); }, "画像ファイル名"},
        {"overlay A", [](TEntryView& v) { v.Overlays[0].Path = Repeat("a", 256); },
         [](const TWallEntry& e) { return Text(e.OverlayA.Path); }, "追加画像 A"},
        {"overlay B", [](TEntryView& v) { v.Overlays[1].Path = Unstorable; },
         [](const TWallEntry& e) { return Text(e.OverlayB.Path); }, "追加画像 B"},
        {"caption", [](TEntryView& v) { v.CaptionText = Repeat("字", 41); },
         [](const TWallEntry& e) { return Text(e.CaptionText); }, "文字"},
        {"font", [](TEntryView& v) { v.FontName = Unstorable; },
         [](const TWallEntry& e) { return Text(e.FontName); }, "フォント名"},
        {"sound", [](TEntryView& v) { v.SoundPath = Unstorable; },
         [](const TWallEntry& e) { return Text(e.SoundPath); }, "音声ファイル名"},
        {"program", [](TEntryView& v) { v.ProgramPath = Unstorable; },
         [](const TWallEntry& e) { return Text(e.ProgramPath); }, "起動ファイル名"},
    };
    for (const TCase& c : cases) {
        TWallEntry e = FullEntry();
        const std::string before = c.Field(e);
        // A new form for each case, since a form remembers which typed boxes it has already
        // reported.
        TEntryForm form;
        TEntryView view = form.Show(e);
        c.Spoil(view);
        // Two unrelated edits travel in the same store; they must arrive although another field is
        // refused.
        view.Masks[GroupHours] = 0x3;
        view.Outline = false;
        const TStoreOutcome outcome = form.Store(view, e);
        EXPECT_EQ(c.Field(e), before) << c.Name;
        EXPECT_EQ(e.Hours, 0x3U) << c.Name;
        EXPECT_EQ(e.Outline, 0) << c.Name;
        ASSERT_EQ(outcome.Refusals.size(), 1U) << c.Name;
        // A search backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(outcome.Refusals[0].rfind(c.What, 0), 0U) << outcome.Refusals[0];
        EXPECT_EQ(outcome.Message(), outcome.Refusals[0]);
        // The four flags follow the case's name. For the caption, sound and program cases all of
        // them must stay false.
        EXPECT_EQ(outcome.ImagePathRefused, std::string(c.Name) == "image") << c.Name;
        EXPECT_EQ(outcome.OverlayRefused[0], std::string(c.Name) == "overlay A") << c.Name;
        EXPECT_EQ(outcome.OverlayRefused[1], std::string(c.Name) == "overlay B") << c.Name;
        EXPECT_EQ(outcome.FontRefused, std::string(c.Name) == "font") << c.Name;
    }
}

// A typed box is refused when its text turns unstorable, not again at each
// key while it stays so; the reason stays at hand until the text is mended
// or another entry is shown.
TEST(EntryForm, ATypedRefusalIsReportedOnceWhileTheTextStaysUnstorable)
{
    TWallEntry e = FullEntry();
    TEntryForm form;
    TEntryView view = form.Show(e);
    view.SoundPath = "/" + Unstorable;
    view.ImagePath = Unstorable;  // a label is refused at every store
    TStoreOutcome outcome = form.Store(view, e);
    // The picture's refusal comes before the sound's, which is why index 1 is compared with the
    // typed sound box below.
    ASSERT_EQ(outcome.Refusals.size(), 2U);
    EXPECT_EQ(outcome.Message(), outcome.Refusals[0] + "\n" + outcome.Refusals[1]);
    EXPECT_EQ(form.TypedRefusal(TypedSound), outcome.Refusals[1]);
    EXPECT_EQ(form.TypedRefusal(TypedCaption), "");

    // One more key while the text is still unstorable: the store no longer lists the sound, but
    // the reason kept for the box is renewed with the current text.
    view.SoundPath += "x";
    outcome = form.Store(view, e);
    ASSERT_EQ(outcome.Refusals.size(), 1U);
    EXPECT_TRUE(outcome.ImagePathRefused);
    EXPECT_NE(form.TypedRefusal(TypedSound).find("x"), std::string::npos);
    EXPECT_EQ(Text(e.SoundPath), "/音/鐘.wav");

    view.ImagePath = "/b.jpg";
    view.SoundPath = "/音/鈴.wav";
    outcome = form.Store(view, e);
    EXPECT_TRUE(outcome.Refusals.empty());
    EXPECT_EQ(form.TypedRefusal(TypedSound), "");
    EXPECT_EQ(Text(e.SoundPath), "/音/鈴.wav");

    view.ProgramPath = Unstorable;
    EXPECT_EQ(form.Store(view, e).Refusals.size(), 1U);
    // Showing an entry, even the same one, forgets the typed refusals. The view still holds the
    // bad program path, so the next store counts as a first refusal.
    form.Show(e);
    EXPECT_EQ(form.TypedRefusal(TypedProgram), "");
    EXPECT_EQ(form.Store(view, e).Refusals.size(), 1U);  // reported again after a new show
}

}  // namespace
