// The editor's whole flow through a recording view: what each user action
// stores, shows, asks and tells, with no window. The same suite runs on
// Linux and under Wine, so both editor windows rest on what it checks.
#include "editor/SetController.h"

#include "core/ErrorText.h"
#include "core/Version.h"
#include "editor/EditorTexts.h"
#include "editor/YearPreview.h"
#include "platform/Cp932.h"
#include "tests/support/BmpFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

using namespace tokinoe;
using namespace tokinoe::editor;
using test::TempDir;

namespace {

// Serves the choosers and the typed boxes alike as text the entry must refuse, so that each way in
// is tried with the same input.
const std::string Unstorable = "\xF0\x9F\x98\x80";  // U+1F600: code page 932 has no such letter

// Entries hold code page 932 bytes while the view works in UTF-8, so stored text is converted
// before it is compared.
template <std::size_t N>
std::string Text(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

// Shows what it is given, reads back what it shows, answers from queues and
// records every question and box.
class TRecordingView : public TSetView {
public:
    // What the window shows.
    TStripView Strip{};
    // -1 means never shown; 0 would look like a scroll to the start.
    int ScrollPosition = -1;
    // Counted so that a test can tell an action that does nothing from one that shows the same
    // position again.
    int ScrollCalls = 0;
    // This is also what ReadEntry gives back. A test edits it as a user would edit the pages and
    // then calls StoreShown.
    TEntryView Shown;
    int ShowEntryCalls = 0;
    int UpdateCalls = 0;
    std::array<TSmallPicture, 2> OverlayPictures{};
    // Set to 0, the blank line, whenever a whole entry is shown, and left alone by a mere update.
    std::array<int, 2> PositionItem{-1, -1};
    // The reason last given for each typed box; empty means that the box has none.
    std::array<std::string, TypedCount> Tips{};
    // Neither starts at a value the tests store, so a check on 0 or 1 proves that the options were
    // really shown.
    int RunMode = -1, CpuCheck = -1;
    std::string ReadMe, Version;

    // The user's answers, and what was asked.
    std::deque<std::optional<std::string>> Files;
    // Holds the kind together with the path the chooser was opened on, recorded even when the
    // answer is a cancel.
    std::vector<std::pair<TFileKind, std::string>> FilesAsked;
    // Empty stands for Cancel, here and in the font answer below.
    std::optional<std::uint32_t> Color;
    std::optional<TFontChoice> Font;
    std::vector<TFontChoice> FontsAsked;
    bool AllClear = true;
    int AllClearAsked = 0;
    TUnreadAnswer Unread = TUnreadAnswer::Save;
    TConflictChoice Conflict = TConflictChoice::Ours;
    std::vector<std::vector<TFieldConflict>> ConflictsAsked;
    TSaveFailedAnswer SaveFailedAnswer = TSaveFailedAnswer::KeepEditing;
    std::vector<std::string> SaveFailures;
    std::vector<std::string> Told;
    // Empty means that playing started; a value is handed to the controller as the player's
    // refusal.
    std::optional<TSoundFailure> PlayFailure;
    std::vector<std::string> Played;
    int Stopped = 0;
    platform::TResult OpenResult = platform::TResult::Success();
    std::vector<std::pair<std::string, bool>> Opened;
    int Previews = 0;
    // Runs while the preview counts as open, so a test can look at the schedule at that very
    // moment.
    std::function<void()> DuringPreview;

    void ShowStrip(const TStripView& strip) override { Strip = strip; }
    void ShowScroll(int position) override
    {
        ScrollPosition = position;
        ++ScrollCalls;
    }
    void ShowEntry(const TEntryView& view) override
    {
        Shown = view;
        // The position lists are no part of the entry view, so a newly shown entry has to put them
        // back itself. UpdateEntry leaves them as they are.
        PositionItem = {0, 0};
        ++ShowEntryCalls;
    }
    void UpdateEntry(const TEntryView& view) override
    {
        Shown = view;
        ++UpdateCalls;
    }
    // Returns the edits a test made to Shown as well as what the controller last put there.
    TEntryView ReadEntry() override { return Shown; }
    void ShowOverlayPicture(int overlay, const TSmallPicture& picture) override
    {
        // The checked access turns a wrong overlay number into an exception, not a write past the
        // array.
        OverlayPictures.at(static_cast<std::size_t>(overlay)) = picture;
    }
    void ShowPositionItem(int overlay, int item) override { PositionItem.at(static_cast<std::size_t>(overlay)) = item; }
    void ShowTypedRefusal(TTypedBox box, const std::string& reason) override { Tips.at(box) = reason; }
    void ShowRunOptions(int runMode, int cpuCheck) override
    {
        RunMode = runMode;
        CpuCheck = cpuCheck;
    }
    void ShowGuide(const std::string& readMe, const std::string& version) override
    {
        ReadMe = readMe;
        Version = version;
    }
    std::optional<std::string> ChooseFile(TFileKind kind, const std::string& current) override
    {
        FilesAsked.emplace_back(kind, current);
        // No answer left counts as Cancel. A queued empty optional means the same, so a test can
        // give it either way.
        if (Files.empty())
            return std::nullopt;
        // Copied out first, because pop_front destroys the element.
        auto answer = Files.front();
        Files.pop_front();
        return answer;
    }
    std::optional<std::uint32_t> ChooseColor() override { return Color; }
    std::optional<TFontChoice> ChooseFont(const TFontChoice& current) override
    {
        FontsAsked.push_back(current);
        return Font;
    }
    bool ConfirmAllClear() override
    {
        ++AllClearAsked;
        return AllClear;
    }
    std::optional<TSoundFailure> PlaySound(const std::string& path) override
    {
        // Recorded before the result is known, so an attempt that fails counts as played here too.
        Played.push_back(path);
        return PlayFailure;
    }
    void StopSound() override { ++Stopped; }
    platform::TResult Open(const std::string& target, bool isLink) override
    {
        Opened.emplace_back(target, isLink);
        return OpenResult;
    }
    void RunPreview() override
    {
        ++Previews;
        // Calling an empty std::function would throw, and most tests set none.
        if (DuringPreview)
            DuringPreview();
    }
    TUnreadAnswer SaveOverUnreadFile(const std::string&) override { return Unread; }
    TConflictChoice ChooseOnConflict(const std::string&, const std::vector<TFieldConflict>& conflicts) override
    {
        // The whole list is kept so that a test can check which fields were in conflict, not just
        // how many.
        ConflictsAsked.push_back(conflicts);
        return Conflict;
    }
    TSaveFailedAnswer SaveFailed(const std::string& reason) override
    {
        SaveFailures.push_back(reason);
        return SaveFailedAnswer;
    }
    void Tell(const std::string& message) override { Told.push_back(message); }
};

// Tests write files into the folder first, then call Start, which loads them through the
// controller. C() is valid only after Start, because there is no controller before it. The
// schedule and the view are open to the tests, so results can be checked on both sides.
class SetController : public ::testing::Test {
protected:
    // A schedule file with every entry cleared and the run options set.
    void WriteSchedule(const std::function<void(TSchedule&)>& edit = {})
    {
        // A schedule of its own does the writing. The fixture's Schedule learns of the data only
        // when Start loads the file, as it would in the program.
        TSchedule s = TSchedule::InFolder(Dir.Folder());
        for (TWallEntry& e : s.Entries)
            ClearEntry(e);
        // The two options get different values, so showing one in place of the other would be
        // noticed.
        s.RunMode = 1;
        s.CpuCheck = 0;
        // The edit comes after the clearing and the options, so it can override either. Without an
        // argument the function is empty and is skipped.
        if (edit)
            edit(s);
        s.SaveSchedule();
    }
    TSetController& Start()
    {
        Controller_ = std::make_unique<TSetController>(Schedule, View);
        // Given before the load so that the size is known from the first view on. The overlay
        // positions expected below are worked out from 1920 by 1080.
        Controller_->SetScreenSize(1920, 1080);
        Controller_->Load();
        return *Controller_;
    }
    TSetController& C() { return *Controller_; }
    TWallEntry& Entry(int i) { return Schedule.Entries.at(static_cast<std::size_t>(i)); }
    // Writes a bitmap of a single colour, so a pixel taken anywhere in its scaled copy can be
    // compared with that colour. Returns the full path, the form in which entries hold it.
    std::string Picture(const std::string& name, int w, int h, test::TRgb color = {200, 40, 40})
    {
        Dir.Write(name, test::Bmp24(w, h, [&](int, int) { return color; }));
        return Dir.File(name);
    }
    // Begins with the letters of a bitmap but has no header after them. The file exists and can be
    // read; only the decoding fails.
    std::string Damaged(const std::string& name)
    {
        Dir.Write(name, "BM this is no bitmap");
        return Dir.File(name);
    }

    TempDir Dir;
    // Declared after Dir, whose folder it needs while it is being built. The day is fixed so that
    // no result depends on when the suite runs.
    TSchedule Schedule = TSchedule::InFolder(Dir.Folder(), [] { return TToday{2026, 100}; });
    TRecordingView View;
    // Declared last and so destroyed first, while the schedule and the view it was given still
    // exist.
    std::unique_ptr<TSetController> Controller_;
};

TEST_F(SetController, TheStartShowsEntryOneTheStripTheRunOptionsAndTheGuide)
{
    const std::string red = Picture("赤.bmp", 120, 90);
    WriteSchedule([&](TSchedule& s) {
        s.Entries[0].ImagePath.Assign(Cp932FromUtf8(red));
        s.Entries[0].Months = 0x5;
    });
    // The name is in mixed case and the text in code page 932 with CRLF line ends, while the page
    // must show UTF-8 with bare line feeds.
    Dir.Write("readme.TXT", Cp932FromUtf8("ときのえの説明\r\n二行目\r\n"));
    Start();

    EXPECT_EQ(View.RunMode, 1);
    EXPECT_EQ(View.CpuCheck, 0);
    EXPECT_EQ(View.ScrollPosition, 0);
    // With the scroll at 0, panel n stands for entry number n + 1, and only the first panel is
    // selected.
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        EXPECT_EQ(View.Strip[static_cast<std::size_t>(n)].Number, n + 1);
        EXPECT_EQ(View.Strip[static_cast<std::size_t>(n)].Selected, n == 0);
    }
    const TSmallPicture& thumb = View.Strip[0].Thumbnail;
    ASSERT_FALSE(thumb.Empty());
    EXPECT_EQ(thumb.Picture->Width(), TPictureCache::ThumbnailSide);
    EXPECT_EQ(thumb.Picture->Height(), TPictureCache::ThumbnailSide);
    // A red picture stays red when it is made small.
    const std::uint8_t* middle = thumb.Picture->Row(30) + 30 * 3;
    // Pixels lie in the order blue, green, red, so the bytes are read back to front to compare
    // with red, green, blue.
    EXPECT_EQ((std::array<int, 3>{middle[2], middle[1], middle[0]}), (std::array<int, 3>{200, 40, 40}));
    // Entry 2 has no picture; its panel stays empty and nothing is told about it.
    EXPECT_TRUE(View.Strip[1].Thumbnail.Empty());
    EXPECT_EQ(View.Shown.ImagePath, red);
    EXPECT_EQ(View.Shown.Masks[GroupMonths], 0x5u);
    EXPECT_EQ(View.ReadMe, "ときのえの説明\n二行目\n");
    EXPECT_EQ(View.Version, std::string(VersionText) + Version());
    EXPECT_TRUE(View.Told.empty());
}

// The first view decodes the six thumbnails side by side: each panel gets
// its own picture, and one that cannot be decoded is still told once.
TEST_F(SetController, TheStripsThumbnailsAreMadeSideBySideAndAFailureIsToldOnce)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back(Picture("色" + std::to_string(i) + ".bmp", 200 + 10 * i, 150,
                                {static_cast<std::uint8_t>(40 * i), 100, 200}));
    // The sixth file fills the last panel, so the failure comes up among the good pictures in the
    // same first view.
    paths.push_back(Damaged("壊れ.bmp"));
    WriteSchedule([&](TSchedule& s) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            s.Entries[i].ImagePath.Assign(Cp932FromUtf8(paths[i]));
    });
    Start();
    for (int n = 0; n < 5; ++n) {
        const TSmallPicture& thumb = View.Strip[static_cast<std::size_t>(n)].Thumbnail;
        ASSERT_FALSE(thumb.Empty()) << n;
        // Offset 2 within a pixel is red, the one colour value that differs between the files.
        EXPECT_EQ(thumb.Picture->Row(30)[30 * 3 + 2], 40 * n) << n;  // its own red
    }
    EXPECT_TRUE(View.Strip[5].Thumbnail.Empty());
    ASSERT_EQ(View.Told.size(), 1u);
    EXPECT_NE(View.Told[0].find("壊れ.bmp"), std::string::npos) << View.Told[0];
    // Scrolling by one and back asks for the strip's pictures again; the failure must be
    // remembered, not told a second time.
    C().Scroll(1);
    C().Scroll(0);
    EXPECT_EQ(View.Told.size(), 1u);
    // Only the five decoded pictures are counted; the failed one takes no place.
    EXPECT_EQ(C().Pictures().SmallCount(), 5u);
}

