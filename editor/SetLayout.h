// The editor's window and the year preview, control by control: id, kind,
// page, place (at 96 dots an inch, within the frame or panel it sits in),
// caption and name. Both toolkits make their controls from this one table;
// the Win32 window finds its controls by the ids, the Qt window by the
// names, and the tests by either.
//
// The names are those of the window's first design, kept so that every
// reader finds a control by the same word. What the less plain ones mean:
//   GroupBox1, Panel0..5, Image0..5   the strip's frame, panels, thumbnails
//   LabelN, CheckBoxN, Label6         the entry's picture file, フォルダで指定
//   CheckBoxM/W/D/C/F<i>              the boxes of months, weekdays, days,
//                                     hours and five-minute slots
//   RadioGroupSw                      the display mode
//   ShapeBc, SpeedButtonBc            the background colour
//   ...Ex1, ...Ex2                    overlay A and B
//   EditTx, ComboBoxTx, ShapeTx       the caption, its position and its
//                                     outline colour
//   CheckBoxAdult                     erase the wallpaper at the end
//   CheckBoxReload                    reload the current wallpaper
//   EditSound, EditExe                the sound and the program to start
//   RadioGroupOp, RadioGroupCpu       the run options
//   MemoH, LabelH, LabelM             the read-me, the help and mail links
//   LabelV1, LabelV3                  the version lines
//   BitBtnReturn                      更新: save and close
//   N1, N2                            the sound button's menu: 再生, 停止
#pragma once

#include <string>
#include <vector>

namespace tokinoe::editor {

namespace ids {
enum : int {
    // The strip.
    GroupBox1 = 100,
    Panel0 = 110,  // .. Panel5 = 115
    Image0 = 120,  // .. Image5 = 125
    SpeedButtonBack = 130,
    SpeedButtonNext,
    SpeedButtonClear,
    ScrollBar1,
    GroupBoxN,
    SpeedButtonN,
    LabelN,
    CheckBoxN,
    Label6,
    PageControl1 = 150,
    TabSheet1 = 151,  // .. TabSheet4 = 154
    SpeedButtonAllClear = 160,
    SpeedButtonTest,
    BitBtnReturn,

    // 基本: the five groups of boxes, each with its frame and its toggle.
    GroupBoxM = 200,
    SpeedButtonM,
    CheckBoxM0 = 210,  // .. 221
    GroupBoxW = 230,
    SpeedButtonW,
    CheckBoxW0 = 240,  // .. 246
    GroupBoxD = 250,
    SpeedButtonD,
    CheckBoxD0 = 260,  // .. 290
    GroupBoxC = 300,
    SpeedButtonC,
    CheckBoxC0 = 310,  // .. 333
    GroupBoxF = 340,
    SpeedButtonF,
    CheckBoxF0 = 350,  // .. 361

    // 拡張.
    RadioGroupSw = 400,
    RadioGroupSwItem0 = 410,  // .. 421
    GroupBoxBc = 430,
    SpeedButtonBc,
    ShapeBc,
    GroupBoxEx1 = 440,  // overlay B: the same offsets from GroupBoxEx2
    ImageEx1,
    SpeedButtonEx1,
    SpeedButtonEx1D,
    LabelEx1,
    CheckBoxEx1,
    EditEx1x,
    UpDownEx1x,
    EditEx1y,
    UpDownEx1y,
    ComboBoxEx1,
    LabelEx1x,
    LabelEx1y,
    LabelEx1Calc,
    GroupBoxEx2 = 460,
    GroupBoxCalendar = 480,
    CheckBoxCalendar,
    ComboBoxCalendar,
    ComboBoxCalendarS,
    ComboBoxCalendarC,
    LabelCalendar,
    LabelCalendarS,
    LabelCalendarC,

    // 裏技.
    GroupBoxTx = 500,
    EditTx,
    SpeedButtonTx,
    ComboBoxTx,
    CheckBoxTx,
    SpeedButtonTxC,
    ShapeTx,
    LabelTx,
    GroupBoxWaza = 510,
    CheckBoxAdult,
    CheckBoxReload,
    GroupBoxEtc = 520,
    SpeedButtonSound,
    EditSound,
    SpeedButtonExe,
    EditExe,

    // 利用ガイド.
    RadioGroupOp = 600,
    RadioGroupOpItem0 = 610,  // .. 611
    RadioGroupCpu = 620,
    RadioGroupCpuItem0 = 630,  // .. 631
    GroupBoxH = 640,
    LabelH,
    LabelM,
    MemoH,
    GroupBoxV,
    LabelV1,
    LabelV3,

