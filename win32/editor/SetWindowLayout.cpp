// The controls of the editor's main window at the places of its layout:
// the strip, the four pages, the bottom row. Frames are drawn group boxes;
// the controls inside a frame are children of the frame's window (the main
// window or a page) at the frame's place plus their own.
#include "win32/editor/SetWindow.h"

#include "editor/EditorTexts.h"
#include "platform/windows/Text.h"
#include "win32/editor/Controls.h"
#include "win32/editor/SetWindowIds.h"

#include <commctrl.h>

namespace tokinoe::editor {

namespace {

std::wstring W(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

struct TGroupDef {
    const char* Caption;
    RECT Frame;  // left, top, width, height
    int Count;
    SIZE Box;
    std::vector<int> RowTops;
};

const TGroupDef GroupDefs[GroupCount] = {
    {"月", {2, 2, 483, 44}, 12, {57, 17}, {8, 24}},
    {"曜日", {1, 48, 483, 39}, 7, {55, 17}, {14}},
    {"日", {2, 89, 483, 106}, 31, {59, 17}, {8, 23, 38, 54, 69, 85}},
    {"時刻", {1, 195, 483, 75}, 24, {59, 17}, {8, 23, 39, 55}},
    {"分", {1, 272, 483, 45}, 12, {59, 17}, {8, 24}},
};

}  // namespace

HWND TSetWindow::Make(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int x,
                      int y, int w, int h, int id, DWORD exStyle)
{
    const HWND control = MakeControl(parent, cls, W(text), style, x, y, w, h, id, Font_, exStyle);
    Controls_[id] = control;
    return control;
}

HWND TSetWindow::MakeFlatButton(HWND parent, int id, int x, int y, int w, int h, const char* hint,
                                int glyph, const std::string& caption)
{
    const HWND button = MakeDrawn(parent, TDrawnKind::FlatButton, x, y, w, h, id, Font_, W(caption));
    TOwnerDrawn* d = Drawn(button);
    d->HasGlyph = true;
    d->Glyph = static_cast<TWinGlyph>(glyph);
    if (hint)
        AddTooltip(Tooltips_, button, W(hint));
    Controls_[id] = button;
    return button;
}

HWND TSetWindow::MakeCheckBox(HWND parent, int id, int x, int y, int w, int h, const std::string& caption)
{
    return Make(parent, L"BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP, x, y, w, h, id);
}

HWND TSetWindow::MakeRadioGroup(HWND parent, int id, int firstItem, const char* caption, int x, int y,
                                int w, int h, const std::vector<std::string>& items, int columns)
{
    const HWND frame = Make(parent, L"BUTTON", caption, BS_GROUPBOX, x, y, w, h, id);
    // Items run down each column, then on to the next.
    const int count = static_cast<int>(items.size());
    const int perColumn = (count + columns - 1) / columns;
    const int top = 14;
    const int columnWidth = (w - 10) / columns;
    const int rowHeight = std::max(14, (h - top - 4) / perColumn);
    for (int i = 0; i < count; ++i) {
        const int column = i / perColumn;
        const int row = i % perColumn;
        Make(parent, L"BUTTON", items[static_cast<std::size_t>(i)],
             BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), x + 8 + column * columnWidth,
             y + top + row * rowHeight, columnWidth - 2, rowHeight, firstItem + i);
    }
    return frame;
}

HWND TSetWindow::MakeList(HWND parent, int id, int x, int y, int w, const std::vector<std::string>& items)
{
    // The height is the closed box's and its drop-down's together.
    const HWND list = Make(parent, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, w,
                           20 + 16 * static_cast<int>(items.size() + 1), id);
    for (const std::string& item : items)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
    return list;
}

void TSetWindow::BuildWindow()
{
    Tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                                0, 0, Window_, nullptr, Instance_, nullptr);
    BuildStrip();