TEST(ReadMeText, IsFoundInAnyLetterCaseAndReadAsUtf8OrCodePage932)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Shown;
    };
    // The first case has a byte order mark, which must not be shown. CRLF becomes a line feed, but
    // a carriage return on its own, as in the third case, stays.
    const TCase cases[] = {
        {"ReadMe.txt", "\xEF\xBB\xBF" "一行目\r\n二行目", "一行目\n二行目"},
        {"README.TXT", Cp932FromUtf8("シフトJIS\n"), "シフトJIS\n"},
        {"readme.txt", "plain\rold Mac line", "plain\rold Mac line"},
    };
    for (const TCase& c : cases) {
        // Each case has its own folder, since names that differ only in case would be one file on
        // some file systems.
        TempDir dir;
        dir.Write(c.Name, c.Bytes);
        EXPECT_EQ(ReadMeText(dir.Folder()), c.Shown) << c.Name;
    }
    // A similar name with another extension is not taken, and finding nothing gives an empty text,
    // not an error.
    TempDir none;
    none.Write("ReadMe.md", "not this one");
    EXPECT_EQ(ReadMeText(none.Folder()), "");
}

TEST_F(SetController, TheStripScrollsSelectsMovesAndResets)
{
    // Each caption is the entry's original number, so after a move it tells which entry now stands
    // at an index.
    WriteSchedule([](TSchedule& s) {
        for (int i = 0; i < EntryCount; ++i)
            s.Entries[static_cast<std::size_t>(i)].CaptionText.Assign(std::to_string(i + 1));
    });
    Start();
    // Scrolled past the selection: the nearest entry in sight is selected.
    C().Scroll(10);
    // Indexes count from 0 and the numbers on the panels from 1, so index 10 is shown as 11.
    EXPECT_EQ(C().SelectedEntry(), 10);
    EXPECT_EQ(View.Strip[0].Number, 11);
    EXPECT_TRUE(View.Strip[0].Selected);
    EXPECT_EQ(View.Shown.CaptionText, "11");
    // A panel is counted from the scroll position: 10 + 3 selects entry 13, whose caption is 14.
    C().SelectPanel(3);
    EXPECT_EQ(C().SelectedEntry(), 13);
    EXPECT_TRUE(View.Strip[3].Selected);
    EXPECT_FALSE(View.Strip[0].Selected);
    EXPECT_EQ(View.Shown.CaptionText, "14");
    // A scroll past the end stays at the last place, and the bar says so.
    C().Scroll(500);
    // The position is clamped, and the view is told the clamped value so that the bar does not
    // stay at 500. The sixth panel then shows the last entry.
    EXPECT_EQ(C().Strip().Scroll(), TStrip::LastScroll);
    EXPECT_EQ(View.ScrollPosition, TStrip::LastScroll);
    EXPECT_EQ(View.Strip[5].Number, EntryCount);

    // Moving the first entry of the strip back scrolls with it.
    C().Scroll(20);
    // Scrolling selects the nearest entry in sight, which need not be the first panel, so that one
    // is picked explicitly.
    C().SelectPanel(0);
    ASSERT_EQ(C().SelectedEntry(), 20);
    C().MoveBack();
    EXPECT_EQ(C().SelectedEntry(), 19);
    EXPECT_EQ(View.ScrollPosition, 19);
    // The two neighbours change places and the selection goes along: caption 21 is now at index 19
    // and caption 20 at index 20.
    EXPECT_EQ(Text(Entry(19).CaptionText), "21");
    EXPECT_EQ(Text(Entry(20).CaptionText), "20");
    EXPECT_EQ(View.Shown.CaptionText, "21");
    // Undoes the move, which shows that both directions exchange the same pair.
    C().MoveNext();
    EXPECT_EQ(Text(Entry(20).CaptionText), "21");
    // Nothing moves past the ends.
    C().Scroll(0);
    C().SelectPanel(0);
    // Taken just before the move, so that any showing of the scroll by MoveBack at the first entry
    // is noticed.
    const int scrolls = View.ScrollCalls;
    C().MoveBack();
    EXPECT_EQ(C().SelectedEntry(), 0);
    EXPECT_EQ(View.ScrollCalls, scrolls);

    // 初期化 asks nothing; 全て初期化 clears only on OK.
    C().ResetSelected();
    EXPECT_EQ(Text(Entry(0).CaptionText), "");
    EXPECT_EQ(View.AllClearAsked, 0);
    View.AllClear = false;
    C().ResetAll();
    // Index 5 still has its caption 6 after the question was answered with no.
    EXPECT_EQ(Text(Entry(5).CaptionText), "6");
    View.AllClear = true;
    C().ResetAll();
    // Both attempts asked, the refused one as well as the accepted one.
    EXPECT_EQ(View.AllClearAsked, 2);
    EXPECT_EQ(Text(Entry(5).CaptionText), "");
    EXPECT_EQ(View.Shown.CaptionText, "");
}

