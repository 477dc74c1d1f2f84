// The editor's main window on the offscreen platform: controls found by name,
// driven with mouse and key events, the schedule checked byte for byte.
#include "tests/support/EditorTestSupport.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/FaultShim.h"
#include "tests/support/ProcessIds.h"

#include "qt/editor/PreviewForm.h"
#include "qt/editor/Widgets.h"
#include "qt/common/ColorRef.h"
#include "platform/Cp932.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

class EditorTest : public TEditorFixture {
protected:
    void SetUp() override { EnsureApplication(); }

    template <class T = QWidget>
    T* Find(const QString& name)
    {
        T* w = Form().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Entries set up by a test reach the editor through the data file, as
    // the editor loads it when it starts.
    void WriteSchedule() { Schedule.SaveSchedule(); }
    void ClickRadio(const char* group, int item)
    {
        QRadioButton* b = Find<TRadioGroup>(group)->Item(item);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    void Page(int index) { Find<QTabWidget>("PageControl1")->setCurrentIndex(index); }
    void Click(const QString& name)
    {
        QWidget* w = Find(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void ClickImage(int n) { Click(QStringLiteral("Image%1").arg(n)); }
    void ScrollTo(int p) { Find<QScrollBar>("ScrollBar1")->setValue(p); }
    TWallEntry& Entry(int i) { return Schedule.Entries[static_cast<std::size_t>(i)]; }
    void SetPath(TShortString<255>& s, const std::string& utf8) { s.Assign(Cp932FromUtf8(utf8)); }
    // Entries told apart by their months, so moves can be followed.
    void NumberEntries()
    {
        for (int i = 0; i < EntryCount; ++i)
            Entry(i).Hours = static_cast<std::uint32_t>(i + 1);
    }
    int HoursOfSelected() { return static_cast<int>(Entry(Form().SelectedEntry()).Hours); }
    std::string WritePicture(const std::string& name, int w, int h, QColor color = Qt::red)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        const std::string path = Dir.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
};

TEST_F(EditorTest, WindowHasItsControlsAndStartsOnEntryOne)
{
    TSetForm& form = Form();
    EXPECT_EQ(form.objectName(), "SetForm");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("ときのえ　（壁紙登録）"));
    EXPECT_EQ(form.size(), QSize(505, 529));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());

    // Every box of the first page, found by name and number.
    struct TGroup { const char* Prefix; int Count; };
    int boxes = 0;
    for (const TGroup g : {TGroup{"M", 12}, {"W", 7}, {"D", 31}, {"C", 24}, {"F", 12}})
        for (int i = 0; i < g.Count; ++i, ++boxes)
            ASSERT_NE(Find<QCheckBox>(QStringLiteral("CheckBox%1%2").arg(g.Prefix).arg(i)), nullptr);
    EXPECT_EQ(boxes, 86);
    const std::pair<const char*, const char*> captions[] = {
        {"CheckBoxM0", "１月"}, {"CheckBoxM11", "１２月"}, {"CheckBoxW0", "日曜"},
        {"CheckBoxW6", "土曜"}, {"CheckBoxD29", "３０日"}, {"CheckBoxD30", "月末"},
        {"CheckBoxC0", "０時"}, {"CheckBoxC23", "２３時"}, {"CheckBoxF1", "５分"},
        {"CheckBoxF2", "10分"}, {"CheckBoxF11", "55分"}};
    for (const auto& [name, text] : captions)
        EXPECT_EQ(Find<QCheckBox>(name)->text(), QString::fromUtf8(text)) << name;

    const std::pair<const char*, QRect> geometry[] = {
        {"GroupBox1", QRect(4, 1, 499, 146)},     {"Panel3", QRect(211, 9, 64, 64)},
        {"Image3", QRect(2, 2, 60, 60)},          {"ScrollBar1", QRect(9, 73, 402, 17)},
        {"PageControl1", QRect(5, 149, 496, 349)}, {"CheckBoxD30", QRect(41, 85, 59, 15)},
        {"CheckBoxW3", QRect(225, 14, 55, 17)},   {"SpeedButtonTest", QRect(176, 500, 161, 26)},
        {"BitBtnReturn", QRect(338, 500, 163, 26)}, {"EditEx2x", QRect(175, 40, 44, 20)},
        {"MemoH", QRect(72, 13, 403, 182)}};
    for (const auto& [name, rect] : geometry)
        EXPECT_EQ(Find(name)->geometry(), rect) << name;
    // Captions without a size of their own take the size of their text, so
    // they start where placed and end before the control they name.
    const std::tuple<const char*, QPoint, const char*> captionsBeside[] = {
        {"LabelEx1x", QPoint(160, 44), "EditEx1x"}, {"LabelEx2y", QPoint(243, 44), "EditEx2y"},
        {"LabelEx1Calc", QPoint(326, 44), "ComboBoxEx1"}, {"LabelCalendarS", QPoint(151, 26), "ComboBoxCalendarS"}};
    for (const auto& [name, at, next] : captionsBeside) {
        const QRect label = Find(name)->geometry();
        EXPECT_EQ(label.topLeft(), at) << name;
        EXPECT_LE(label.right(), Find(next)->geometry().left()) << name;
        EXPECT_LE(label.height(), 20) << name;
    }

    const std::pair<const char*, const char*> hints[] = {
        {"SpeedButtonBack", "前に移動"}, {"SpeedButtonNext", "後に移動"},
        {"SpeedButtonClear", "初期化"}, {"SpeedButtonAllClear", "全て初期化"},
        {"SpeedButtonN", "画像の選択"}, {"SpeedButtonEx2D", "消去"},
        {"SpeedButtonSound", "音声(Wave)ファイルの選択"}, {"SpeedButtonM", "全てON/OFF"}};
    for (const auto& [name, hint] : hints) {
        auto* b = Find<QToolButton>(name);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hint)) << name;
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }

