/*
 * Holds the settings window and the preview window as tables with one row for each control: its
 * id, kind, page, parent, box, caption and name. The Add functions append their part to one
 * vector, with parents ahead of their children. A box is measured from its parent; parent 0 stands
 * for the page, or for the window when the page is -1, which marks what lies outside the tabs.
 * Both tables are built on first use and stay unchanged, so ControlDef can keep pointers to their
 * rows, and PlaceOnPage follows the parent ids through it to add up positions. ItemTexts supplies
 * the choices that a row names by kind.
 */
#include "editor/SetLayout.h"

#include "editor/EditorTexts.h"
#include "editor/EntryForm.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace tokinoe::editor {

namespace {

using K = TControlKind;
using G = TButtonGlyph;

// The defaults let a row without glyph, hint or choices stop after its name. The values are passed
// on by position, so their order has to follow the fields of TControlDef.
TControlDef Control(int id, K kind, int page, int parent, TBox place, std::string caption, std::string name,
                     G glyph = G::None, std::string hint = {}, TItems items = TItems::None, int columns = 0)
{
    return {id, kind, page, parent, place, std::move(caption), std::move(name), glyph, std::move(hint), items,
            columns};
}

void AddStrip(std::vector<TControlDef>& t)
{
    t.push_back(Control(ids::GroupBox1, K::Frame, -1, 0, {4, 1, 499, 146}, "", "GroupBox1"));
    // Panels are 64 wide and 68 apart, which leaves gaps of 4: panel 0 starts at 7, and panel 5 at
    // 347 ends at 411. Ids are reckoned as Panel0 + n and Image0 + n, so both runs of six have to
    // be consecutive.
    for (int n = 0; n < 6; ++n) {
        t.push_back(Control(ids::Panel0 + n, K::Panel, -1, ids::GroupBox1, {7 + 68 * n, 9, 64, 64}, "",
                            "Panel" + std::to_string(n)));
        // The image is a child of its panel, so its box leaves a margin of 2 on every side: 2 + 60
        // + 2 = 64.
        t.push_back(Control(ids::Image0 + n, K::Image, -1, ids::Panel0 + n, {2, 2, 60, 60}, "",
                            "Image" + std::to_string(n)));
    }
    t.push_back(Control(ids::SpeedButtonBack, K::FlatButton, -1, ids::GroupBox1, {419, 10, 70, 22}, "",
                        "SpeedButtonBack", G::MoveBack, "前に移動"));
    t.push_back(Control(ids::SpeedButtonNext, K::FlatButton, -1, ids::GroupBox1, {419, 32, 70, 22}, "",
                        "SpeedButtonNext", G::MoveNext, "後に移動"));
    // Runs from 9 to 411 and so ends flush with the last panel; moving the panels means changing
    // this width too.
    t.push_back(Control(ids::ScrollBar1, K::ScrollBar, -1, ids::GroupBox1, {9, 73, 402, 17}, "", "ScrollBar1"));
    t.push_back(Control(ids::SpeedButtonClear, K::FlatButton, -1, ids::GroupBox1, {465, 68, 23, 22}, "",
                        "SpeedButtonClear", G::Clear, "初期化"));
    t.push_back(Control(ids::GroupBoxN, K::Frame, -1, ids::GroupBox1, {8, 95, 483, 43}, "ファイル", "GroupBoxN"));
    t.push_back(Control(ids::SpeedButtonN, K::FlatButton, -1, ids::GroupBoxN, {8, 15, 23, 22}, "", "SpeedButtonN",
                        G::Picture, "画像の選択"));
    t.push_back(Control(ids::LabelN, K::PathLabel, -1, ids::GroupBoxN, {50, 12, 351, 25}, "", "LabelN"));
    t.push_back(Control(ids::CheckBoxN, K::CheckBox, -1, ids::GroupBoxN, {412, 15, 18, 20}, "", "CheckBoxN"));
    t.push_back(Control(ids::Label6, K::PathLabel, -1, ids::GroupBoxN, {433, 11, 45, 25}, "フォルダで指定",
                        "Label6"));
    t.push_back(Control(ids::PageControl1, K::Tabs, -1, 0, {5, 149, 496, 349}, "", "PageControl1"));
    // The order gives the page numbers that the rows of the other functions use: 0 for the first
    // sheet up to 3 for the guide. The sheets have empty boxes, and the controls on them name
    // parent 0 and a page number instead of the sheet's id.
    const char* const pages[4] = {"基本", "拡張", "裏技", "利用ガイド"};
    for (int i = 0; i < 4; ++i)
        t.push_back(Control(ids::TabSheet1 + i, K::Page, i, ids::PageControl1, {}, pages[i],
                            "TabSheet" + std::to_string(i + 1)));
}

// The five groups of check boxes differ just in the numbers of the table below, and one loop
// builds the frame, toggle button and boxes of each.
void AddPageBasic(std::vector<TControlDef>& t)
{
    // RowTops has one value for each row of boxes, measured inside the frame; Width is the width
    // of a single box.
    struct TGroupDef {
        const char* Caption;
        const char* Letter;
        TBox Frame;
        int Width;
        std::vector<int> RowTops;
    };
    // The position in this table is the group number, which also picks the frame, toggle and first
    // box ids and the group's size. A changed order here would put captions on the wrong boxes.
    const TGroupDef defs[GroupCount] = {
        {"月", "M", {2, 2, 483, 44}, 57, {8, 24}},
        {"曜日", "W", {1, 48, 483, 39}, 55, {14}},
        {"日", "D", {2, 89, 483, 106}, 59, {8, 23, 38, 54, 69, 85}},
        {"時刻", "C", {1, 195, 483, 75}, 59, {8, 23, 39, 55}},
        {"分", "F", {1, 272, 483, 45}, 59, {8, 24}},
    };
    // Columns for six boxes to a row. The seven weekdays share one row and need closer columns of
    // their own.
    static const int lefts[6] = {41, 114, 188, 261, 335, 409};
    static const int weekdayLefts[7] = {41, 102, 163, 225, 286, 347, 409};
    for (int g = 0; g < GroupCount; ++g) {
        const TGroupDef& d = defs[g];
        // Rows lie closer than a box's usual 17 pixels: each box is as high
        // as its row, so that no box covers the one under it.
        int height = 17;
        // The smallest distance between two rows decides. The days' rows at 8, 23, 38, 54, 69 and
        // 85 are 15 or 16 apart, which gives 15; the months' at 8 and 24 give 16; the weekdays,
        // with a single row, keep 17.
        for (std::size_t r = 1; r < d.RowTops.size(); ++r)
            height = std::min(height, d.RowTops[r] - d.RowTops[r - 1]);
        const int frame = ids::GroupFrame[g];
        t.push_back(Control(frame, K::Frame, 0, 0, d.Frame, d.Caption, std::string("GroupBox") + d.Letter));
        // Centres the button of height 22 in the frame and shifts it down by 3: a frame of 44
        // gives 11 + 3 = 14, one of 106 gives 42 + 3 = 45. The 6 is a lower limit for flatter
        // frames; none of the present heights reaches it.
        const int top = std::max(6, (d.Frame.Height - 22) / 2 + 3);
        t.push_back(Control(ids::GroupToggle[g], K::FlatButton, 0, frame, {8, top, 23, 22}, "",
                            std::string("SpeedButton") + d.Letter, G::Toggle, "全てON/OFF"));
        for (int i = 0; i < GroupSize(g); ++i) {
            // Box 13 of the days falls in row 13 / 6 = 2 and column 13 % 6 = 1, so it stands at
            // left 114 and top 38. RowTops is read without a range check, so a group needs a row
            // for every six boxes or part of six.
            const int row = g == GroupWeekdays ? 0 : i / 6;
            const int left = g == GroupWeekdays ? weekdayLefts[i] : lefts[i % 6];
            // The boxes of a group have consecutive ids from its first one, so an id minus the
            // first gives the box's index.
            t.push_back(Control(ids::GroupFirstBox[g] + i, K::CheckBox, 0, frame,
                                {left, d.RowTops[static_cast<std::size_t>(row)], d.Width, height}, BoxCaption(g, i),
                                std::string("CheckBox") + d.Letter + std::to_string(i)));
        }
    }
}

void AddPageExtended(std::vector<TControlDef>& t)
{
    // The row names the kind of choices and their columns; ItemTexts supplies the texts.
    // ChooseLayout checks its item against the same LayoutItems list, so the two ranges agree.
    t.push_back(Control(ids::RadioGroupSw, K::RadioGroup, 1, 0, {2, 2, 483, 67}, "表示", "RadioGroupSw", G::None,
                        {}, TItems::Layouts, 4));
    t.push_back(Control(ids::GroupBoxBc, K::Frame, 1, 0, {2, 71, 483, 45}, "背景(色)", "GroupBoxBc"));
    t.push_back(Control(ids::SpeedButtonBc, K::FlatButton, 1, ids::GroupBoxBc, {8, 14, 23, 22}, "",
                        "SpeedButtonBc", G::Color, "背景色の選択"));
    t.push_back(Control(ids::ShapeBc, K::Shape, 1, ids::GroupBoxBc, {49, 14, 48, 22}, "", "ShapeBc"));
    // Both overlays have the same controls at the same places within their frames. Just the
    // frame's top, the captions, the names and the ids differ.
    for (int k = 0; k < 2; ++k) {
        // Rows are written with the ids of the first overlay, and OverlayId turns them into those
        // of overlay k. A control added here needs an id that OverlayId can turn in the same way.
        const auto id = [k](int first) { return ids::OverlayId(first, k); };
        const std::string ex = "Ex" + std::to_string(k + 1);
        const int frame = id(ids::GroupBoxEx1);
        // The tops are 72 apart for a height of 69, which leaves a gap of 3. The second frame ends
        // at 259, just above the calendar frame at 261.
        t.push_back(Control(frame, K::Frame, 1, 0, {2, k == 0 ? 118 : 190, 483, 69},
                            k == 0 ? "追加画像 A" : "追加画像 B", "GroupBox" + ex));
        t.push_back(Control(id(ids::ImageEx1), K::Image, 1, frame, {12, 19, 40, 40}, "", "Image" + ex));
        t.push_back(Control(id(ids::SpeedButtonEx1), K::FlatButton, 1, frame, {61, 14, 23, 26}, "",
                            "SpeedButton" + ex, G::Picture, "画像の選択"));
        t.push_back(Control(id(ids::SpeedButtonEx1D), K::FlatButton, 1, frame, {61, 40, 23, 22}, "",
                            "SpeedButton" + ex + "D", G::Delete, "消去"));
        t.push_back(Control(id(ids::LabelEx1), K::PathLabel, 1, frame, {102, 12, 368, 25}, "", "Label" + ex));
        t.push_back(Control(id(ids::CheckBoxEx1), K::CheckBox, 1, frame, {101, 42, 50, 17}, "透過",
                            "CheckBox" + ex));
        // The coordinates run to 2000: four digits and the box's margins.
        t.push_back(Control(id(ids::LabelEx1x), K::Label, 1, frame, {160, 44, 14, 14}, "左", "Label" + ex + "x"));
        // The box ends at 175 + 44 = 219, where its spin control begins, so that the two look like
        // one. The same holds for the other pair: 258 + 44 = 302.
        t.push_back(Control(id(ids::EditEx1x), K::NumberEdit, 1, frame, {175, 40, 44, 20}, "0", "Edit" + ex + "x"));
        t.push_back(Control(id(ids::UpDownEx1x), K::Spin, 1, frame, {219, 40, 16, 20}, "", "UpDown" + ex + "x"));
        t.push_back(Control(id(ids::LabelEx1y), K::Label, 1, frame, {243, 44, 14, 14}, "上", "Label" + ex + "y"));
        t.push_back(Control(id(ids::EditEx1y), K::NumberEdit, 1, frame, {258, 40, 44, 20}, "0", "Edit" + ex + "y"));
        t.push_back(Control(id(ids::UpDownEx1y), K::Spin, 1, frame, {302, 40, 16, 20}, "", "UpDown" + ex + "y"));
        t.push_back(Control(id(ids::LabelEx1Calc), K::Label, 1, frame, {326, 44, 52, 14}, "座標計算",
                            "Label" + ex + "Calc"));
        // The blank line comes first, because a choice here places the overlay once and leaves
        // coordinates, not a lasting setting. RemoveOverlay goes back to that blank line; the
        // calendar's list below has none.
        t.push_back(Control(id(ids::ComboBoxEx1), K::List, 1, frame, {380, 40, 57, 20}, "", "ComboBox" + ex,
                            G::None, {}, TItems::PositionsWithBlank));
    }
    t.push_back(Control(ids::GroupBoxCalendar, K::Frame, 1, 0, {2, 261, 483, 55}, "カレンダー", "GroupBoxCalendar"));
    // Short name for the parent of the rows that follow; their boxes are measured from this frame
    // and move with it.
    const int cal = ids::GroupBoxCalendar;
    t.push_back(Control(ids::CheckBoxCalendar, K::CheckBox, 1, cal, {13, 22, 18, 17}, "", "CheckBoxCalendar"));
    t.push_back(Control(ids::LabelCalendar, K::Label, 1, cal, {51, 26, 28, 14}, "位置", "LabelCalendar"));
    t.push_back(Control(ids::ComboBoxCalendar, K::List, 1, cal, {81, 22, 58, 20}, "", "ComboBoxCalendar", G::None,
                        {}, TItems::Positions));
    t.push_back(Control(ids::LabelCalendarS, K::Label, 1, cal, {151, 26, 36, 14}, "大きさ", "LabelCalendarS"));
    t.push_back(Control(ids::ComboBoxCalendarS, K::List, 1, cal, {188, 22, 58, 20}, "", "ComboBoxCalendarS",
                        G::None, {}, TItems::CalendarSizes));
    t.push_back(Control(ids::LabelCalendarC, K::Label, 1, cal, {263, 26, 18, 14}, "色", "LabelCalendarC"));
    t.push_back(Control(ids::ComboBoxCalendarC, K::List, 1, cal, {284, 22, 97, 20}, "", "ComboBoxCalendarC",
                        G::None, {}, TItems::CalendarColors));
}

void AddPageTricks(std::vector<TControlDef>& t)
{
    // The frames of this page are stacked by hand: this one ends at 2 + 76 = 78, where the next
    // begins, and that one ends at 151, four above the last. A taller frame means moving the ones
    // below it.
    t.push_back(Control(ids::GroupBoxTx, K::Frame, 2, 0, {2, 2, 483, 76}, "文字", "GroupBoxTx"));
    const int tx = ids::GroupBoxTx;
    t.push_back(Control(ids::EditTx, K::Edit, 2, tx, {8, 14, 465, 24}, "", "EditTx"));
    t.push_back(Control(ids::SpeedButtonTx, K::FlatButton, 2, tx, {8, 44, 90, 24}, "size12", "SpeedButtonTx",
                        G::Font, "文字フォントの選択"));
    t.push_back(Control(ids::LabelTx, K::Label, 2, tx, {115, 51, 28, 14}, "位置", "LabelTx"));
    t.push_back(Control(ids::ComboBoxTx, K::List, 2, tx, {146, 45, 58, 20}, "", "ComboBoxTx", G::None, {},
                        TItems::Positions));
    t.push_back(Control(ids::CheckBoxTx, K::CheckBox, 2, tx, {228, 48, 80, 17}, "枠を付ける", "CheckBoxTx"));
    t.push_back(Control(ids::SpeedButtonTxC, K::FlatButton, 2, tx, {312, 45, 23, 22}, "", "SpeedButtonTxC",
                        G::Color, "枠色の選択"));
    t.push_back(Control(ids::ShapeTx, K::Shape, 2, tx, {341, 45, 24, 22}, "", "ShapeTx"));

    t.push_back(Control(ids::GroupBoxWaza, K::Frame, 2, 0, {1, 78, 483, 73}, "裏技", "GroupBoxWaza"));
    t.push_back(Control(ids::CheckBoxAdult, K::CheckBox, 2, ids::GroupBoxWaza, {12, 20, 453, 17},
                        "プログラム終了、ウィンドウズ終了時に壁紙を消去する", "CheckBoxAdult"));
    t.push_back(Control(ids::CheckBoxReload, K::CheckBox, 2, ids::GroupBoxWaza, {12, 44, 457, 17},
                        "画像指定が無い場合に既存の壁紙を再ロードする", "CheckBoxReload"));

    t.push_back(Control(ids::GroupBoxEtc, K::Frame, 2, 0, {1, 155, 483, 73}, "その他", "GroupBoxEtc"));
    // In both rows below, the button at 8 chooses a file and the text box at 48 takes the path;
    // the boxes end together at 470.
    const int etc = ids::GroupBoxEtc;
    t.push_back(Control(ids::SpeedButtonSound, K::FlatButton, 2, etc, {8, 15, 23, 22}, "", "SpeedButtonSound",
                        G::Sound, "音声(Wave)ファイルの選択"));
    t.push_back(Control(ids::EditSound, K::Edit, 2, etc, {48, 20, 422, 20}, "", "EditSound"));
    t.push_back(Control(ids::SpeedButtonExe, K::FlatButton, 2, etc, {8, 43, 23, 22}, "", "SpeedButtonExe",
                        G::Program, "起動ファイルの指定"));
    t.push_back(Control(ids::EditExe, K::Edit, 2, etc, {48, 49, 422, 17}, "", "EditExe"));
}

void AddPageGuide(std::vector<TControlDef>& t)
{
    // This group and the next set options of the whole schedule, while the controls on the other
    // pages edit the selected entry.
    t.push_back(Control(ids::RadioGroupOp, K::RadioGroup, 3, 0, {2, 2, 483, 33}, "起動オプション", "RadioGroupOp",
                        G::None, {}, TItems::RunModes, 2));
    t.push_back(Control(ids::RadioGroupCpu, K::RadioGroup, 3, 0, {2, 37, 483, 33}, "CPUの監視", "RadioGroupCpu",
                        G::None, {}, TItems::CpuChecks, 2));
    t.push_back(Control(ids::GroupBoxH, K::Frame, 3, 0, {2, 72, 483, 204}, "ヘルプ", "GroupBoxH"));
    t.push_back(Control(ids::LabelH, K::Link, 3, ids::GroupBoxH, {18, 70, 40, 14}, "ヘルプ", "LabelH"));
    t.push_back(Control(ids::LabelM, K::Link, 3, ids::GroupBoxH, {18, 102, 40, 14}, "メール", "LabelM"));
    // The memo has no text in the table: the read-me is loaded at run time and handed to the view
    // by the controller's LoadGuide.
    t.push_back(Control(ids::MemoH, K::Memo, 3, ids::GroupBoxH, {72, 13, 403, 182}, "", "MemoH"));
    t.push_back(Control(ids::GroupBoxV, K::Frame, 3, 0, {2, 278, 483, 39}, "バージョン", "GroupBoxV"));
    t.push_back(Control(ids::LabelV1, K::Label, 3, ids::GroupBoxV, {16, 18, 270, 14}, "", "LabelV1"));
    t.push_back(Control(ids::LabelV3, K::Label, 3, ids::GroupBoxV, {292, 18, 180, 14}, VersionNote, "LabelV3"));
}

void AddBottomRow(std::vector<TControlDef>& t)
{
    // Stands below the tabs, which end at 149 + 349 = 498, and has page -1 so that it does not
    // belong to any single page.
    t.push_back(Control(ids::SpeedButtonAllClear, K::FlatButton, -1, 0, {6, 500, 32, 26}, "",
                        "SpeedButtonAllClear", G::AllClear, "全て初期化"));
    t.push_back(Control(ids::SpeedButtonTest, K::FlatButton, -1, 0, {176, 500, 161, 26}, "動作確認",
                        "SpeedButtonTest", G::Preview));
    t.push_back(Control(ids::BitBtnReturn, K::PushButton, -1, 0, {338, 500, 163, 26}, "更新", "BitBtnReturn"));
}

// The order of the calls is the order of the rows. Within each part a frame is added before what
// it holds, so one pass through the table meets a parent first.
std::vector<TControlDef> MakeSetWindowLayout()
{
    std::vector<TControlDef> t;
    AddStrip(t);
    AddPageBasic(t);
    AddPageExtended(t);
    AddPageTricks(t);
    AddPageGuide(t);
    AddBottomRow(t);
    return t;
}

// The preview has no pages, and all its rows are placed straight on the window. The picture takes
// 450 of the height and the bar below it 37, which makes 487.
std::vector<TControlDef> MakePreviewLayout()
{
    std::vector<TControlDef> t;
    t.push_back(Control(ids::Image1, K::Image, -1, 0, {0, 0, 600, 450}, "", "Image1"));
    t.push_back(Control(ids::Bevel1, K::Bevel, -1, 0, {0, 450, 600, 37}, "", "Bevel1"));
    // The bottom row is laid edge to edge: buttons at 4 and 24, the scroll bar from 44 to 556,
    // then buttons at 556 and 576. That ends at 596 and leaves 4 free on both sides of the 600.
    t.push_back(Control(ids::SpeedButton1, K::FlatButton, -1, 0, {4, 460, 20, 20}, "", "SpeedButton1", G::DayBack));
    t.push_back(Control(ids::SpeedButton2, K::FlatButton, -1, 0, {24, 460, 20, 20}, "", "SpeedButton2", G::HourBack));
    // The name repeats that of the settings window's scroll bar, but the id has to differ, because
    // ControlDef looks up both tables in one index.
    t.push_back(Control(ids::PreviewScrollBar1, K::ScrollBar, -1, 0, {44, 458, 512, 21}, "", "ScrollBar1"));
    t.push_back(
        Control(ids::SpeedButton3, K::FlatButton, -1, 0, {556, 460, 20, 20}, "", "SpeedButton3", G::HourForward));
    t.push_back(
        Control(ids::SpeedButton4, K::FlatButton, -1, 0, {576, 460, 20, 20}, "", "SpeedButton4", G::DayForward));
    t.push_back(Control(ids::Shape1, K::RoundShape, -1, 0, {200, 4, 189, 33}, "", "Shape1"));
    // Lies within the rounded shape of the row above but is not its child, so the two have to be
    // moved together. It comes after the shape in the table.
    t.push_back(Control(ids::Label1, K::Label, -1, 0, {207, 12, 176, 20}, "", "Label1"));
    return t;
}

}  // namespace