// Every chooser, answered with a value the field takes, one it cannot hold,
// and Cancel: what the entry and the pages then hold, and what was told.
TEST_F(SetController, EveryChooserStoresAnAcceptedChoiceAndNothingElse)
{
    WriteSchedule();
    Start();
    const std::string overlay = Picture("重ね.bmp", 100, 50);
    const std::string sound = Dir.File("音.wav");
    // The contents do not matter here; choosing a sound does not play it.
    Dir.Write("音.wav", "RIFF");
    enum TAnswer { Accept, Refuse, Cancel };
    // One row drives one chooser. Stored reads the entry and Shown reads the page, both as text in
    // the same form, so a single Accepted value serves for the two.
    struct TChooser {
        const char* Name;
        std::function<void(TAnswer)> Answer;  // sets the view's answer
        std::function<void()> Act;
        std::function<std::string()> Stored;   // the entry's value
        std::function<std::string()> Shown;    // what the page shows
        std::string Accepted;
    };
    // Builds the answer function for a chooser of files. The path is captured by value because the
    // parameter it comes from is gone by the time the inner function is called.
    const auto fileAnswer = [&](const std::string& accepted) {
        return [&, accepted](TAnswer a) {
            // The assignment replaces the whole queue, so no answer is left over from an earlier
            // round. The refused path has a character that code page 932 lacks.
            View.Files = {a == Accept ? std::optional(accepted)
                                      : a == Refuse ? std::optional("/音/" + Unstorable + ".bmp") : std::nullopt};
        };
    };
    const std::vector<TChooser> choosers = {
        {"picture", fileAnswer(overlay), [&] { C().ChoosePicture(); }, [&] { return Text(Entry(0).ImagePath); },
         [&] { return View.Shown.ImagePath; }, overlay},
        {"overlay A", fileAnswer(overlay), [&] { C().ChooseOverlay(0); },
         [&] { return Text(Entry(0).OverlayA.Path); }, [&] { return View.Shown.Overlays[0].Path; }, overlay},
        {"overlay B", fileAnswer(overlay), [&] { C().ChooseOverlay(1); },
         [&] { return Text(Entry(0).OverlayB.Path); }, [&] { return View.Shown.Overlays[1].Path; }, overlay},
        {"sound", fileAnswer(sound), [&] { C().ChooseSound(); }, [&] { return Text(Entry(0).SoundPath); },
         [&] { return View.Shown.SoundPath; }, sound},
        {"program", fileAnswer("/usr/bin/プログラム"), [&] { C().ChooseProgram(); },
         [&] { return Text(Entry(0).ProgramPath); }, [&] { return View.Shown.ProgramPath; },
         "/usr/bin/プログラム"},
        {"font",
         [&](TAnswer a) {
             // Only the family is unstorable in the refused font; size, style and colour would
             // fit.
             View.Font = a == Cancel ? std::nullopt
                                     : std::optional(TFontChoice{a == Accept ? "ＭＳ 明朝" : Unstorable, 24, 3,
                                                                 0x00123456});
         },
         [&] { C().ChooseCaptionFont(); },
         [&] {
             // All four values are joined, so a refused family that let the size, style or colour
             // through would be seen as a change.
             return Text(Entry(0).FontName) + "/" + std::to_string(Entry(0).FontSize) + "/" +
                    std::to_string(Entry(0).FontStyle) + "/" + std::to_string(Entry(0).FontColor);
         },
         [&] {
             return View.Shown.FontName + "/" + std::to_string(View.Shown.FontSize) + "/" +
                    std::to_string(View.Shown.FontStyle) + "/" + std::to_string(View.Shown.FontColor);
         },
         "ＭＳ 明朝/24/3/" + std::to_string(0x00123456)},
        {"back colour", [&](TAnswer a) { View.Color = a == Cancel ? std::nullopt : std::optional(0x00FF00u); },
         [&] { C().ChooseBackColor(); }, [&] { return std::to_string(Entry(0).BackColor); },
         [&] { return std::to_string(View.Shown.BackColor); }, std::to_string(0x00FF00u)},
        {"outline colour", [&](TAnswer a) { View.Color = a == Cancel ? std::nullopt : std::optional(0x0000FFu); },
         [&] { C().ChooseOutlineColor(); }, [&] { return std::to_string(Entry(0).OutlineColor); },
         [&] { return std::to_string(View.Shown.OutlineColor); }, std::to_string(0x0000FFu)},
    };
    for (const TChooser& c : choosers) {
        // Accept comes last, so the refusal and the cancel are tried before this chooser has
        // stored anything.
        for (const TAnswer answer : {Refuse, Cancel, Accept}) {
            if (answer == Refuse && (std::string(c.Name).find("colour") != std::string::npos))
                continue;  // a colour is always storable
            SCOPED_TRACE(std::string(c.Name) + " " + (answer == Accept ? "accept" : answer == Refuse ? "refuse" : "cancel"));
            // Every round starts from a reset entry. A value accepted earlier could otherwise make
            // a chooser that stores nothing pass.
            C().ResetSelected();
            const std::string before = c.Stored();
            View.Told.clear();
            c.Answer(answer);
            c.Act();
            if (answer == Accept) {
                EXPECT_EQ(c.Stored(), c.Accepted);
                EXPECT_EQ(c.Shown(), c.Accepted);
                // The message is built only when the check fails, so front() is not called on an
                // empty list.
                EXPECT_TRUE(View.Told.empty()) << View.Told.front();
            } else {
                EXPECT_EQ(c.Stored(), before);
                // After a refusal the page must be back at the entry's value, not at the path or
                // font that was turned down.
                EXPECT_EQ(c.Shown(), before);
                // A refusal is told, in Japanese and naming the field; a
                // cancel is not.
                ASSERT_EQ(View.Told.size(), answer == Refuse ? 1u : 0u);
                if (answer == Refuse) {
                    EXPECT_NE(View.Told[0].find("保存できません"), std::string::npos) << View.Told[0];
                }
            }
        }
    }
    // The file choosers opened on the entry's own file where it is there,
    // by their kind.
    ASSERT_FALSE(View.FilesAsked.empty());
    // The program's was the last file chooser to run, on an entry just reset, hence the empty
    // path.
    EXPECT_EQ(View.FilesAsked.back(), std::make_pair(TFileKind::Program, std::string()));
    // The first call stores the sound. The second finds no answer and so is cancelled, but it
    // still records the path the chooser was opened on.
    View.Files = {sound};
    C().ChooseSound();
    View.Files = {};
    C().ChooseSound();
    EXPECT_EQ(View.FilesAsked.back(), std::make_pair(TFileKind::Sound, sound));
    // The font chooser also ran on a reset entry, so it was offered the default family.
    EXPECT_EQ(View.FontsAsked.back().Family, Text(DefaultEntry().FontName));
}