    auto* bar = Find<QScrollBar>("ScrollBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 94);
    EXPECT_EQ(Find<QComboBox>("ComboBoxEx1")->count(), 10);
    EXPECT_EQ(Find<TUpDown>("UpDownEx1y")->Max(), 2000);
    EXPECT_TRUE(Find<QLineEdit>("EditEx1y")->isReadOnly());
    // The coordinates show whole up to the spin controls' 2000.
    for (const char* name : {"EditEx1x", "EditEx1y", "EditEx2x", "EditEx2y"}) {
        auto* edit = Find<QLineEdit>(name);
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        // QLineEdit keeps two pixels between its frame and the text.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(QStringLiteral("2000")) + 2 * frame + 4, edit->width())
            << name;
    }
    // Every position shows in the drop-downs without scrolling.
    for (const char* name : {"ComboBoxEx1", "ComboBoxTx", "ComboBoxCalendar"})
        EXPECT_GE(Find<QComboBox>(name)->maxVisibleItems(), Find<QComboBox>(name)->count()) << name;
    EXPECT_EQ(Find<QLabel>("LabelV1")->text(),
              QString::fromUtf8("ときのえ（壁紙チェンジャー） Version 5.9.27"));

    // Without a data file: numbers 1 to 6 on empty thumbnails, entry 1 in
    // red, and the pages show a cleared entry.
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(Find<TPanel>(QStringLiteral("Panel%1").arg(n))->Caption(), QString::number(n + 1));
        EXPECT_TRUE(Find<TImage>(QStringLiteral("Image%1").arg(n))->Empty());
        EXPECT_EQ(Find<TPanel>(QStringLiteral("Panel%1").arg(n))->Color() == QColor(255, 0, 0),
                  n == 0);
    }
    EXPECT_EQ(Find<QComboBox>("ComboBoxCalendar")->currentText(), QString::fromUtf8("右上"));
    EXPECT_EQ(Find<QComboBox>("ComboBoxCalendarC")->currentText(), QString::fromUtf8("赤＆白＆枠"));
    EXPECT_EQ(Find<QToolButton>("SpeedButtonTx")->text(), "size12");
    EXPECT_EQ(Find<QLineEdit>("EditTx")->font().family(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_TRUE(Errors.Messages.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(Dir.File("WallPaper.dat")));
}

TEST_F(EditorTest, ReadMeIsFoundInAnyLetterCaseAndReadAsUtf8OrShiftJis)
{
    Dir.Write("readme.TXT", Cp932FromUtf8("ときのえの説明\n"));
    EXPECT_EQ(Find<QPlainTextEdit>("MemoH")->toPlainText(), QString::fromUtf8("ときのえの説明\n"));
}

// The shipped document is laid out for the memo: no line of it is broken
// again by the memo's own wrapping, which would leave orphans of a
// character or two.
TEST_F(EditorTest, ShippedReadMeFitsTheMemoLineForLine)
{
    std::filesystem::copy_file(TOKINOE_BIN_DIR "ReadMe.txt", Dir.File("ReadMe.txt"));
    auto* memo = Find<QPlainTextEdit>("MemoH");
    const qreal width = memo->viewport()->width() - 2 * memo->document()->documentMargin();
    ASSERT_GT(width, 300);
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 50);
    for (int i = 0; i < lines.size(); ++i) {
        // Laid out as the memo lays out a line of its own.
        QTextLayout layout(lines[i], memo->font());
        layout.setTextOption(memo->document()->defaultTextOption());
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        EXPECT_LE(count, 1) << "line " << i + 1 << ": " << lines[i].toStdString();
    }
}

TEST_F(EditorTest, ScrollingPastTheSelectionSelectsTheNearestVisibleEntry)
{
    struct TCase { int Selected, ScrollTo, Entry, Panel; };
    // Entry numbers are index + 1: entry 3 then position 5 selects entry 6;
    // entry 20 then position 0 selects entry 6 on the right.
    for (const TCase c : {TCase{2, 5, 5, 0}, {19, 0, 5, 5}, {7, 4, 7, 3}}) {
        ScrollTo(c.Selected > 94 ? 94 : std::max(0, c.Selected - 2));
        ClickImage(c.Selected - Find<QScrollBar>("ScrollBar1")->value());
        ASSERT_EQ(Form().SelectedEntry(), c.Selected);
        ScrollTo(c.ScrollTo);
        EXPECT_EQ(Form().SelectedEntry(), c.Entry);
        EXPECT_EQ(Form().SelectedPanel(), c.Panel);
        EXPECT_EQ(Find<TPanel>(QStringLiteral("Panel%1").arg(c.Panel))->Color(), QColor(255, 0, 0));
    }
    ScrollTo(200);
    EXPECT_EQ(Find<TPanel>("Panel5")->Caption(), "100");
}

TEST_F(EditorTest, MovingEntriesSwapsRecordsAndScrollsAtTheEdges)
{
    NumberEntries();
    Entry(0).LastTurn = 7;
    WriteSchedule();
    Form();
    Click("SpeedButtonBack");  // entry 1: nothing
    EXPECT_EQ(Form().SelectedEntry(), 0);
    EXPECT_EQ(Entry(0).Hours, 1u);

    Click("SpeedButtonNext");  // the whole record travels, LastTurn too
    EXPECT_EQ(Form().SelectedEntry(), 1);
    EXPECT_EQ(Entry(1).Hours, 1u);
    EXPECT_EQ(Entry(1).LastTurn, 7);
    EXPECT_EQ(Entry(0).Hours, 2u);

    // Panel 0 at position 10: entries 11 and 10 change places, the strip
    // follows to position 9 with the moved entry still selected on panel 0.
    ScrollTo(10);
    EXPECT_EQ(Form().SelectedEntry(), 10);
    Click("SpeedButtonBack");
    EXPECT_EQ(Find<QScrollBar>("ScrollBar1")->value(), 9);
    EXPECT_EQ(Form().SelectedEntry(), 9);
    EXPECT_EQ(Form().SelectedPanel(), 0);
    EXPECT_EQ(HoursOfSelected(), 11);
    EXPECT_EQ(Entry(10).Hours, 10u);

    // Panel 5 moving later scrolls one place on.
    ClickImage(5);
    Click("SpeedButtonNext");
    EXPECT_EQ(Find<QScrollBar>("ScrollBar1")->value(), 10);
    EXPECT_EQ(Form().SelectedPanel(), 5);
    EXPECT_EQ(Form().SelectedEntry(), 15);

    ScrollTo(94);
    ClickImage(5);
    Click("SpeedButtonNext");  // entry 100: nothing
    EXPECT_EQ(Form().SelectedEntry(), 99);
    EXPECT_EQ(Entry(99).Hours, 100u);
}

TEST_F(EditorTest, ResetOneAsksNothingAndResetAllOnlyOnOk)
{
    NumberEntries();
    Schedule.RunMode = 1;
    Schedule.CpuCheck = 1;
    Dir.Write("WallPaper.dat", "\x01\x01");
    Form();
    ClickImage(2);
    Click("SpeedButtonClear");
    EXPECT_EQ(Answers->ConfirmAllClearCalls, 0);
    EXPECT_TRUE(SameEntry(Entry(2), DefaultEntry()));
    EXPECT_EQ(Entry(3).Hours, 4u);

    Answers->ConfirmAllClear = false;
    Click("SpeedButtonAllClear");
    EXPECT_EQ(Entry(3).Hours, 4u);

    Answers->ConfirmAllClear = true;
    Click("SpeedButtonAllClear");
    EXPECT_EQ(Answers->ConfirmAllClearCalls, 2);
    for (const TWallEntry& e : Schedule.Entries)
        EXPECT_TRUE(SameEntry(e, DefaultEntry()));
    EXPECT_EQ(Schedule.RunMode, 1);
    EXPECT_EQ(Form().SelectedEntry(), 2);
}

// An entry with every field away from its default.
TWallEntry FullEntry(const TempDir& dir)
{
    TWallEntry e = DefaultEntry();
    e.ImagePath.Assign(Cp932FromUtf8(dir.File("写真.jpg")));
    e.ByFolder = 1;
    e.Months = 0x0A05;
    e.Days = 0x40000003;
    e.Weekdays = 0x41;
    e.Hours = 0x00800001;
    e.Minutes = 0x0801;
    e.Layout = 10;
    e.BackColor = 0x00123456;
    e.ReloadCurrent = 1;
    e.OverlayA.Path.Assign(Cp932FromUtf8(dir.File("a.bmp")));
    e.OverlayA.X = 12;
    e.OverlayA.Y = 2000;
    e.OverlayA.Transparent = 1;
    e.OverlayB.Path.Assign(Cp932FromUtf8(dir.File("b.bmp")));
    e.OverlayB.X = 1999;
    e.OverlayB.Y = 1;
    e.CaptionText.Assign(Cp932FromUtf8("今日の予定"));
    e.CaptionPos = 8;
    e.FontColor = 0x00FF0000;
    e.FontSize = 40;
    e.FontName.Assign(Cp932FromUtf8("IPAPGothic"));
    e.FontStyle = 0x0F;
    e.Outline = 1;
    e.OutlineColor = 0x0000FF00;
    e.CalendarOn = 1;
    e.CalendarPos = 0;
    e.CalendarSize = 2;
    e.CalendarColors = 1;
    e.EraseOnExit = 1;
    e.SoundPath.Assign(Cp932FromUtf8("/音/鐘.wav"));
    e.ProgramPath.Assign(Cp932FromUtf8("/usr/bin/true"));
    return e;
}

TEST_F(EditorTest, ShowThenStoreKeepsEveryField)
{
    Entry(3) = FullEntry(Dir);
    Entry(7) = DefaultEntry();
    Entry(7).Days = 0x10;
    Entry(0) = DefaultEntry();
    WriteSchedule();
    Form();
    ASSERT_EQ(Entry(3).Months, 0x0A05);
    ClickImage(3);
    (void)TEntryForm().Store(Form().ReadEntry(), Entry(7));
    EXPECT_TRUE(SameEntry(Entry(7), Entry(3)));

    // And the other way: a cleared entry shown and stored over a full one.
    Entry(8) = FullEntry(Dir);
    ClickImage(0);
    (void)TEntryForm().Store(Form().ReadEntry(), Entry(8));
    EXPECT_TRUE(SameEntry(Entry(8), Entry(0)));
    EXPECT_TRUE(SameEntry(Entry(8), DefaultEntry()));
}

TEST_F(EditorTest, StoreDropsBitsWithoutBoxesAndKeepsIndexesOutsideTheLists)
{
    Entry(0).Months = 0x2001;  // bit 13 has no box
    Entry(0).Days = 0x80000000;
    Entry(0).Layout = 15;
    Entry(0).CaptionPos = 12;
    Entry(0).CalendarColors = 9;
    WriteSchedule();
    Form();
    EXPECT_EQ(Find<TRadioGroup>("RadioGroupSw")->ItemIndex(), -1);
    EXPECT_EQ(Find<QComboBox>("ComboBoxTx")->currentIndex(), -1);
    Click("CheckBoxM5");
    EXPECT_EQ(Entry(0).Months, 0x0021);
    EXPECT_EQ(Entry(0).Days, 0u);
    EXPECT_EQ(Entry(0).Layout, 15);
    EXPECT_EQ(Entry(0).CaptionPos, 12);
    EXPECT_EQ(Entry(0).CalendarColors, 9);

    // Picking a display mode writes it at once.
    Page(1);
    ClickRadio("RadioGroupSw", 7);
    EXPECT_EQ(Entry(0).Layout, 7);
}

TEST_F(EditorTest, CheckBoxesStoreOnMouseAndKeyboardWithTheNewState)
{
    Form();
    Click("CheckBoxW2");
    EXPECT_EQ(Entry(0).Weekdays, 0x04);
    // The space bar toggles on its release; the store sees the new state.
    auto* box = Find<QCheckBox>("CheckBoxW4");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Entry(0).Weekdays, 0x14);

