// The editor's session without a window: the load, the close's save with
// its questions, and resetting entries.
#include "tests/support/TempDir.h"

#include "editor/Session.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

// Answers given in advance, and what was asked.
struct TAnswers : TCloseQuestions {
    TUnreadAnswer Unread = TUnreadAnswer::KeepEditing;
    TConflictChoice Conflict = TConflictChoice::Cancel;
    TSaveFailedAnswer Failed = TSaveFailedAnswer::KeepEditing;
    std::vector<std::string> Asked;

    TUnreadAnswer SaveOverUnreadFile(const std::string& file) override
    {
        Asked.push_back("unread " + file);
        return Unread;
    }
    TConflictChoice ChooseOnConflict(const std::string& file, const std::vector<TFieldConflict>& c) override
    {
        Asked.push_back("conflict " + file + " " + std::to_string(c.size()));
        return Conflict;
    }
    TSaveFailedAnswer SaveFailed(const std::string& reason) override
    {
        Asked.push_back("failed " + reason);
        return Failed;
    }
    void Tell(const std::string& message) override { Asked.push_back("told " + message); }
};

constexpr std::size_t FileSize = 2 + EntryCount * sizeof(TWallEntry);
constexpr std::size_t MonthsOfFirst = 2 + 260;
constexpr std::size_t FontSizeOfFirst = 2 + 896;

class SessionTest : public ::testing::Test {
protected:
    TSchedule Open() { return TSchedule::InFolder(Dir.Folder(), [] { return TToday{2026, 100}; }); }
    std::string File() const { return Dir.File("WallPaper.dat"); }
    TempDir Dir;
};

// A data file that exists but cannot be read (a folder in its place here):
// every entry is cleared and the message names the file; the close then asks
// before replacing it, and each answer does what it says.
TEST_F(SessionTest, AnUnreadableFileIsReportedAndReplacedOnlyWhenTheUserSaysSo)
{
    std::filesystem::create_directory(PathFromUtf8(File()));
    TSchedule schedule = Open();
    schedule.Entries[3].Months = 0x5;
    schedule.LastEntry.Months = 0x5;
    TEditorSession session(schedule);
    const auto failed = session.Load();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->rfind("「" + File() + "」を読み込めませんでした。\n", 0), 0U) << *failed;
    EXPECT_TRUE(session.LoadFailed());
    EXPECT_TRUE(SameEntry(schedule.Entries[3], DefaultEntry()));
    EXPECT_TRUE(SameEntry(schedule.LastEntry, DefaultEntry()));

    TAnswers answers;
    EXPECT_FALSE(session.Close(answers));
    answers.Unread = TUnreadAnswer::QuitWithoutSaving;
    EXPECT_TRUE(session.Close(answers));
    EXPECT_EQ(answers.Asked, (std::vector<std::string>{"unread " + File(), "unread " + File()}));
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(File())));

    std::filesystem::remove(PathFromUtf8(File()));
    schedule.Entries[0].Months = 0x2;
    answers.Unread = TUnreadAnswer::Save;
    EXPECT_TRUE(session.Close(answers));
    const std::string bytes = Dir.Read("WallPaper.dat");
    ASSERT_EQ(bytes.size(), FileSize);
    EXPECT_EQ(bytes[MonthsOfFirst], 0x2);
}

// A damaged file is read as far as it goes and told; the editor's save at
// the close keeps its bytes beside it first.
TEST_F(SessionTest, ADamagedFileIsToldAndItsEntriesShown)
{
    std::string bytes(FileSize, '\0');
    bytes[MonthsOfFirst] = 0x4;
    bytes[FontSizeOfFirst] = 12;
    Dir.Write("WallPaper.dat", bytes.substr(0, 2000));
    TSchedule schedule = Open();
    TEditorSession session(schedule);
    const auto told = session.Load();
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->find("「" + File() + "」は壊れています"), std::string::npos) << *told;
    EXPECT_FALSE(session.LoadFailed());
    EXPECT_EQ(schedule.Entries[0].Months, 0x4);

    TAnswers answers;
    EXPECT_TRUE(session.Close(answers));
    EXPECT_TRUE(answers.Asked.empty());
    EXPECT_EQ(Dir.Read("WallPaper.dat").size(), FileSize);
    std::size_t kept = 0;
    for (const std::string& name : Dir.Names())
        kept += name.rfind("WallPaper.dat.damaged-", 0) == 0 && Dir.Read(name) == bytes.substr(0, 2000);
    EXPECT_EQ(kept, 1u);
}