TEST_F(SetController, AChosenPictureIsShownSmallAndAnUndecodableOneIsNotTaken)
{
    WriteSchedule();
    Start();
    const std::string blue = Picture("青.bmp", 64, 48, {0, 0, 255});
    View.Files = {blue};
    C().ChoosePicture();
    // The strip is refreshed by the choice itself; no scroll or new selection is needed.
    EXPECT_FALSE(View.Strip[0].Thumbnail.Empty());
    const std::string bad = Damaged("壊れ.bmp");
    View.Files = {bad};
    C().ChoosePicture();
    // The path could be stored, but a picture that cannot be decoded is turned down and the
    // earlier one stays, in the entry and on the page.
    EXPECT_EQ(Text(Entry(0).ImagePath), blue);
    EXPECT_EQ(View.Shown.ImagePath, blue);
    ASSERT_EQ(View.Told.size(), 1u);
    EXPECT_NE(View.Told[0].find("壊れ.bmp"), std::string::npos) << View.Told[0];
    // Asked again, it is refused again.
    View.Files = {bad};
    C().ChoosePicture();
    // Unlike a redraw of the strip, a choice is the user's own action and deserves an answer each
    // time.
    EXPECT_EQ(View.Told.size(), 2u);
    EXPECT_EQ(Text(Entry(0).ImagePath), blue);

    View.Files = {bad};
    C().ChooseOverlay(1);
    // Overlays go by the same rule: the field stays empty and the failure is told.
    EXPECT_EQ(Text(Entry(0).OverlayB.Path), "");
    EXPECT_EQ(View.Told.size(), 3u);
}