    // The sound button's menu.
    N1 = 700,
    N2,

    // The year preview.
    Image1 = 800,
    Bevel1,
    SpeedButton1,  // a day back
    SpeedButton2,  // an hour back
    SpeedButton3,  // an hour forward
    SpeedButton4,  // a day forward
    PreviewScrollBar1,
    Shape1,
    Label1,
};

// The first box of group 0..4 (months, weekdays, days, hours, minutes),
// and its frame and toggle.
inline constexpr int GroupFirstBox[5] = {CheckBoxM0, CheckBoxW0, CheckBoxD0, CheckBoxC0, CheckBoxF0};
inline constexpr int GroupFrame[5] = {GroupBoxM, GroupBoxW, GroupBoxD, GroupBoxC, GroupBoxF};
inline constexpr int GroupToggle[5] = {SpeedButtonM, SpeedButtonW, SpeedButtonD, SpeedButtonC, SpeedButtonF};
// Item i of a radio group.
inline constexpr int RadioItemId(int group, int i) { return group + 10 + i; }
// Overlay k's control at `first` (an id of overlay A) is first + 20 * k.
inline constexpr int OverlayId(int first, int k) { return first + 20 * k; }
}  // namespace ids

// The pictures of the flat buttons.
enum class TButtonGlyph {
    None = -1,
    MoveBack,     // entry one place earlier
    MoveNext,     // entry one place later
    Clear,        // reset one entry
    AllClear,     // reset every entry
    Picture,      // choose a picture
    Delete,       // remove an overlay
    Color,        // choose a colour
    Font,         // choose the caption font
    Sound,        // choose a sound
    Program,      // choose a program
    Preview,      // open the year preview
    Toggle,       // tick or clear a whole group
    DayBack,      // preview: one day back
    HourBack,     // preview: one hour back
    HourForward,  // preview: one hour forward
    DayForward,   // preview: one day forward
};

enum class TControlKind {
    Frame,       // a group box with its caption on its top line
    Tabs,        // the page control
    Page,        // one page of it
    Panel,       // a strip panel: raised, coloured when its entry is selected
    Image,       // a picture, clicked and double-clicked
    FlatButton,  // a button of a glyph (and a caption), raised under the pointer
    PushButton,
    ScrollBar,   // horizontal
    Label,       // one line of text, sized to it
    PathLabel,   // a file's path, wrapped within the rectangle
    CheckBox,
    RadioGroup,  // a frame of radio buttons, items down each column
    RadioItem,   // one of its items (ids from the group's first item)
    Shape,       // a rectangle filled with a colour
    Edit,        // a one-line text box the user types in
    NumberEdit,  // a read-only number beside its spin control
    Spin,        // up-down arrows for the number edit before it in the table
    List,        // a drop-down list
    Memo,        // read-only lines with a vertical scroll bar
    Link,        // underlined blue text with the hand pointer
    Bevel,       // a sunk line along the top of its rectangle
    RoundShape,  // a rounded rectangle behind the preview's label
};

struct TBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Which texts a list or radio group shows.
enum class TItems { None, Positions, PositionsWithBlank, Layouts, CalendarSizes, CalendarColors, RunModes, CpuChecks };

struct TControlDef {
    int Id = 0;
    TControlKind Kind = TControlKind::Label;
    // -1 on the window itself, 0..3 on a page of the page control.
    int Page = -1;
    // The control it sits in (a frame, a panel), 0 for the window or page.
    int Parent = 0;
    // Within the parent's rectangle (a frame's includes its caption line).
    TBox Place;
    std::string Caption;
    std::string Name;
    TButtonGlyph Glyph = TButtonGlyph::None;
    // A flat button's tip.
    std::string Hint;
    TItems Items = TItems::None;
    // A radio group's columns.
    int Columns = 0;
};

// The editor's window: client size, then every control, parents before
// their children, in the order of the tab key.
inline constexpr int SetWindowWidth = 505;
inline constexpr int SetWindowHeight = 529;
const std::vector<TControlDef>& SetWindowLayout();

// The year preview's window.
inline constexpr int PreviewWidth = 600;
inline constexpr int PreviewHeight = 487;
const std::vector<TControlDef>& PreviewLayout();

// The control of either table with this id; throws std::out_of_range.
const TControlDef& ControlDef(int id);
// The control's place within the window or page it is on: its own plus
// its parents'.
TBox PlaceOnPage(const TControlDef& def);
// The texts of a list or radio group.
const std::vector<std::string>& ItemTexts(TItems items);

}  // namespace tokinoe::editor