    // A click stores the whole entry even when the change came from elsewhere.
    Entry(0).Hours = 0x01000000;
    Click("CheckBoxAdult");
    EXPECT_EQ(Entry(0).Hours, 0u);
    EXPECT_EQ(Entry(0).EraseOnExit, 1);
}

TEST_F(EditorTest, GroupToggleClearsAnyTickedGroupAndFillsAnEmptyOne)
{
    Entry(0).Days = 0x4;
    WriteSchedule();
    Form();
    Click("SpeedButtonD");
    EXPECT_EQ(Entry(0).Days, 0u);
    Click("SpeedButtonD");
    EXPECT_EQ(Entry(0).Days, 0x7FFFFFFFu);
    Click("SpeedButtonF");
    EXPECT_EQ(Entry(0).Minutes, 0x0FFF);
    Click("SpeedButtonW");
    EXPECT_EQ(Entry(0).Weekdays, 0x7F);
}

TEST_F(EditorTest, TypedTextThatCannotBeStoredIsRefusedWholeAndStaysInTheBox)
{
    Form();
    Page(2);
    auto* edit = Find<QLineEdit>("EditTx");
    const std::string eighty(80, 'x');
    edit->setFocus();
    edit->setText(QString(79, QLatin1Char('x')));
    QTest::keyClick(edit, Qt::Key_X);
    ASSERT_EQ(Entry(0).CaptionText.Bytes(), eighty);
    ASSERT_TRUE(Errors.Messages.isEmpty());

    // A key past the 80th byte is refused, not cut: the entry keeps its
    // caption, the box what was typed, and one box tells it, though both the
    // edit and the key's release store.
    QTest::keyClick(edit, Qt::Key_Y);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), eighty);
    EXPECT_EQ(edit->text(), QString(80, QLatin1Char('x')) + QLatin1Char('y'));
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Errors.Messages[0].contains(QString::fromUtf8("長すぎる"))) << Errors.Messages[0].toStdString();
    // Further keys while the text stays too long raise no more boxes.
    QTest::keyClick(edit, Qt::Key_Z);
    EXPECT_EQ(Errors.Messages.size(), 1);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), eighty);
    // Mended, it is stored at once.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), std::string(79, 'x'));
    EXPECT_EQ(Errors.Messages.size(), 1);
    Errors.Messages.clear();

    // Double-byte characters count two bytes: 40 of them fit, 41 do not.
    const QString a40(40, QChar(0x3042));
    edit->setText(a40);
    QTest::keyClick(edit, Qt::Key_End);
    ASSERT_EQ(Entry(0).CaptionText.Len, 80);
    edit->setText(a40 + QChar(0x3044));
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), Cp932FromUtf8(a40.toStdString()));
    EXPECT_EQ(edit->text(), a40 + QChar(0x3044));
    EXPECT_EQ(Errors.Messages.size(), 1);
    Errors.Messages.clear();

    // A character outside code page 932, committed by the input method as
    // Japanese text is typed: refused whole, the box keeps it, one box.
    edit->setText(QStringLiteral("ok"));
    QTest::keyClick(edit, Qt::Key_End);
    ASSERT_EQ(Entry(0).CaptionText.Bytes(), "ok");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("絵文字😀"));
    QApplication::sendEvent(edit, &commit);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), "ok");
    EXPECT_EQ(edit->text(), QString::fromUtf8("ok絵文字😀"));
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Errors.Messages[0].contains(QString::fromUtf8("ok絵文字😀")));
    EXPECT_FALSE(edit->toolTip().isEmpty());  // the reason stays at hand
    // The emoji taken out again (one key for its two code units), the
    // rest is stored.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), Cp932FromUtf8("ok絵文字"));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    EXPECT_EQ(Errors.Messages.size(), 1);
    Errors.Messages.clear();

    // A refusal left standing ends with its entry: the next entry's box
    // starts over and reports its own.
    edit->setText(QString::fromUtf8("😀"));
    QTest::keyClick(edit, Qt::Key_End);
    ASSERT_EQ(Errors.Messages.size(), 1);
    ClickImage(1);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(Entry(0).CaptionText.Bytes(), Cp932FromUtf8("ok絵文字"));
    edit->setText(QString::fromUtf8("😀"));
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(Errors.Messages.size(), 2);
    EXPECT_EQ(Entry(1).CaptionText.Len, 0);
    Errors.Messages.clear();

    // The typed paths follow the same rule; the other fields of the entry
    // are stored meanwhile.
    auto* sound = Find<QLineEdit>("EditSound");
    sound->setFocus();
    sound->setText(QString(255, QLatin1Char('s')));
    QTest::keyClick(sound, Qt::Key_End);
    EXPECT_EQ(Entry(1).SoundPath.Len, 255);
    const QString tooLong = QString(254, QLatin1Char('t')) + QChar(0x3042);  // 256 bytes
    sound->setText(tooLong);
    QTest::keyClick(sound, Qt::Key_End);
    EXPECT_EQ(Entry(1).SoundPath.Bytes(), std::string(255, 's'));
    EXPECT_EQ(sound->text(), tooLong);
    ASSERT_EQ(Errors.Messages.size(), 1);
    Click("CheckBoxAdult");
    EXPECT_EQ(Entry(1).EraseOnExit, 1);
    EXPECT_EQ(Errors.Messages.size(), 1);
}

