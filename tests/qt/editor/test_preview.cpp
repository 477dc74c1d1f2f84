// The year preview: the moment of each position, the step buttons, and
// drawing only when the matcher asks for it.
#include "tests/support/EditorTestSupport.h"

#include "editor/PictureCache.h"
#include "qt/editor/PreviewForm.h"
#include "platform/Cp932.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

// Drives the preview form through its real widgets: a test sets the scroll bar or clicks a step
// button, then reads back the label text or one pixel of the drawn picture. Positions count
// five-minute steps from the start of the year, so 12 make an hour and 288 a day. The form works
// on the fixture's own schedule, so entries a test edits are the ones the form matches, and
// changes the form makes to them can be read back. Tests that fill entries call UpdateActiveFlags
// before showing the form.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (TWallEntry& e : Schedule.Entries)
            ClearEntry(e);
        ClearEntry(Schedule.LastEntry);
        // A fixed year keeps the weekdays in the expected labels stable.
        Form.SetYearSource([] { return 2026; });
    }
    QScrollBar* Bar() { return Form.findChild<QScrollBar*>("ScrollBar1"); }
    QString Label() { return Form.findChild<QLabel*>("Label1")->text(); }
    void Press(const char* button)
    {
        QTest::mouseClick(Form.findChild<QToolButton*>(button), Qt::LeftButton);
    }
    QColor Shown() { return QColor(Form.Picture().pixel(10, 10)); }
    std::string WritePicture(const std::string& name, QColor color)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        const std::string path = Dir.File(name);
        // ASSERT_TRUE would not compile here, since it returns void from a function that returns a
        // string.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    TWallEntry& Entry(int i) { return Schedule.Entries[static_cast<std::size_t>(i)]; }

    // Members are built in declaration order: the application must exist before Form, a widget,
    // and Form needs Schedule and Pictures already built.
    bool App_ = (EnsureApplication(), true);
    TempDir Dir;
    TSchedule Schedule = TSchedule::InFolder(Dir.Folder(), [] { return TToday{2026, 100}; });
    TPictureCache Pictures;
    TErrorLog Errors;
    TTestForm Form{Schedule, Pictures, QSize(320, 240), nullptr};
};

TEST_F(PreviewTest, WindowAndItsLabelFollowThePosition)
{
    EXPECT_EQ(Form.objectName(), "TestForm");
    EXPECT_EQ(Form.windowTitle(), QString::fromUtf8("ときのえ　（動作確認）"));
    EXPECT_EQ(Form.size(), QSize(600, 487));
    // 365 days of 288 steps make 105120 positions, numbered from 0.
    EXPECT_EQ(Bar()->maximum(), 105119);
    EXPECT_EQ(Label(), QString::fromUtf8("10月10日 金曜 10:15"));
    Form.show();
    EXPECT_EQ(Label(), QString::fromUtf8("1月1日 木曜 0:0"));
    Bar()->setValue(105119);
    EXPECT_EQ(Label(), QString::fromUtf8("12月31日 木曜 23:55"));
    Form.hide();
    Form.SetYearSource([] { return 2024; });
    Form.show();  // each showing reads the moment anew
    // The bar still stands on day 365, which in the leap year 2024 is 30 December.
    EXPECT_EQ(Label(), QString::fromUtf8("12月30日 月曜 23:55"));
}

TEST_F(PreviewTest, StepsThatWouldLeaveTheYearDoNothing)
{
    struct TCase { int From; const char* Button; int To; };
    // Each pair straddles a limit: 287 - 288 falls below 0, so the bar stays, while 288 - 288
    // lands on 0; 105108 + 12 passes 105119, while 105107 + 12 reaches it.
    const TCase cases[] = {
        {287, "SpeedButton1", 287}, {288, "SpeedButton1", 0},
        {11, "SpeedButton2", 11},   {12, "SpeedButton2", 0},
        {105108, "SpeedButton3", 105108}, {105107, "SpeedButton3", 105119},
        {104832, "SpeedButton4", 104832}, {104831, "SpeedButton4", 105119},
    };
    for (const TCase& c : cases) {
        Bar()->setValue(c.From);
        Press(c.Button);
        EXPECT_EQ(Bar()->value(), c.To) << c.Button << " from " << c.From;
    }
}

TEST_F(PreviewTest, DrawsOnlyWhenTheMatcherReturnsAnEntry)
{
    const std::string green = WritePicture("green.png", Qt::green);
    Entry(0).ImagePath.Assign(Cp932FromUtf8(green));
    Entry(0).Layout = 1;
    Entry(0).Hours = 1u << 0;
    Entry(1).BackColor = 0x00FF0000;  // blue
    // Bit 2 stands for 2:00, which is position 24.
    Entry(1).Hours = 1u << 2;
    Bar()->setValue(12);  // 1:00, no entry applies
    Schedule.UpdateActiveFlags();
    Form.show();
    EXPECT_EQ(Shown(), QColor(Qt::black));  // the bitmap as created

    Bar()->setValue(0);
    EXPECT_EQ(Shown(), QColor(Qt::green));
    Bar()->setValue(12);
    EXPECT_EQ(Label(), QString::fromUtf8("1月1日 木曜 1:0"));
    EXPECT_EQ(Shown(), QColor(Qt::green));

    // The same entry stays chosen: no redraw, though a redraw now would find
    // no picture and show only the black background.
    std::filesystem::remove(green);
    Bar()->setValue(1);
    EXPECT_EQ(Shown(), QColor(Qt::green));
    Bar()->setValue(24);
    EXPECT_EQ(Shown(), QColor(Qt::blue));
    EXPECT_TRUE(Errors.Messages.isEmpty());
}

TEST_F(PreviewTest, FolderEntriesAdvanceInTheEditorsSchedule)
{
    const std::string a = WritePicture("a.bmp", Qt::red);
    const std::string b = WritePicture("b.bmp", Qt::blue);
    Entry(0).ImagePath.Assign(Cp932FromUtf8(a));
    Entry(0).ByFolder = 1;
    Entry(0).Layout = 1;
    // Sets twelve bits, one for each five-minute step of an hour, so positions 0 and 1 both match.
    Entry(0).Minutes = 0x0FFF;
    Schedule.UpdateActiveFlags();
    Form.show();
    // Taken after the first showing, so the test need not assume which of the two pictures comes
    // first.
    const std::string first = Entry(0).ImagePath.Bytes();
    const QColor firstColor = Shown();
    Bar()->setValue(1);
    EXPECT_NE(Entry(0).ImagePath.Bytes(), first);
    EXPECT_NE(Shown(), firstColor);
}

}  // namespace