TEST_F(SetController, PicturesThatCannotBeDecodedAreToldOncePerFileVersion)
{
    const std::string bad = Damaged("壊れ.bmp");
    WriteSchedule([&](TSchedule& s) {
        // One bad file serves two entries in two roles, main picture and overlay, because the two
        // are told separately.
        s.Entries[0].ImagePath.Assign(Cp932FromUtf8(bad));
        s.Entries[1].OverlayA.Path.Assign(Cp932FromUtf8(bad));
    });
    Start();
    ASSERT_EQ(View.Told.size(), 1u);  // the thumbnail
    C().SelectPanel(1);
    ASSERT_EQ(View.Told.size(), 2u);  // the overlay's preview
    EXPECT_TRUE(View.OverlayPictures[0].Empty());
    // Selecting back and forth and scrolling away and back ask for both pictures again, yet the
    // count stays at two.
    C().SelectPanel(0);
    C().SelectPanel(1);
    C().Scroll(3);
    C().Scroll(0);
    EXPECT_EQ(View.Told.size(), 2u);
    // Another version of the file is another picture.
    Dir.Write("壊れ.bmp", "BM damaged once more, and longer");
    // The new contents are longer, so the file differs in size too. Selecting entry 2 looks at the
    // overlay again but not at the thumbnail, so one message is added, not two.
    C().SelectPanel(1);
    EXPECT_EQ(View.Told.size(), 3u);  // the overlay's preview
    // Entry 1 has to leave the strip and return before its thumbnail is made anew.
    C().Scroll(3);
    C().Scroll(0);
    EXPECT_EQ(View.Told.size(), 4u);  // the thumbnail
}