// A record's caption font as the font dialog must show it.
struct TStoredFont {
    const char* Name;
    std::uint8_t Size;
    std::uint8_t Style;
    std::uint32_t Color;
    const char* Face;       // installed face it is drawn with; null: any
    const char* StyleText;  // row of the style list
};

TEST_F(EditorTest, FontDialogOpensOnTheStoredFontAndOkAtOnceKeepsEveryByte)
{
    const TStoredFont cases[] = {
        {"ＭＳ ゴシック", 12, 0x01, 0x000000FF, "IPAGothic", "太字"},
        {"ＭＳ Ｐゴシック", 20, 0x02, 0x00FFFFFF, "IPAPGothic", "斜体"},
        {"ＭＳ Ｐ明朝", 9, 0x0F, 0x00123456, "IPAPMincho", "太字 斜体"},
        {"MS Mincho", 72, 0x04, 0, "IPAMincho", "標準"},
        {"IPAGothic", 33, 0x08, 0x00010203, "IPAGothic", "標準"},
        {"Nowhere Sans 未導入", 0, 0x03, 0x00FF0000, nullptr, "太字 斜体"},
    };
    Form();
    Page(2);
    for (const TStoredFont& c : cases) {
        SCOPED_TRACE(c.Name);
        TWallEntry& e = Entry(0);
        e.FontName.Assign(Cp932FromUtf8(c.Name));
        e.FontSize = c.Size;
        e.FontStyle = c.Style;
        e.FontColor = c.Color;
        Form().ShowEntry(TEntryForm().Show(e));
        const TWallEntry before = e;
        Answers->FontAction = [&](TFontDialog& d) {
            auto* family = d.findChild<QListWidget*>(QStringLiteral("FontFamilyList"));
            ASSERT_NE(family, nullptr);
            ASSERT_NE(family->currentItem(), nullptr);
            EXPECT_EQ(family->currentItem()->text(), QString::fromUtf8(c.Name));
            EXPECT_TRUE(family->currentItem()->isSelected());
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("FontFamilyEdit"))->text(), QString::fromUtf8(c.Name));
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("FontStyleEdit"))->text(),
                      QString::fromUtf8(c.StyleText));
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("FontSizeEdit"))->text(),
                      c.Size == 0 ? QString() : QString::number(c.Size));
            EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("FontUnderline"))->isChecked(), (c.Style & 4) != 0);
            EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("FontStrikeOut"))->isChecked(), (c.Style & 8) != 0);
            // The sample shows the face and style the caption will have.
            const QFont sample = d.findChild<QLabel*>(QStringLiteral("FontSample"))->font();
            if (c.Face) {
                EXPECT_EQ(QFontInfo(sample).family(), QString::fromUtf8(c.Face));
            }
            EXPECT_EQ(sample.bold(), (c.Style & 1) != 0);
            EXPECT_EQ(sample.italic(), (c.Style & 2) != 0);
        };
        Click("SpeedButtonTx");
        ASSERT_TRUE(Answers->FontShown);
        EXPECT_EQ(Answers->FontShown->Color, ColorFromRef(c.Color));
        EXPECT_TRUE(SameEntry(Entry(0), before));
        EXPECT_EQ(Entry(0).FontName.Bytes(), Cp932FromUtf8(c.Name));
        EXPECT_EQ(Find<QToolButton>("SpeedButtonTx")->text(), QStringLiteral("size%1").arg(c.Size));
    }
    EXPECT_TRUE(Errors.Messages.isEmpty()) << Errors.Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EditorTest, FontDialogChangesOnlyWhatTheUserChanged)
{
    Entry(0).FontName.Assign(Cp932FromUtf8("ＭＳ Ｐゴシック"));
    Entry(0).FontSize = 20;
    Entry(0).FontStyle = 0x06;
    Entry(0).FontColor = 0x0000FF00;
    WriteSchedule();
    Form();
    Page(2);
    const TWallEntry before = Entry(0);

    // The size alone, typed and then picked from the list.
    Answers->FontAction = [](TFontDialog& d) {
        auto* size = d.findChild<QLineEdit*>(QStringLiteral("FontSizeEdit"));
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("28"));
    };
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontSize, 28);
    TWallEntry expected = before;
    expected.FontSize = 28;
    EXPECT_TRUE(SameEntry(Entry(0), expected));
    Answers->FontAction = [](TFontDialog& d) {
        auto* sizes = d.findChild<QListWidget*>(QStringLiteral("FontSizeList"));
        const auto found = sizes->findItems(QStringLiteral("11"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(sizes->viewport(), Qt::LeftButton, {}, sizes->visualItemRect(found[0]).center());
    };
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontSize, 11);
    EXPECT_EQ(Entry(0).FontName.Bytes(), before.FontName.Bytes());
    EXPECT_EQ(Entry(0).FontStyle, 0x06);

    // The schedule names are offered under their own names, each drawn with
    // its IPA face, and stored so; bold is a style for them like any other.
    Answers->FontAction = [](TFontDialog& d) {
        auto* families = d.findChild<QListWidget*>(QStringLiteral("FontFamilyList"));
        QStringList names;
        for (int i = 0; i < families->count(); ++i)
            names << families->item(i)->text();
        for (const char* f : ScheduleFamilies)
            EXPECT_TRUE(names.contains(QString::fromUtf8(f))) << f;
        EXPECT_TRUE(names.contains(QStringLiteral("IPAGothic")));
        // Narrowed to the faces that write Japanese, the list keeps them
        // and the choice, and loses the Latin-only faces.
        auto* ws = d.findChild<QComboBox*>(QStringLiteral("FontWritingSystem"));
        const int japanese = ws->findData(int(QFontDatabase::Japanese));
        ASSERT_GE(japanese, 0);
        ws->setCurrentIndex(japanese);
        emit ws->activated(japanese);
        QStringList narrowed;
        for (int i = 0; i < families->count(); ++i)
            narrowed << families->item(i)->text();
        for (const char* f : ScheduleFamilies)
            EXPECT_TRUE(narrowed.contains(QString::fromUtf8(f))) << f;
        EXPECT_LT(narrowed.size(), names.size());
        for (const QString& f : narrowed)
            EXPECT_TRUE(QFontDatabase::writingSystems(InstalledFace(f)).contains(QFontDatabase::Japanese))
                << f.toStdString();
        EXPECT_EQ(families->currentItem()->text(), QString::fromUtf8("ＭＳ Ｐゴシック"));
        const auto mincho = families->findItems(QString::fromUtf8("ＭＳ 明朝"), Qt::MatchExactly);
        ASSERT_EQ(mincho.size(), 1);
        families->setCurrentItem(mincho[0]);
        auto* styles = d.findChild<QListWidget*>(QStringLiteral("FontStyleList"));
        QStringList styleNames;
        for (int i = 0; i < styles->count(); ++i)
            styleNames << styles->item(i)->text();
        EXPECT_EQ(styleNames, QString::fromUtf8("標準,斜体,太字,太字 斜体").split(QLatin1Char(',')));
        styles->setCurrentRow(2);
        const QFont sample = d.findChild<QLabel*>(QStringLiteral("FontSample"))->font();
        EXPECT_EQ(QFontInfo(sample).family(), QStringLiteral("IPAMincho"));
        EXPECT_TRUE(sample.bold());
    };
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontName.Bytes(), std::string("\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9"));
    EXPECT_EQ(Entry(0).FontStyle, 0x05);  // bold, the underline kept
    EXPECT_EQ(Entry(0).FontSize, 11);
    EXPECT_EQ(Entry(0).FontColor, 0x0000FF00u);
    EXPECT_TRUE(Find<QLineEdit>("EditTx")->font().bold());

    // Cancelled: nothing changes.
    Answers->FontAction = nullptr;
    Answers->Font.reset();
    const TWallEntry chosen = Entry(0);
    Click("SpeedButtonTx");
    EXPECT_TRUE(SameEntry(Entry(0), chosen));
    EXPECT_TRUE(Errors.Messages.isEmpty());
}