    const HWND tabs = Make(Window_, WC_TABCONTROLW, "", TCS_MULTILINE | WS_CLIPSIBLINGS | WS_TABSTOP, 5,
                           149, 496, 349, ids::PageControl1);
    const char* const captions[4] = {"基本", "拡張", "裏技", "利用ガイド"};
    for (int i = 0; i < 4; ++i) {
        std::wstring text = W(captions[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // The pages lie over the tab control's display area, as windows of
    // their own that hand their controls' notices to this window.
    RECT area{0, 0, 496, 349};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (int i = 0; i < 4; ++i) {
        const HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, L"TokinoeSetPage", L"",
                                          WS_CHILD | WS_CLIPSIBLINGS, 5 + area.left, 149 + area.top,
                                          area.right - area.left, area.bottom - area.top, Window_,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::TabSheet1 + i)),
                                          Instance_, this);
        Pages_[static_cast<std::size_t>(i)] = page;
        Controls_[ids::TabSheet1 + i] = page;
        // Above the tab control, which would paint its body over them.
        SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    BuildPageBasic(Pages_[0]);
    BuildPageExtended(Pages_[1]);
    BuildPageTricks(Pages_[2]);
    BuildPageGuide(Pages_[3]);
    ShowPage(0);
    BuildBottomRow();

    PopupMenu1_ = CreatePopupMenu();
    AppendMenuW(PopupMenu1_, MF_STRING, ids::N1, L"再生");
    AppendMenuW(PopupMenu1_, MF_STRING, ids::N2, L"停止");
}

void TSetWindow::BuildStrip()
{
    // GroupBox1 has no caption; what it holds stands at its place plus theirs.
    const int fx = 4, fy = 1;
    Make(Window_, L"BUTTON", "", BS_GROUPBOX, fx, fy, 499, 146, ids::GroupBox1);
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const int x = fx + 7 + 68 * n, y = fy + 9;
        Controls_[ids::Panel0 + n] =
            MakeDrawn(Window_, TDrawnKind::Panel, x, y, 64, 64, ids::Panel0 + n, Font_);
        Controls_[ids::Image0 + n] =
            MakeDrawn(Window_, TDrawnKind::Image, x + 2, y + 2, 60, 60, ids::Image0 + n, Font_);
    }
    MakeFlatButton(Window_, ids::SpeedButtonBack, fx + 419, fy + 10, 70, 22, "前に移動",
                   static_cast<int>(TWinGlyph::MoveBack));
    MakeFlatButton(Window_, ids::SpeedButtonNext, fx + 419, fy + 32, 70, 22, "後に移動",
                   static_cast<int>(TWinGlyph::MoveNext));
    MakeFlatButton(Window_, ids::SpeedButtonClear, fx + 465, fy + 68, 23, 22, "初期化",
                   static_cast<int>(TWinGlyph::Clear));
    const HWND bar = Make(Window_, L"SCROLLBAR", "", SBS_HORZ | WS_TABSTOP, fx + 9, fy + 73, 402, 17,
                          ids::ScrollBar1);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = TStrip::LastScroll;
    info.nPage = 0;
    SetScrollInfo(bar, SB_CTL, &info, TRUE);