const std::vector<TControlDef>& SetWindowLayout()
{
    // Built on the first call and constant from then on. References and pointers to its rows
    // therefore stay good for as long as the program runs, which the index in ControlDef relies
    // on.
    static const std::vector<TControlDef> table = MakeSetWindowLayout();
    return table;
}

const std::vector<TControlDef>& PreviewLayout()
{
    static const std::vector<TControlDef> table = MakePreviewLayout();
    return table;
}

// Finds a row by id in either window, through an index built on the first call.
const TControlDef& ControlDef(int id)
{
    // Filling the index calls both layout functions, so the tables exist by then whatever was
    // asked for first.
    static const std::unordered_map<int, const TControlDef*> index = [] {
        std::unordered_map<int, const TControlDef*> m;
        // emplace leaves an id that is already there as it is. A number used in both windows would
        // thus lead to the settings window's row, so ids have to be unique across the two tables.
        for (const auto* table : {&SetWindowLayout(), &PreviewLayout()})
            for (const TControlDef& c : *table)
                m.emplace(c.Id, &c);
        return m;
    }();
    const auto found = index.find(id);
    // An unknown id is a mistake in a table or a caller and throws, with the number in the
    // message, instead of giving back some default row.
    if (found == index.end())
        throw std::out_of_range("no control " + std::to_string(id));
    return *found->second;
}