TEST_F(EditorTest, FontDialogKeepsItsLayoutAtEverySize)
{
    // The sample grows with the size; the lists, boxes and the window do not.
    Form();
    Page(2);
    Answers->FontAction = [](TFontDialog& d) {
        d.findChild<QListWidget*>(QStringLiteral("FontStyleList"))->setCurrentRow(3);
        auto* size = d.findChild<QLineEdit*>(QStringLiteral("FontSizeEdit"));
        auto* sample = d.findChild<QLabel*>(QStringLiteral("FontSample"));
        const auto layout = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QStringList places{QStringLiteral("window %1x%2").arg(d.width()).arg(d.height())};
            for (const QWidget* w : d.findChildren<QWidget*>())
                if (w->isVisible() && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                    places << QStringLiteral("%1 %2,%3 %4x%5")
                                  .arg(w->objectName())
                                  .arg(w->mapTo(&d, QPoint(0, 0)).x())
                                  .arg(w->mapTo(&d, QPoint(0, 0)).y())
                                  .arg(w->width())
                                  .arg(w->height());
            return places.join(QLatin1Char('\n')).toStdString();
        };
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("9"));
        const std::string small = layout();
        const int smallSample = QFontInfo(sample->font()).pixelSize();
        for (const char* points : {"28", "40", "72", "255"}) {
            SCOPED_TRACE(points);
            size->selectAll();
            QTest::keyClicks(size, QString::fromLatin1(points));
            EXPECT_GT(QFontInfo(sample->font()).pixelSize(), smallSample);
            EXPECT_EQ(layout(), small);
        }
    };
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontSize, 255);
}

TEST_F(EditorTest, FontChoiceSetsTheCaptionFontAndRefusesANameTooLongToStore)
{
    Form();
    Page(2);
    TQtFontChoice font;
    font.Family = QStringLiteral("IPAPGothic");
    font.Points = 300;
    font.Style = 0x05;
    font.Color = QColor(255, 255, 255);
    Answers->Font = font;
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontSize, 255);
    EXPECT_EQ(Entry(0).FontName.Bytes(), "IPAPGothic");
    EXPECT_EQ(Entry(0).FontStyle, 0x05);
    EXPECT_EQ(Entry(0).FontColor, 0x00FFFFFFu);
    auto* edit = Find<QLineEdit>("EditTx");
    EXPECT_EQ(Find<QToolButton>("SpeedButtonTx")->text(), "size255");
    EXPECT_EQ(edit->font().pixelSize(), 16);  // always shown at 12 points
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::black));

    font.Points = 20;
    font.Color = QColor(254, 254, 254);
    Answers->Font = font;
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontSize, 20);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));

    // A typeface whose name is longer than its 30 bytes is refused with a
    // box rather than stored cut: nothing changes.
    const TWallEntry before = Entry(0);
    font.Family = QString(31, QLatin1Char('F'));
    font.Points = 48;
    Answers->Font = font;
    Click("SpeedButtonTx");
    EXPECT_TRUE(SameEntry(Entry(0), before));
    EXPECT_EQ(edit->font().family(), QStringLiteral("IPAPGothic"));
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Errors.Messages[0].contains(QString::fromUtf8("長すぎる"))) << Errors.Messages[0].toStdString();
    font.Family = QString(30, QLatin1Char('F'));
    Answers->Font = font;
    Click("SpeedButtonTx");
    EXPECT_EQ(Entry(0).FontName.Bytes(), std::string(30, 'F'));
    EXPECT_EQ(Entry(0).FontSize, 48);

    Answers->Color = QColor(1, 2, 3);
    Click("SpeedButtonTxC");
    EXPECT_EQ(Entry(0).OutlineColor, 0x00030201u);
}

TEST_F(EditorTest, ColourDialogOpensOnTheLastColourConfirmed)
{
    TEditorDialogs dialogs;
    QColorDialog dialog(Qt::black);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    auto answer = [&](QColor pick, bool ok) {
        QTimer::singleShot(0, &dialog, [&dialog, pick, ok] {
            dialog.setCurrentColor(pick);
            ok ? dialog.accept() : dialog.reject();
        });
        return dialogs.ChooseColor(dialog);
    };
    EXPECT_EQ(answer(QColor(0, 0, 255), true), QColor(0, 0, 255));
    EXPECT_EQ(answer(QColor(255, 0, 0), false), std::nullopt);
    EXPECT_EQ(dialog.currentColor(), QColor(0, 0, 255));
}