// Another program wrote the file meanwhile: a field both changed is asked
// about, Cancel keeps the window, and the choice decides the field.
TEST_F(SessionTest, AConflictIsAskedAboutAndCancelKeepsEditing)
{
    Dir.Write("WallPaper.dat", std::string(FileSize, '\0'));
    TSchedule schedule = Open();
    TEditorSession session(schedule);
    ASSERT_FALSE(session.Load().has_value());
    schedule.Entries[0].FontSize = 30;

    TSchedule other = Open();
    other.LoadSchedule();
    other.Entries[0].FontSize = 40;
    other.SaveSchedule();

    TAnswers answers;
    EXPECT_FALSE(session.Close(answers));
    ASSERT_EQ(answers.Asked.size(), 1U);
    EXPECT_EQ(answers.Asked[0], "conflict " + File() + " 1");
    EXPECT_EQ(Dir.Read("WallPaper.dat")[FontSizeOfFirst], 40);

    answers.Conflict = TConflictChoice::Ours;
    EXPECT_TRUE(session.Close(answers));
    EXPECT_EQ(Dir.Read("WallPaper.dat")[FontSizeOfFirst], 30);
}

// A save that fails asks whether to keep editing, with the reason in the
// front end's words (the Qt editor's Japanese wording is checked with its
// window); a readable file is never asked about as unread.
TEST_F(SessionTest, AFailedSaveAsksWhetherToKeepEditing)
{
    TSchedule schedule = Open();
    TEditorSession session(schedule, [](const std::exception& e) { return std::string("理由: ") + e.what(); });
    ASSERT_FALSE(session.Load().has_value());  // no file yet
    EXPECT_FALSE(session.LoadFailed());
    // A folder where the file's replacement has to go.
    std::filesystem::create_directory(PathFromUtf8(File()));
    std::filesystem::create_directory(PathFromUtf8(File()) / "x");
    TAnswers answers;
    EXPECT_FALSE(session.Close(answers));
    ASSERT_EQ(answers.Asked.size(), 1U);
    EXPECT_EQ(answers.Asked[0].rfind("failed 理由: ", 0), 0U) << answers.Asked[0];
    EXPECT_NE(answers.Asked[0].find("WallPaper.dat"), std::string::npos) << answers.Asked[0];
    answers.Failed = TSaveFailedAnswer::QuitWithoutSaving;
    EXPECT_TRUE(session.Close(answers));
    EXPECT_EQ(answers.Asked.size(), 2U);
}

TEST_F(SessionTest, ResettingClearsOneEntryOrAllAndThePreviewStartsAfresh)
{
    TSchedule schedule = Open();
    TEditorSession session(schedule);
    for (TWallEntry& e : schedule.Entries)
        e.Hours = 0x1;
    session.ResetEntry(5);
    EXPECT_TRUE(SameEntry(schedule.Entries[5], DefaultEntry()));
    EXPECT_EQ(schedule.Entries[4].Hours, 0x1U);
    EXPECT_THROW(session.ResetEntry(EntryCount), std::out_of_range);
    session.ResetAll();
    for (const TWallEntry& e : schedule.Entries)
        EXPECT_TRUE(SameEntry(e, DefaultEntry()));

    schedule.Entries[2] = DefaultEntry();
    schedule.Entries[2].Months = schedule.Entries[2].Weekdays = 0x1;
    schedule.Entries[2].Days = schedule.Entries[2].Hours = schedule.Entries[2].Minutes = 0x1;
    schedule.LastEntry = schedule.Entries[2];
    session.PrepareForPreview();
    EXPECT_TRUE(SameEntry(schedule.LastEntry, DefaultEntry()));
    EXPECT_EQ(schedule.Entries[2].Active, 1);
}

}  // namespace