    const int gx = fx + 8, gy = fy + 95;
    Make(Window_, L"BUTTON", "ファイル", BS_GROUPBOX, gx, gy, 483, 43, ids::GroupBoxN);
    MakeFlatButton(Window_, ids::SpeedButtonN, gx + 8, gy + 15, 23, 22, "画像の選択",
                   static_cast<int>(TWinGlyph::Picture));
    Make(Window_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, gx + 50, gy + 12, 351, 25,
         ids::LabelN);
    MakeCheckBox(Window_, ids::CheckBoxN, gx + 412, gy + 15, 18, 20, "");
    Make(Window_, L"STATIC", "フォルダで指定", SS_LEFT, gx + 433, gy + 11, 45, 25, ids::Label6);
}

void TSetWindow::BuildPageBasic(HWND page)
{
    static const int lefts[6] = {41, 114, 188, 261, 335, 409};
    static const int weekdayLefts[7] = {41, 102, 163, 225, 286, 347, 409};
    for (int g = 0; g < GroupCount; ++g) {
        const TGroupDef& def = GroupDefs[g];
        const int fx = def.Frame.left, fy = def.Frame.top;
        Make(page, L"BUTTON", def.Caption, BS_GROUPBOX, fx, fy, def.Frame.right, def.Frame.bottom,
             ids::GroupFrame[g]);
        for (int i = 0; i < def.Count; ++i) {
            const int row = g == GroupWeekdays ? 0 : i / 6;
            const int left = g == GroupWeekdays ? weekdayLefts[i] : lefts[i % 6];
            MakeCheckBox(page, ids::GroupFirstBox[g] + i, fx + left,
                         fy + def.RowTops[static_cast<std::size_t>(row)], def.Box.cx, def.Box.cy,
                         BoxCaption(g, i));
        }
        const int top = std::max(6, static_cast<int>((def.Frame.bottom - 22) / 2 + 3));
        MakeFlatButton(page, ids::GroupToggle[g], fx + 8, fy + top, 23, 22, "全てON/OFF",
                       static_cast<int>(TWinGlyph::Toggle));
    }
}

void TSetWindow::BuildPageExtended(HWND page)
{
    MakeRadioGroup(page, ids::RadioGroupSw, ids::RadioGroupSwItem0, "表示", 2, 2, 483, 67, LayoutItems(), 4);

    Make(page, L"BUTTON", "背景(色)", BS_GROUPBOX, 2, 71, 483, 45, ids::GroupBoxBc);
    MakeFlatButton(page, ids::SpeedButtonBc, 2 + 8, 71 + 14, 23, 22, "背景色の選択",
                   static_cast<int>(TWinGlyph::Color));
    Controls_[ids::ShapeBc] = MakeDrawn(page, TDrawnKind::Shape, 2 + 49, 71 + 14, 48, 22, ids::ShapeBc, Font_);

    static const char* const captions[2] = {"追加画像 A", "追加画像 B"};
    for (int k = 0; k < 2; ++k) {
        const int fx = 2, fy = k == 0 ? 118 : 190;
        const auto id = [k](int first) { return ids::OverlayId(first, k); };
        Make(page, L"BUTTON", captions[k], BS_GROUPBOX, fx, fy, 483, 69, id(ids::GroupBoxEx1));
        Controls_[id(ids::ImageEx1)] =
            MakeDrawn(page, TDrawnKind::Image, fx + 12, fy + 19, 40, 40, id(ids::ImageEx1), Font_);
        MakeFlatButton(page, id(ids::SpeedButtonEx1), fx + 61, fy + 14, 23, 26, "画像の選択",
                       static_cast<int>(TWinGlyph::Picture));
        MakeFlatButton(page, id(ids::SpeedButtonEx1D), fx + 61, fy + 40, 23, 22, "消去",
                       static_cast<int>(TWinGlyph::Delete));
        Make(page, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, fx + 102, fy + 12, 368, 25,
             id(ids::LabelEx1));
        MakeCheckBox(page, id(ids::CheckBoxEx1), fx + 101, fy + 42, 50, 17, "透過");
        Make(page, L"STATIC", "左", SS_LEFT, fx + 166, fy + 44, 14, 14, id(ids::LabelEx1Left));
        const HWND editX = Make(page, L"EDIT", "0", ES_READONLY | ES_NUMBER | ES_RIGHT, fx + 181, fy + 40,
                                35, 20, id(ids::EditEx1x), WS_EX_CLIENTEDGE);
        Make(page, L"STATIC", "上", SS_LEFT, fx + 245, fy + 44, 14, 14, id(ids::LabelEx1Top));
        const HWND editY = Make(page, L"EDIT", "0", ES_READONLY | ES_NUMBER | ES_RIGHT, fx + 260, fy + 40,
                                35, 20, id(ids::EditEx1y), WS_EX_CLIENTEDGE);
        const HWND buddies[2] = {editX, editY};
        const int spins[2] = {id(ids::UpDownEx1x), id(ids::UpDownEx1y)};
        const int spinLefts[2] = {216, 295};
        for (int s = 0; s < 2; ++s) {
            const HWND spin = Make(page, UPDOWN_CLASSW, "", UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS,
                                   fx + spinLefts[s], fy + 40, 16, 20, spins[s]);
            SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddies[s]), 0);
            SendMessageW(spin, UDM_SETRANGE32, 0, OverlaySpinMax);
            SendMessageW(spin, UDM_SETPOS32, 0, 0);
        }
        Make(page, L"STATIC", "座標計算", SS_LEFT, fx + 323, fy + 44, 52, 14, id(ids::LabelEx1Calc));
        std::vector<std::string> calculator{""};
        for (const std::string& p : PositionItems())
            calculator.push_back(p);
        MakeList(page, id(ids::ComboBoxEx1), fx + 377, fy + 40, 57, calculator);
    }

    const int cx = 2, cy = 261;
    Make(page, L"BUTTON", "カレンダー", BS_GROUPBOX, cx, cy, 483, 55, ids::GroupBoxCalendar);
    MakeCheckBox(page, ids::CheckBoxCalendar, cx + 13, cy + 22, 17, 17, "");
    Make(page, L"STATIC", "位置", SS_LEFT, cx + 51, cy + 26, 28, 14, ids::LabelCalendarPos);
    MakeList(page, ids::ComboBoxCalendar, cx + 81, cy + 22, 58, PositionItems());
    Make(page, L"STATIC", "大きさ", SS_LEFT, cx + 151, cy + 26, 36, 14, ids::LabelCalendarSize);
    MakeList(page, ids::ComboBoxCalendarS, cx + 188, cy + 22, 58, CalendarSizeItems());
    Make(page, L"STATIC", "色", SS_LEFT, cx + 263, cy + 26, 18, 14, ids::LabelCalendarColor);
    MakeList(page, ids::ComboBoxCalendarC, cx + 284, cy + 22, 97, CalendarColorItems());
}