TEST_F(EditorTest, PositionCalculatorPlacesTheOverlayWithinTheSpinRange)
{
    const std::string small = WritePicture("small.png", 200, 100);
    const std::string wide = WritePicture("wide.png", 1100, 10);
    Form().SetScreenSize(QSize(1024, 768));
    Page(1);
    auto choose = [&](int overlay, int item) {
        auto* list = Find<QComboBox>(QStringLiteral("ComboBoxEx%1").arg(overlay));
        list->setCurrentIndex(item);
        emit list->activated(item);
    };
    const TOverlay& a = Entry(0).OverlayA;
    choose(1, 9);  // no picture: 0 x 0
    EXPECT_EQ(a.X, 1024);
    EXPECT_EQ(a.Y, 768);

    Answers->Files.push_back(QString::fromStdString(small));
    Click("SpeedButtonEx1");
    EXPECT_EQ(a.Path.Bytes(), small);
    struct TCase { int Item, X, Y; };
    for (const TCase c : {TCase{9, 824, 668}, {5, 412, 334}, {2, 0, 334}, {0, 0, 0}, {7, 824, 0}}) {
        choose(1, c.Item);
        EXPECT_EQ(a.X, c.X) << c.Item;
        EXPECT_EQ(a.Y, c.Y) << c.Item;
    }
    Form().SetScreenSize(QSize(2560, 1440));
    choose(1, 7);
    EXPECT_EQ(a.X, 2000);

    Form().SetScreenSize(QSize(1024, 768));
    Answers->Files.push_back(QString::fromStdString(wide));
    Click("SpeedButtonEx2");
    choose(2, 7);
    EXPECT_EQ(Entry(0).OverlayB.X, 0);  // negative results stop at 0
    Click("CheckBoxEx2");
    ASSERT_EQ(Entry(0).OverlayB.Transparent, 1);

    // Deleting A leaves B alone.
    Click("SpeedButtonEx1D");
    EXPECT_TRUE(a.Path.Empty());
    EXPECT_EQ(a.X, 0);
    EXPECT_EQ(a.Y, 0);
    EXPECT_EQ(a.Transparent, 0);
    EXPECT_TRUE(Find<TImage>("ImageEx1")->Empty());
    EXPECT_EQ(Entry(0).OverlayB.Path.Bytes(), wide);
    EXPECT_EQ(Entry(0).OverlayB.Transparent, 1);
}

TEST_F(EditorTest, SpinArrowsStoreTheStepTheyMadeAndStopAtTheirEnds)
{
    Entry(0).OverlayA.X = 5;
    Entry(0).OverlayB.Y = 2000;
    WriteSchedule();
    Form();
    Page(1);
    struct TCase { const char* UpDown; bool Up; int Position; };
    const TOverlay& a = Entry(0).OverlayA;
    const TOverlay& b = Entry(0).OverlayB;
    const TCase cases[] = {
        {"UpDownEx1x", true, 6}, {"UpDownEx1x", false, 5}, {"UpDownEx1y", false, 0},
        {"UpDownEx2y", true, 2000}, {"UpDownEx2y", false, 1999},
    };
    for (const TCase& c : cases) {
        auto* spin = Find<TUpDown>(c.UpDown);
        QTest::mouseClick(c.Up ? spin->UpButton() : spin->DownButton(), Qt::LeftButton);
        EXPECT_EQ(spin->Position(), c.Position) << c.UpDown;
    }
    EXPECT_EQ(a.X, 5);
    EXPECT_EQ(a.Y, 0);
    EXPECT_EQ(b.Y, 1999);  // the entry holds what the boxes show after each click
    EXPECT_EQ(Find<QLineEdit>("EditEx2y")->text(), "1999");
}

TEST_F(EditorTest, PictureChoiceStoresThePathKeepsFolderModeAndRefusesBadFiles)
{
    const std::string first = WritePicture("first.png", 80, 60);
    const std::string second = WritePicture("second.bmp", 80, 60, Qt::blue);
    Dir.Write("broken.jpg", "not a jpeg at all");
    Form();
    Click("CheckBoxN");
    Answers->Files.push_back(QString::fromStdString(first));
    Click("SpeedButtonN");
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), first);
    EXPECT_EQ(Entry(0).ByFolder, 1);  // folder mode stays as the box shows
    EXPECT_FALSE(Find<TImage>("Image0")->Empty());

    // The dialog opens on the current picture when it exists.
    Answers->Files.push_back(QString::fromStdString(second));
    Click("SpeedButtonN");
    EXPECT_EQ(Answers->PreselectedFiles, QStringList{QString::fromStdString(first)});
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), second);

    Answers->Files.push_back(QString::fromStdString(Dir.File("broken.jpg")));
    Click("SpeedButtonN");
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), second);
    EXPECT_EQ(Find<QLabel>("LabelN")->text(), QString::fromStdString(second));
    EXPECT_EQ(Errors.Messages.size(), 1);

    Answers->Files.push_back(std::nullopt);  // cancelled
    Click("SpeedButtonN");
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), second);

    // A picture whose path does not fit the entry is refused, not cut.
    const std::string deep = Dir.File(std::string(120, 'd') + "/" + std::string(120, 'e'));
    std::filesystem::create_directories(deep);
    const std::string far = WritePicture(deep.substr(Dir.File("").size()) + "/far.png", 80, 60);
    ASSERT_GT(far.size(), 255u);
    Answers->Files.push_back(QString::fromStdString(far));
    Click("SpeedButtonN");
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), second);
    EXPECT_EQ(Find<QLabel>("LabelN")->text(), QString::fromStdString(second));
    ASSERT_EQ(Errors.Messages.size(), 2);
    EXPECT_TRUE(Errors.Messages[1].contains(QString::fromUtf8("長すぎる")));

    // A double click on another thumbnail selects its entry and chooses for it.
    Answers->Files.push_back(QString::fromStdString(first));
    // A double click starts as a click: press and release, then the second press.
    QTest::mouseClick(Find("Image3"), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseDClick(Find("Image3"), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(Form().SelectedEntry(), 3);
    EXPECT_EQ(Entry(3).ImagePath.Bytes(), first);
    EXPECT_FALSE(Find<TImage>("Image3")->Empty());
    ClickImage(0);

    // A deleted picture shows the entry's number again.
    std::filesystem::remove(second);
    ScrollTo(1);
    ScrollTo(0);
    EXPECT_TRUE(Find<TImage>("Image0")->Empty());
    EXPECT_EQ(Errors.Messages.size(), 2);
}

TEST_F(EditorTest, FileDialogsOpenOnTheEntrysOwnFile)
{
    Form();
    // The entry's paths move on behind the pages, as the preview's folder
    // rotation moves ImagePath; each dialog opens on the entry's file.
    using TField = TShortString<255> TWallEntry::*;
    struct TCase { const char* Button; TField Field; TShortString<255> TOverlay::*Overlay; };
    const TCase cases[] = {
        {"SpeedButtonN", &TWallEntry::ImagePath, nullptr},
        {"SpeedButtonEx2", nullptr, &TOverlay::Path},
        {"SpeedButtonSound", &TWallEntry::SoundPath, nullptr},
        {"SpeedButtonExe", &TWallEntry::ProgramPath, nullptr},
    };
    for (const TCase& c : cases) {
        // A file of its own per dialog, so one kept from an earlier use
        // cannot pass for it.
        const std::string picture = WritePicture(std::string(c.Button) + ".bmp", 8, 8);
        TShortString<255>& field = c.Field ? Entry(0).*c.Field : Entry(0).OverlayB.*c.Overlay;
        SetPath(field, picture);
        Answers->PreselectedFiles.clear();
        Click(c.Button);  // cancelled
        EXPECT_EQ(Answers->PreselectedFiles, QStringList{QString::fromStdString(picture)}) << c.Button;
        EXPECT_EQ(field.Bytes(), picture) << c.Button;
    }
}

TEST_F(EditorTest, UndecodableThumbnailIsReportedOnceAndTheStripStillSelects)
{
    Dir.Write("broken.jpg", "garbage");
    SetPath(Entry(1).ImagePath, Dir.File("broken.jpg"));
    Entry(6).Hours = 5;
    WriteSchedule();
    Form();
    EXPECT_EQ(Errors.Messages.size(), 1);
    ScrollTo(6);  // the strip no longer shows entry 2 ...
    ScrollTo(1);  // ... and shows it again without a second box
    EXPECT_EQ(Errors.Messages.size(), 1);
    EXPECT_EQ(Form().SelectedEntry(), 6);
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxC0")->isChecked());
}

TEST_F(EditorTest, UndecodableOverlayIsReportedOncePerFileVersion)
{
    Dir.Write("broken.png", "garbage");
    SetPath(Entry(0).OverlayB.Path, Dir.File("broken.png"));
    WriteSchedule();
    Form();
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Find<TImage>("ImageEx2")->Empty());
    ClickImage(1);
    ClickImage(0);  // the same file again: no second box
    EXPECT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Find<TImage>("ImageEx2")->Empty());
    EXPECT_EQ(Entry(0).OverlayB.Path.Bytes(), Dir.File("broken.png"));

    // Another version of the file is decoded anew: still broken, a new box ...
    Dir.Write("broken.png", "other garbage, longer");
    ClickImage(1);
    ClickImage(0);
    EXPECT_EQ(Errors.Messages.size(), 2);
    ClickImage(1);
    ClickImage(0);
    EXPECT_EQ(Errors.Messages.size(), 2);

    // ... and once it decodes, it is shown.
    WritePicture("broken.png", 20, 10);
    ClickImage(1);
    ClickImage(0);
    EXPECT_EQ(Errors.Messages.size(), 2);
    EXPECT_FALSE(Find<TImage>("ImageEx2")->Empty());
}