TEST_F(SetController, TypedTextThatCannotBeStoredIsRefusedOnceAndKeptInItsBox)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0].CaptionText.Assign(Cp932FromUtf8("春")); });
    Start();
    // Stands for typing into the caption box; nothing reaches the entry before StoreShown.
    View.Shown.CaptionText = "春" + Unstorable;
    C().StoreShown();
    EXPECT_EQ(Text(Entry(0).CaptionText), "春");
    EXPECT_EQ(View.Shown.CaptionText, "春" + Unstorable);  // what the user typed stays
    ASSERT_EQ(View.Told.size(), 1u);
    EXPECT_FALSE(View.Tips[TypedCaption].empty());
    // The tip on the box has the same words as the message, so the reason can still be read once
    // the message is closed.
    EXPECT_EQ(View.Tips[TypedCaption], View.Told[0]);
    // Stored again while it stays so: not told again.
    View.Shown.Masks[GroupHours] = 0x3;
    C().StoreShown();
    EXPECT_EQ(View.Told.size(), 1u);
    // The refused caption does not hold up the other edits made on the page.
    EXPECT_EQ(Entry(0).Hours, 0x3u);
    View.Shown.CaptionText = "夏";
    C().StoreShown();
    EXPECT_EQ(Text(Entry(0).CaptionText), "夏");
    // Mending the text must also take the tip away, or the box would go on giving a reason that no
    // longer holds.
    EXPECT_TRUE(View.Tips[TypedCaption].empty());

    // A label's refused text goes back to the entry's value.
    View.Shown.ImagePath = "/" + Unstorable + ".jpg";
    C().StoreShown();
    // Nobody can correct a label by typing, so it goes back to what is stored, here nothing, while
    // a typed box keeps its text.
    EXPECT_EQ(View.Shown.ImagePath, "");
    EXPECT_EQ(View.Told.size(), 2u);
}

TEST_F(SetController, GroupsToggleAndTheOverlayIsPlacedAndRemoved)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0].Weekdays = 0x1; });
    Start();
    // One ticked day is enough to make the toggle clear the group; the next call finds it empty
    // and ticks all seven.
    C().ToggleGroup(GroupWeekdays);
    EXPECT_EQ(Entry(0).Weekdays, 0u);
    C().ToggleGroup(GroupWeekdays);
    EXPECT_EQ(Entry(0).Weekdays, 0x7Fu);
    EXPECT_EQ(View.Shown.Masks[GroupWeekdays], 0x7Fu);

    View.Files = {Picture("重ね.bmp", 100, 50)};
    C().ChooseOverlay(0);
    ASSERT_FALSE(View.OverlayPictures[0].Empty());
    // The preview is small, but the size of the original is kept with it, since placing the
    // overlay needs the real 100 by 50.
    EXPECT_EQ(View.OverlayPictures[0].NaturalWidth, 100);
    C().PlaceOverlay(0, 5);  // 中央
    // Centred on the screen given at the start: (1920 - 100) / 2 = 910 and (1080 - 50) / 2 = 515.
    EXPECT_EQ(Entry(0).OverlayA.X, 910);
    EXPECT_EQ(Entry(0).OverlayA.Y, 515);
    C().PlaceOverlay(0, 9);  // 右下
    // Flush with the right and lower edges: 1920 - 100 = 1820 and 1080 - 50 = 1030.
    EXPECT_EQ(Entry(0).OverlayA.X, 1820);
    EXPECT_EQ(Entry(0).OverlayA.Y, 1030);
    EXPECT_EQ(View.Shown.Overlays[0].X, 1820);
    // Removing clears more than the path: the coordinates, the preview and the chosen position go
    // too, so the next overlay does not inherit them.
    C().RemoveOverlay(0);
    EXPECT_EQ(Text(Entry(0).OverlayA.Path), "");
    EXPECT_EQ(Entry(0).OverlayA.X, 0);
    EXPECT_TRUE(View.OverlayPictures[0].Empty());
    EXPECT_EQ(View.PositionItem[0], 0);

    // The display mode and the run options go to the schedule at once.
    C().ChooseLayout(4);
    EXPECT_EQ(Entry(0).Layout, 4);
    // Both options are changed from the values in the file, 1 and 0, so that an ignored call would
    // show.
    C().SetRunMode(0);
    C().SetCpuCheck(1);
    EXPECT_EQ(Schedule.RunMode, 0);
    EXPECT_EQ(Schedule.CpuCheck, 1);
}