void TSetWindow::BuildPageTricks(HWND page)
{
    const int tx = 2, ty = 2;
    Make(page, L"BUTTON", "文字", BS_GROUPBOX, tx, ty, 483, 76, ids::GroupBoxTx);
    const HWND edit = Make(page, L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, tx + 8, ty + 14, 465, 24,
                           ids::EditTx, WS_EX_CLIENTEDGE);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GothicFont_), FALSE);
    MakeFlatButton(page, ids::SpeedButtonTx, tx + 8, ty + 44, 90, 24, "文字フォントの選択",
                   static_cast<int>(TWinGlyph::Font), "size12");
    Make(page, L"STATIC", "位置", SS_LEFT, tx + 115, ty + 51, 28, 14, ids::LabelTxPos);
    MakeList(page, ids::ComboBoxTx, tx + 146, ty + 45, 58, PositionItems());
    MakeCheckBox(page, ids::CheckBoxTx, tx + 228, ty + 48, 80, 17, "枠を付ける");
    MakeFlatButton(page, ids::SpeedButtonTxC, tx + 312, ty + 45, 23, 22, "枠色の選択",
                   static_cast<int>(TWinGlyph::Color));
    Controls_[ids::ShapeTx] = MakeDrawn(page, TDrawnKind::Shape, tx + 341, ty + 45, 24, 22, ids::ShapeTx, Font_);

    Make(page, L"BUTTON", "裏技", BS_GROUPBOX, 1, 78, 483, 73, ids::GroupBoxWaza);
    MakeCheckBox(page, ids::CheckBoxAdult, 1 + 12, 78 + 20, 453, 17,
                 "プログラム終了、ウィンドウズ終了時に壁紙を消去する");
    MakeCheckBox(page, ids::CheckBoxReload, 1 + 12, 78 + 44, 457, 17,
                 "画像指定が無い場合に既存の壁紙を再ロードする");

    const int ex = 1, ey = 155;
    Make(page, L"BUTTON", "その他", BS_GROUPBOX, ex, ey, 483, 73, ids::GroupBoxEtc);
    MakeFlatButton(page, ids::SpeedButtonSound, ex + 8, ey + 15, 23, 22, "音声(Wave)ファイルの選択",
                   static_cast<int>(TWinGlyph::Sound));
    Make(page, L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, ex + 48, ey + 20, 422, 20, ids::EditSound);
    MakeFlatButton(page, ids::SpeedButtonExe, ex + 8, ey + 43, 23, 22, "起動ファイルの指定",
                   static_cast<int>(TWinGlyph::Program));
    Make(page, L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, ex + 48, ey + 49, 422, 17, ids::EditExe);
}

void TSetWindow::BuildPageGuide(HWND page)
{
    MakeRadioGroup(page, ids::RadioGroupOp, ids::RadioGroupOpItem0, "起動オプション", 2, 2, 483, 33,
                   RunModeItems(), 2);
    MakeRadioGroup(page, ids::RadioGroupCpu, ids::RadioGroupCpuItem0, "CPUの監視", 2, 37, 483, 33,
                   CpuCheckItems(), 2);
    const int hx = 2, hy = 72;
    Make(page, L"BUTTON", "ヘルプ", BS_GROUPBOX, hx, hy, 483, 204, ids::GroupBoxH);
    for (const auto& [id, top, text] : {std::tuple{ids::LabelH, 70, "ヘルプ"}, std::tuple{ids::LabelM, 102, "メール"}}) {
        const HWND link = MakeDrawn(page, TDrawnKind::Link, hx + 18, hy + top, 40, 14, id, LinkFont_, W(text));
        Controls_[id] = link;
    }
    const HWND memo = Make(page, L"EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                           hx + 72, hy + 13, 403, 182, ids::MemoH, WS_EX_CLIENTEDGE);
    SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(GothicFont_), FALSE);
    const int vx = 2, vy = 278;
    Make(page, L"BUTTON", "バージョン", BS_GROUPBOX, vx, vy, 483, 39, ids::GroupBoxV);
    Make(page, L"STATIC", "", SS_LEFT | SS_NOPREFIX, vx + 16, vy + 18, 270, 14, ids::LabelV1);
    Make(page, L"STATIC", VersionNote, SS_LEFT | SS_NOPREFIX, vx + 292, vy + 18, 180, 14, ids::LabelV3);
}

void TSetWindow::BuildBottomRow()
{
    MakeFlatButton(Window_, ids::SpeedButtonAllClear, 6, 500, 32, 26, "全て初期化",
                   static_cast<int>(TWinGlyph::AllClear));
    MakeFlatButton(Window_, ids::SpeedButtonTest, 176, 500, 161, 26, nullptr,
                   static_cast<int>(TWinGlyph::Preview), "動作確認");
    Make(Window_, L"BUTTON", "更新", BS_PUSHBUTTON | WS_TABSTOP, 338, 500, 163, 26, ids::BitBtnReturn);
}

}  // namespace tokinoe::editor