// Adds the corners of all the parents to the control's own and keeps its width and height. For the
// fourth image, X is 2 + 211 + 4 = 217 and Y is 2 + 9 + 1 = 12, from the image, its panel and the
// outer frame.
TBox PlaceOnPage(const TControlDef& def)
{
    TBox place = def.Place;
    // Parent 0 ends the walk before it is looked up, as no row has that id. A row must not be its
    // own ancestor, or the loop would not end.
    for (int parent = def.Parent; parent != 0;) {
        const TControlDef& p = ControlDef(parent);
        // The position of the tabs is left out, because places on a page count from the page's
        // corner and not from the window's.
        if (p.Kind == TControlKind::Tabs)
            break;
        place.X += p.Place.X;
        place.Y += p.Place.Y;
        parent = p.Parent;
    }
    return place;
}

// Gives a reference to a list that outlives the call, so a caller may keep it.
const std::vector<std::string>& ItemTexts(TItems items)
{
    static const std::vector<std::string> none;
    // The blank moves the positions up by one: the first of them is item 1 here but item 0 in the
    // plain list. PlaceOverlay counts in the same way, with its places starting at 1.
    static const std::vector<std::string> withBlank = [] {
        std::vector<std::string> v{""};
        // begin and end come from two calls, which works because PositionItems gives the same
        // vector both times.
        v.insert(v.end(), PositionItems().begin(), PositionItems().end());
        return v;
    }();
    switch (items) {
    case TItems::Positions: return PositionItems();
    case TItems::PositionsWithBlank: return withBlank;
    case TItems::Layouts: return LayoutItems();
    case TItems::CalendarSizes: return CalendarSizeItems();
    case TItems::CalendarColors: return CalendarColorItems();
    case TItems::RunModes: return RunModeItems();
    case TItems::CpuChecks: return CpuCheckItems();
    // A control without choices gets the empty list, so callers can loop over the result without a
    // special case. With no default label, a compiler can point out a kind added later and not
    // handled here.
    case TItems::None: break;
    }
    return none;
}

}  // namespace tokinoe::editor