TEST_F(SetController, TheSoundTestPlaysOnlyAFileThatIsThereAndTellsAFailure)
{
    // The recording view plays nothing, so the file only has to exist.
    Dir.Write("音.wav", "RIFF");
    // The sound belongs to the second entry, so the first can serve as the one without any.
    WriteSchedule([&](TSchedule& s) { s.Entries[1].SoundPath.Assign(Cp932FromUtf8(Dir.File("音.wav"))); });
    Start();
    C().PlaySound();  // entry 1 has no sound
    EXPECT_TRUE(View.Played.empty());
    C().SelectPanel(1);
    C().PlaySound();
    ASSERT_EQ(View.Played.size(), 1u);
    EXPECT_EQ(C().PlayingSound(), Dir.File("音.wav"));
    C().SoundOver(std::nullopt);
    // The end of the sound makes the controller stop the player itself and forget the path,
    // although nobody pressed stop.
    EXPECT_EQ(View.Stopped, 1);
    EXPECT_EQ(C().PlayingSound(), "");
    C().StopSound();  // nothing plays
    // Without a playing sound the request is not passed on to the view.
    EXPECT_EQ(View.Stopped, 1);
    C().PlaySound();
    C().StopSound();  // 停止 while it plays
    EXPECT_EQ(View.Stopped, 2);
    EXPECT_EQ(C().PlayingSound(), "");
    C().SoundOver(std::nullopt);  // the player's late end notice changes nothing
    EXPECT_EQ(View.Stopped, 2);

    View.PlayFailure = TSoundFailure{"形式が違います", "MCIERR 277"};
    C().PlaySound();
    ASSERT_EQ(View.Told.size(), 1u);
    // Only the first part of the failure reaches the message; the second is not in it.
    EXPECT_EQ(View.Told[0], JapanesePlaybackFailedText(Dir.File("音.wav"), "形式が違います"));
    EXPECT_EQ(C().PlayingSound(), "");
    View.PlayFailure.reset();
    C().PlaySound();
    // A failure in the middle of playing is told as well, while the normal end above is not.
    C().SoundOver(TSoundFailure{"途中で止まりました", ""});
    EXPECT_EQ(View.Told.size(), 2u);
    EXPECT_EQ(C().PlayingSound(), "");
}

TEST_F(SetController, HelpAndMailGoToTheSystemAndAFailureSaysWhatToDo)
{
    WriteSchedule();
    Start();
    C().OpenHelp();
    C().WriteMail();
    ASSERT_EQ(View.Opened.size(), 2u);
    // The flag separates the two ways of opening: the help is a file in the program's folder, the
    // mail address a link.
    EXPECT_EQ(View.Opened[0], std::make_pair(Schedule.ProgramFolder() + HelpFileName, false));
    EXPECT_EQ(View.Opened[1], std::make_pair(std::string("mailto:") + ContactAddress, true));
    EXPECT_TRUE(View.Told.empty());

    View.OpenResult = platform::TResult::Failure("no handler");
    C().OpenHelp();
    C().WriteMail();
    ASSERT_EQ(View.Told.size(), 2u);
    // Only the start is compared, which leaves room for the system's reason after it.
    EXPECT_EQ(View.Told[0].rfind(HelpOpenFailedText(), 0), 0u) << View.Told[0];
    EXPECT_EQ(View.Told[1].rfind(MailFailedText(), 0), 0u) << View.Told[1];
    C().LinkFailed(1);
    ASSERT_EQ(View.Told.size(), 3u);
    // Compared whole this time, since a link that failed by itself arrives with no reason to add.
    EXPECT_EQ(View.Told[2], MailFailedText());
}

TEST_F(SetController, ThePreviewStartsAsTheChangerWouldWithTheEditsSoFar)
{
    WriteSchedule([](TSchedule& s) { s.Entries[0].Active = 1; });
    Start();
    View.Shown.Masks[GroupMonths] = 0x1;
    C().StoreShown();
    std::uint32_t months = 0;
    // The value is copied out while the preview is open. Reading it after OpenPreview returns
    // would not show that the edit was there in time.
    View.DuringPreview = [&] { months = Entry(0).Months; };
    C().OpenPreview();
    EXPECT_EQ(View.Previews, 1);
    EXPECT_EQ(months, 0x1u);
}

TEST_F(SetController, TheCloseSavesAsksOnConflictAndKeepsTheWindowWhenTheSaveFails)
{
    WriteSchedule();
    Start();
    View.Shown.Masks[GroupMonths] = 0x4;
    View.Shown.FontSize = 30;
    C().StoreShown();
    // The run options lie outside the entries, so the save is checked for them separately at the
    // end.
    C().SetCpuCheck(1);
    // Another program changed the same field meanwhile: asked; Cancel keeps
    // editing and the file as it is.
    TSchedule other = TSchedule::InFolder(Dir.Folder());
    other.LoadSchedule();
    other.Entries[0].FontSize = 40;
    other.SaveSchedule();
    // Kept as bytes to prove that a cancelled close wrote nothing at all.
    const std::string theirs = Dir.Read("WallPaper.dat");
    View.Conflict = TConflictChoice::Cancel;
    EXPECT_FALSE(C().Close());
    ASSERT_EQ(View.ConflictsAsked.size(), 1u);
    // Only the field both sides changed is asked about. The months were changed here alone and are
    // merged without a question.
    EXPECT_EQ(View.ConflictsAsked[0], (std::vector<TFieldConflict>{{0, "FontSize"}}));
    EXPECT_EQ(Dir.Read("WallPaper.dat"), theirs);

    // A failed save keeps the window and the edits.
    View.Conflict = TConflictChoice::Ours;
    // The conflict is now answered, so the close gets as far as writing, and the read-only file
    // makes that fail.
    std::filesystem::permissions(Dir.Path("WallPaper.dat"), std::filesystem::perms::owner_read);
    EXPECT_FALSE(C().Close());
    EXPECT_EQ(View.SaveFailures.size(), 1u);
    // The edits must outlast the failed save, because the user goes on working in the same window.
    EXPECT_EQ(Entry(0).Months, 0x4u);
    // Made writable again, or the close below would fail in the same way.
    std::filesystem::permissions(Dir.Path("WallPaper.dat"), std::filesystem::perms::owner_all);

    EXPECT_TRUE(C().Close());
    // Loaded into a new schedule, so the checks see what is on the disk and not what the
    // controller holds in memory.
    TSchedule file = TSchedule::InFolder(Dir.Folder());
    file.LoadSchedule();
    EXPECT_EQ(file.Entries[0].Months, 0x4u);
    // The answer Ours wins over the 40 that the other schedule had written.
    EXPECT_EQ(file.Entries[0].FontSize, 30);
    EXPECT_EQ(file.CpuCheck, 1);
}

