// The control identifiers of the editor's main window, by the names its
// layout gives the controls: the window finds its controls by them, and the
// tests find them by name through the table.
#pragma once

namespace tokinoe::editor::ids {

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
    LabelEx1Left,
    LabelEx1Top,
    LabelEx1Calc,
    GroupBoxEx2 = 460,
    GroupBoxCalendar = 480,
    CheckBoxCalendar,
    ComboBoxCalendar,
    ComboBoxCalendarS,
    ComboBoxCalendarC,
    LabelCalendarPos,
    LabelCalendarSize,
    LabelCalendarColor,

    // 裏技.
    GroupBoxTx = 500,
    EditTx,
    SpeedButtonTx,
    ComboBoxTx,
    CheckBoxTx,
    SpeedButtonTxC,
    ShapeTx,
    LabelTxPos,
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
};

// The first box of group 0..4 (months, weekdays, days, hours, minutes),
// and its frame and toggle.
inline constexpr int GroupFirstBox[5] = {CheckBoxM0, CheckBoxW0, CheckBoxD0, CheckBoxC0, CheckBoxF0};
inline constexpr int GroupFrame[5] = {GroupBoxM, GroupBoxW, GroupBoxD, GroupBoxC, GroupBoxF};
inline constexpr int GroupToggle[5] = {SpeedButtonM, SpeedButtonW, SpeedButtonD, SpeedButtonC,
                                       SpeedButtonF};
// Overlay k's control at `first` (an id of overlay A) is first + 20 * k.
inline constexpr int OverlayId(int first, int k) { return first + 20 * k; }

}  // namespace tokinoe::editor::ids