TEST_F(EditorTest, CloseWritesRunOptionsAndEntries)
{
    Form();
    Page(3);
    ClickRadio("RadioGroupOp", 1);
    ClickRadio("RadioGroupCpu", 1);
    Entry(4).Active = 1;  // all masks empty: saved inactive
    Page(0);
    Click("CheckBoxF3");
    Click("BitBtnReturn");
    EXPECT_FALSE(Form().isVisible());
    const std::string bytes = Dir.Read("WallPaper.dat");
    ASSERT_EQ(bytes.size(), 153602u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    TWallEntry first;
    std::memcpy(&first, bytes.data() + 2, sizeof first);
    EXPECT_EQ(first.Minutes, 0x8);
    EXPECT_EQ(first.Active, 1);
    EXPECT_EQ(bytes[2 + 4 * 1536], 0);
}

TEST_F(EditorTest, FailedSaveKeepsTheWindowAndTheEditsUntilTheFileCanBeWritten)
{
    Dir.Write("WallPaper.dat", std::string(153602, '\0'));
    Form();
    Click("CheckBoxM2");
    std::filesystem::permissions(Dir.File("WallPaper.dat"), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read);
    Form().close();
    EXPECT_EQ(Answers->SaveFailedCalls, 1);
    // In Japanese, as the changer says it; the system's words are not shown.
    EXPECT_EQ(Answers->SaveFailedReason,
              QString::fromUtf8("ファイル「%1」を読み書きできません（アクセスが拒否されました）。")
                  .arg(QString::fromStdString(Dir.File("WallPaper.dat"))));
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(Entry(0).Months, 0x4);

    std::filesystem::permissions(Dir.File("WallPaper.dat"), std::filesystem::perms::owner_all);
    Form().close();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Dir.Read("WallPaper.dat")[2 + 260], 0x4);

    // Quitting without saving when the user chooses so.
    TempDir other;
    Dir.Write("WallPaper.dat", std::string(153602, '\0'));
    Form_.reset();
    Form().show();
    Click("CheckBoxM3");
    std::filesystem::permissions(Dir.File("WallPaper.dat"), std::filesystem::perms::owner_read);
    Answers->SaveFailed = TSaveFailedAnswer::QuitWithoutSaving;
    Form().close();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Dir.Read("WallPaper.dat")[2 + 260], 0);
}

// The folder's flush failing after the rename: the edits are in the file,
// the window closes and the user is told in Japanese that the disk did not
// confirm them.
TEST_F(EditorTest, AFailedFlushAfterTheSaveIsToldAndTheWindowCloses)
{
    ASSERT_TRUE(test::FaultShimLoaded());
    Dir.Write("WallPaper.dat", std::string(153602, '\0'));
    Form();
    Click("CheckBoxM2");
    ::setenv("TOKINOE_FAULT_FSYNC_DIR", "EIO", 1);
    Form().close();
    ::unsetenv("TOKINOE_FAULT_FSYNC_DIR");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Answers->SaveFailedCalls, 0);
    ASSERT_EQ(Errors.Messages.size(), 1);
    EXPECT_TRUE(Errors.Messages[0].contains(QString::fromUtf8("入出力エラー"))) << Errors.Messages[0].toStdString();
    EXPECT_EQ(Dir.Read("WallPaper.dat")[2 + 260], 0x4);
}

// The editor's boxes speak as the changer's do: a data file that cannot be
// read and a sound that cannot be played are told in Japanese, naming the
// file; the system's words stay out, the media library's are the sound's
// reason (it has no codes to read).
TEST_F(EditorTest, AnUnreadableFileAndAnUnplayableSoundAreToldInJapanese)
{
    std::filesystem::create_directory(Dir.File("WallPaper.dat"));
    Form();
    ASSERT_EQ(Errors.Messages.size(), 1);
    const QString file = QString::fromStdString(Dir.File("WallPaper.dat"));
    EXPECT_TRUE(Errors.Messages[0].startsWith(
        QString::fromUtf8("「%1」を読み込めませんでした。\nファイル「%1」を読み書きできません（").arg(file)))
        << Errors.Messages[0].toStdString();
    EXPECT_FALSE(Errors.Messages[0].contains(QStringLiteral("directory"))) << Errors.Messages[0].toStdString();

    Errors.Messages.clear();
    Dir.Write("a.wav", "RIFF");
    SetPath(Entry(0).SoundPath, Dir.File("a.wav"));
    Form().findChild<QAction*>("N1")->trigger();
    for (int i = 0; i < 200 && Errors.Messages.isEmpty(); ++i)
        QTest::qWait(25);
    ASSERT_EQ(Errors.Messages.size(), 1);
    // The media library's words are the reason; what to do comes last.
    const QString played = Errors.Messages[0];
    EXPECT_TRUE(played.startsWith(
        QString::fromStdString("音声ファイル「" + Dir.File("a.wav") + "」を再生できませんでした。\n理由: ")))
        << played.toStdString();
    EXPECT_TRUE(played.endsWith(QString::fromUtf8("\n再生できる別のファイルを選んでください。"))) << played.toStdString();
    std::filesystem::remove_all(Dir.File("WallPaper.dat"));
}

// What killed writers left beside the data file goes when the editor starts;
// a live writer's file stays.
TEST_F(EditorTest, TheStartRemovesOnlyDeadWritersLeftovers)
{
    Dir.Write("WallPaper.dat", std::string(153602, '\0'));
    const test::LiveProcess live;
    const std::string dead = test::TempNameOf("WallPaper.dat", test::DeadPid());
    const std::string alive = test::TempNameOf("WallPaper.dat", live.Pid());
    Dir.Write(dead, "partial");
    Dir.Write(alive, "partial");
    Form();
    EXPECT_FALSE(std::filesystem::exists(Dir.File(dead)));
    EXPECT_TRUE(std::filesystem::exists(Dir.File(alive)));
}