TEST_F(SetController, AnUnreadableFileIsToldAndTheCloseAsksBeforeReplacingIt)
{
    // A folder under the file's name exists but cannot be read as a file. WriteSchedule is left
    // out because it would put a real file there.
    std::filesystem::create_directory(Dir.Path("WallPaper.dat"));
    Start();
    ASSERT_EQ(View.Told.size(), 1u);
    EXPECT_NE(View.Told[0].find("WallPaper.dat"), std::string::npos) << View.Told[0];
    View.Unread = TUnreadAnswer::KeepEditing;
    EXPECT_FALSE(C().Close());
    View.Unread = TUnreadAnswer::QuitWithoutSaving;
    EXPECT_TRUE(C().Close());
    // The folder is still in place, so neither of the two closes replaced it.
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Path("WallPaper.dat")));
}

// Draws nothing, measures every text as empty: the preview's stepping needs
// no real text.
class TBlankPainter : public TTextPainter {
public:
    TTextExtent Measure(const TFontSpec&, std::string_view) override { return {}; }
    void DrawText(TPicture&, const TFontSpec&, int, int, std::uint32_t, std::string_view) override {}
    void DrawEllipse(TPicture&, double, double, double, double, double, std::uint32_t) override {}
};

TEST(YearPreview, StepsWithinTheYearAndDrawsOnlyWhenAnEntryMatches)
{
    TempDir dir;
    TSchedule schedule = TSchedule::InFolder(dir.Folder(), [] { return TToday{2026, 100}; });
    for (TWallEntry& e : schedule.Entries)
        ClearEntry(e);
    ClearEntry(schedule.LastEntry);
    // Entry 1 at midnight on red, entry 2 at two o'clock on blue.
    schedule.Entries[0].Hours = 1u << 0;
    // The lowest byte of a colour is red and the third is blue, as the pixels read further down
    // confirm.
    schedule.Entries[0].BackColor = 0x000000FF;
    schedule.Entries[1].Hours = 1u << 2;
    schedule.Entries[1].BackColor = 0x00FF0000;
    // The hours were set directly on the entries, so the flags are brought up to date before the
    // preview looks for a match.
    schedule.UpdateActiveFlags();
    TPictureCache pictures;
    TBlankPainter painter;
    // The year comes in through a function and is fixed at 2026, which settles the weekdays in the
    // labels: 1 January is then a Thursday.
    TYearPreview preview(schedule, pictures, painter, 32, 24, [] { return 2026; });
    // Reads the pixel at column 5 of row 5 and turns its bytes from blue, green, red into red,
    // green, blue.
    const auto shown = [&] {
        const std::uint8_t* p = preview.Picture().Row(5) + 5 * 3;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_TRUE(preview.Picture().IsNull());  // nothing held before it is shown
    EXPECT_EQ(preview.Width(), 32);
    preview.Step(DayBack);  // would leave the year
    EXPECT_EQ(preview.Position(), 0);
    // The refused step leaves the position at 0, yet a picture of full width is there from now on.
    EXPECT_EQ(preview.Picture().Width(), 32);
    preview.Refresh();
    // Hours and minutes are written without leading zeros, so midnight is 0:0.
    EXPECT_EQ(preview.Label(), "1月1日 木曜 0:0");
    EXPECT_EQ(shown(), (std::array<int, 3>{255, 0, 0}));
    preview.Step(HourForward);  // no entry at one o'clock: the picture stays
    EXPECT_EQ(preview.Label(), "1月1日 木曜 1:0");
    // The label has moved on to one o'clock while the picture still shows the last entry that
    // matched.
    EXPECT_EQ(shown(), (std::array<int, 3>{255, 0, 0}));
    preview.Step(HourForward);
    EXPECT_EQ(shown(), (std::array<int, 3>{0, 0, 255}));
    preview.Step(DayForward);
    // A step by a day keeps the time of day, here two o'clock.
    EXPECT_EQ(preview.Label(), "1月2日 金曜 2:0");
    preview.MoveTo(PreviewLastPosition + 10);
    // A position past the end is held at the last one, which is 23:55 on 31 December.
    EXPECT_EQ(preview.Position(), PreviewLastPosition);
    EXPECT_EQ(preview.Label(), "12月31日 木曜 23:55");
    preview.Step(HourForward);
    // A step that would leave the year is dropped at this end as well, not wrapped round to
    // January.
    EXPECT_EQ(preview.Position(), PreviewLastPosition);
}

}  // namespace