// An install the user may not write: the documents are read beside the
// programs, the schedule is saved into the user's own folder.
TEST_F(EditorTest, DocumentsBesideTheProgramsScheduleInTheUserFolder)
{
    const std::string user = Dir.Folder() + "config/tokinoe/";
    Schedule = TSchedule::WithUserFolder(Dir.Folder(), user, FixedToday);
    Dir.Write("ReadMe.txt", "beside the programs\n");
    Form();
    EXPECT_EQ(Find<QPlainTextEdit>("MemoH")->toPlainText(), QStringLiteral("beside the programs\n"));
    Page(3);
    Click("LabelH");
    ASSERT_EQ(Answers->Urls.size(), 1u);
    EXPECT_EQ(Answers->Urls[0].toLocalFile(), QString::fromStdString(Dir.Folder()) + QString::fromUtf8("ヘルプ.html"));
    Form().close();
    EXPECT_EQ(std::filesystem::file_size(user + "WallPaper.dat"), ScheduleFileSize);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("WallPaper.dat")));
}

TEST_F(EditorTest, HelpAndMailLinksOpenTheirAddresses)
{
    Form();
    Page(3);
    Click("LabelH");
    Click("LabelM");
    ASSERT_EQ(Answers->Urls.size(), 2u);
    EXPECT_EQ(Answers->Urls[0].toLocalFile(), QString::fromStdString(Dir.Folder()) + QString::fromUtf8("ヘルプ.html"));
    EXPECT_EQ(Answers->Urls[1].toString(), "mailto:tokinoe-project@users.noreply.example");
}

// The desktop's opener, found along PATH: with it the help page and the
// mail link reach it as one argument each; without it (xdg-utils not
// installed) each click says so in a box that names what is missing.
TEST_F(EditorTest, HelpAndMailReachTheDesktopOrSayWhatIsMissing)
{
    Answers->OpenUrlsForReal = true;
    Dir.Write("ヘルプ.html", "<p>help</p>\n");
    std::filesystem::create_directories(Dir.File("with/"));
    std::filesystem::create_directories(Dir.File("without/"));
    const std::string log = Dir.File("opened");
    Dir.Write("with/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >>'" + log + "'\n");
    std::filesystem::permissions(Dir.File("with/xdg-open"), std::filesystem::perms::owner_all);
    EnvironmentOverride env;
    Form();
    Page(3);

    env.Set("PATH", Dir.File("with"));
    Click("LabelH");
    Click("LabelM");
    const std::string expected = "1|" + Dir.Folder() + "ヘルプ.html\n1|mailto:tokinoe-project@users.noreply.example\n";
    for (int i = 0; i < 200 && Dir.Read("opened") != expected; ++i)
        QTest::qWait(25);
    EXPECT_EQ(Dir.Read("opened"), expected);
    EXPECT_TRUE(Errors.Messages.isEmpty()) << Errors.Messages.join('|').toStdString();

    env.Set("PATH", Dir.File("without"));
    Click("LabelH");
    Click("LabelM");
    ASSERT_EQ(Errors.Messages.size(), 2);
    EXPECT_TRUE(Errors.Messages[0].startsWith(QString::fromUtf8("ヘルプ「ヘルプ.html」を開けませんでした。\n")));
    EXPECT_TRUE(Errors.Messages[1].startsWith(QString::fromUtf8("メールを作成できませんでした。\n")));
    EXPECT_TRUE(Errors.Messages[1].contains(QString::fromUtf8("tokinoe-project@users.noreply.example")));
    for (const QString& message : Errors.Messages)
        EXPECT_TRUE(message.contains(QStringLiteral("xdg-open (xdg-utils)"))) << message.toStdString();
}

// Written while the editor is open: an import of a whole schedule, then
// another editor's tick. The editor's own tick goes onto that file at the
// close; nothing of theirs is lost and nothing is asked. A field changed
// both there and here is asked about, and "go on editing" writes nothing.
TEST_F(EditorTest, SavingKeepsWhatOtherProgramsWroteMeanwhile)
{
    Entry(0).Months = 0x1;  // January
    WriteSchedule();
    Form();
    const auto otherSaves = [&](const std::function<void(TSchedule&)>& edit) {
        TSchedule other = TSchedule::InFolder(Dir.Folder());
        other.LoadSchedule();
        edit(other);
        other.SaveSchedule();
    };
    otherSaves([](TSchedule& s) { s.Entries[1].Hours = 0xFF; });   // an import's second entry
    otherSaves([](TSchedule& s) { s.Entries[0].Months |= 0x2; });  // another editor: February
    Click("CheckBoxM2");                                            // here: March
    Form().close();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_TRUE(Answers->ConflictsAsked.empty());
    TSchedule file = TSchedule::InFolder(Dir.Folder());
    file.LoadSchedule();
    EXPECT_EQ(file.Entries[0].Months, 0x7);
    EXPECT_EQ(file.Entries[1].Hours, 0xFFu);
    EXPECT_EQ(file.Entries[1].Active, 1);
}

TEST_F(EditorTest, AFieldChangedThereAndHereIsAskedAbout)
{
    WriteSchedule();
    Form();
    TSchedule other = TSchedule::InFolder(Dir.Folder());
    other.LoadSchedule();
    other.RunMode = 1;
    other.SaveSchedule();
    ClickRadio("RadioGroupCpu", 1);
    ClickRadio("RadioGroupOp", 1);  // the same as theirs: no question for it
    Answers->Conflict = TConflictChoice::Cancel;
    other.CpuCheck = 0;
    other.Entries[2].FontSize = 40;
    Form().Schedule().Entries[2].FontSize = 30;
    other.SaveSchedule();
    const std::string before = Dir.Read("WallPaper.dat");
    Form().close();
    EXPECT_TRUE(Form().isVisible());
    ASSERT_EQ(Answers->ConflictsAsked.size(), 1u);
    EXPECT_EQ(Answers->ConflictsAsked[0], (std::vector<TFieldConflict>{{2, "FontSize"}}));
    EXPECT_EQ(Dir.Read("WallPaper.dat"), before);

    Answers->Conflict = TConflictChoice::Ours;
    Form().close();
    EXPECT_FALSE(Form().isVisible());
    TSchedule file = TSchedule::InFolder(Dir.Folder());
    file.LoadSchedule();
    EXPECT_EQ(file.Entries[2].FontSize, 30);
    EXPECT_EQ(file.RunMode, 1);
    EXPECT_EQ(file.CpuCheck, 1);
}

TEST_F(EditorTest, PreviewButtonShowsTheEditsMadeSoFar)
{
    Entry(0).BackColor = 0x000000FF;  // red
    WriteSchedule();
    Form();
    Schedule.LastEntry = Entry(0);
    Click("CheckBoxC0");  // made active just before the preview
    TTestForm* preview = Form().TestForm();
    QRgb seen = 0;
    bool shown = false;
    QTimer::singleShot(0, preview, [&] {
        shown = preview->isVisible();
        seen = preview->Picture().pixel(5, 5);
        preview->accept();
    });
    Click("SpeedButtonTest");
    EXPECT_TRUE(shown);
    EXPECT_EQ(QColor(seen), QColor(255, 0, 0));
    EXPECT_EQ(Entry(0).Active, 1);
}

}  // namespace
