// The editor's main window on Windows, a view of the editor's controller,
// driven in its own process by the messages its controls send: each
// control's notice reaches its handler (the entry's field changes, or the
// fake of the system's dialogs is asked), and what the controller shows is
// on the controls (texts, ticks, colours, the typed boxes' tips, the lists'
// rows, the overlay's coordinates whole). The rules themselves are the
// controller suite's (tests/editor/test_set_controller.cpp). In its child
// role "strip" it is the program the X11 screenshot test (strip_x11.sh)
// clicks and looks at.
#include "core/ErrorText.h"
#include "core/Schedule.h"
#include "editor/EditorTexts.h"
#include "editor/SetLayout.h"
#include "platform/Cp932.h"
#include "win32/common/WicPicture.h"
#include "win32/editor/Controls.h"
#include "win32/editor/Dpi.h"
#include "win32/editor/Glyphs.h"
#include "win32/editor/PreviewWindow.h"
#include "win32/editor/SetWindow.h"

#include "TempDir.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

// Answers the window's questions from queues, and records what it is told.
struct TFakeDialogs final : TWinEditorDialogs {
    std::deque<std::optional<std::string>> Files;
    std::deque<std::optional<COLORREF>> Colors;
    std::deque<std::optional<TWinFontChoice>> Fonts;
    std::vector<TWinFontChoice> FontsOpenedOn;
    std::deque<bool> AllClear;
    std::deque<TSaveFailedAnswer> SaveFailures;
    std::vector<std::string> Errors;
    std::vector<std::string> Opened;

    bool ConfirmAllClear(HWND) override { return Take(AllClear); }
    std::optional<std::string> ChooseFile(HWND, TFileKind, const std::string&) override { return Take(Files); }
    std::optional<COLORREF> PickColor(HWND) override { return Take(Colors); }
    std::optional<TWinFontChoice> PickFont(HWND, const TWinFontChoice& current) override
    {
        FontsOpenedOn.push_back(current);
        return Take(Fonts);
    }
    TSaveFailedAnswer SaveFailed(HWND, const std::string& reason) override
    {
        Errors.push_back(reason);
        return Take(SaveFailures);
    }
    void ShowError(HWND, const std::string& text) override { Errors.push_back(text); }
    platform::TResult Open(HWND, const std::string& what, bool) override
    {
        Opened.push_back(what);
        return OpenResult;
    }
    platform::TResult OpenResult = platform::TResult::Success();

    template <class T>
    static T Take(std::deque<T>& queue)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "an unexpected question";
            return T{};
        }
        T v = queue.front();
        queue.pop_front();
        return v;
    }
};

// A 24-bit bitmap of w x h in one colour.
std::string Bmp(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    const int stride = (w * 3 + 3) & ~3;
    std::string out(54 + static_cast<std::size_t>(stride) * h, '\0');
    const auto put = [&out](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<std::uint32_t>(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + x * 3;
            out[at] = static_cast<char>(b);
            out[at + 1] = static_cast<char>(g);
            out[at + 2] = static_cast<char>(r);
        }
    return out;
}

class SetWindow : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterWicDecoders();
        Schedule.emplace(TSchedule::InFolder(Dir.Folder()));
        auto dialogs = std::make_unique<TFakeDialogs>();
        Dialogs = dialogs.get();
        Window.emplace(GetModuleHandleW(nullptr), *Schedule, std::move(dialogs));
        Window->SetScreenSize({1024, 768});
    }

    HWND Control(int id) { return Window->Control(id); }
    // As the user's click: the control acts and tells its parent.
    void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }
    void Notify(int id, int code)
    {
        SendMessageW(GetParent(Control(id)), WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(Control(id)));
    }
    void Choose(int id, int item)
    {
        SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        Notify(id, CBN_SELCHANGE);
    }
    void Type(int id, const std::string& text) { SetWindowTextW(Control(id), Wide(text).c_str()); }
    void Spin(int id, int position)
    {
        SendMessageW(Control(id), UDM_SETPOS32, 0, position);
        SendMessageW(GetParent(Control(id)), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(Control(id)));
    }
    TWallEntry& Entry(int i) { return Schedule->Entries[static_cast<std::size_t>(i)]; }
    std::string Text(int id) { return TextOf(Control(id)); }
    bool Checked(int id) { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    COLORREF PanelColor(int n) { return Drawn(Control(ids::Panel0 + n))->Color; }
    void ScrollTo(int position)
    {
        SendMessageW(GetParent(Control(ids::ScrollBar1)), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(Control(ids::ScrollBar1)));
    }
    // The window's own way to close, as "更新" and the title bar do.
    void Close() { SendMessageW(Window->Handle(), WM_CLOSE, 0, 0); }
    // A click on thumbnail n, told by the image to its panel.
    void SelectPanel(int n)
    {
        const HWND image = Control(ids::Image0 + n);
        SendMessageW(GetParent(image), WM_COMMAND, MAKEWPARAM(ids::Image0 + n, STN_CLICKED),
                     reinterpret_cast<LPARAM>(image));
    }
    // The tip the window's tooltips hold for a control; empty when none.
    std::string Tip(int id)
    {
        wchar_t text[1024] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = GetParent(Control(id));
        tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
        if (!SendMessageW(Window->Tooltips(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
            return {};
        tool.lpszText = text;
        SendMessageW(Window->Tooltips(), TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
        return Utf8(text);
    }

    TempDir Dir;
    std::optional<TSchedule> Schedule;
    TFakeDialogs* Dialogs = nullptr;
    std::optional<TSetWindow> Window;
};

}  // namespace

TEST_F(SetWindow, OpensOnTheFirstEntryWithItsNumberAndFixedClientArea)
{
    RECT client{};
    GetClientRect(Window->Handle(), &client);
    EXPECT_EQ(client.right, 505);
    EXPECT_EQ(client.bottom, 529);
    wchar_t title[64] = {};
    GetWindowTextW(Window->Handle(), title, 64);
    EXPECT_EQ(std::wstring(title), L"ときのえ　（壁紙登録）");
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(Drawn(Control(ids::Panel0 + n))->Caption, std::to_wstring(n + 1));
    EXPECT_EQ(PanelColor(0), RGB(255, 0, 0));
    EXPECT_EQ(PanelColor(1), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Window->SelectedEntry(), 0);
    EXPECT_EQ(Text(ids::LabelV1), "ときのえ（壁紙チェンジャー） Version 5.9.27");
    EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(SetWindow, EveryControlStoresIntoItsField)
{
    // The boxes of the first page, one of each group and the toggles.
    Click(ids::CheckBoxM0 + 3);
    Click(ids::CheckBoxW0 + 6);
    Click(ids::CheckBoxD0 + 30);
    Click(ids::CheckBoxC0 + 23);
    Click(ids::CheckBoxF0 + 11);
    EXPECT_EQ(Entry(0).Months, 1u << 3);
    EXPECT_EQ(Entry(0).Weekdays, 1u << 6);
    EXPECT_EQ(Entry(0).Days, 1u << 30);
    EXPECT_EQ(Entry(0).Hours, 1u << 23);
    EXPECT_EQ(Entry(0).Minutes, 1u << 11);
    Click(ids::SpeedButtonM);  // one ticked: all off
    EXPECT_EQ(Entry(0).Months, 0u);
    Click(ids::SpeedButtonM);  // none ticked: all on
    EXPECT_EQ(Entry(0).Months, 0xFFFu);
    Click(ids::SpeedButtonD);
    EXPECT_EQ(Entry(0).Days, 0u);

    struct TBox {
        int Id;
        std::uint8_t TWallEntry::*Field;
    };
    for (const TBox& box : {TBox{ids::CheckBoxN, &TWallEntry::ByFolder},
                            TBox{ids::CheckBoxCalendar, &TWallEntry::CalendarOn},
                            TBox{ids::CheckBoxTx, &TWallEntry::Outline},
                            TBox{ids::CheckBoxAdult, &TWallEntry::EraseOnExit},
                            TBox{ids::CheckBoxReload, &TWallEntry::ReloadCurrent}}) {
        Click(box.Id);
        EXPECT_EQ(Entry(0).*box.Field, 1) << box.Id;
        Click(box.Id);
        EXPECT_EQ(Entry(0).*box.Field, 0) << box.Id;
    }
    Click(ids::CheckBoxEx1);
    EXPECT_EQ(Entry(0).OverlayA.Transparent, 1);
    Click(ids::OverlayId(ids::CheckBoxEx1, 1));
    EXPECT_EQ(Entry(0).OverlayB.Transparent, 1);

    Click(ids::RadioGroupSwItem0 + 7);
    EXPECT_EQ(Entry(0).Layout, 7);
    Choose(ids::ComboBoxTx, 8);
    Choose(ids::ComboBoxCalendar, 2);
    Choose(ids::ComboBoxCalendarS, 1);
    Choose(ids::ComboBoxCalendarC, 3);
    EXPECT_EQ(Entry(0).CaptionPos, 8);
    EXPECT_EQ(Entry(0).CalendarPos, 2);
    EXPECT_EQ(Entry(0).CalendarSize, 1);
    EXPECT_EQ(Entry(0).CalendarColors, 3);

    Spin(ids::UpDownEx1x, 120);
    Spin(ids::OverlayId(ids::UpDownEx1y, 1), 2000);
    EXPECT_EQ(Entry(0).OverlayA.X, 120);
    EXPECT_EQ(Entry(0).OverlayB.Y, 2000);

    Type(ids::EditTx, "時の絵");
    Type(ids::EditSound, "C:\\音\\鐘.wav");
    Type(ids::EditExe, "C:\\prog\\a.exe");
    EXPECT_EQ(Utf8FromCp932(Entry(0).CaptionText.Bytes()), "時の絵");
    EXPECT_EQ(Utf8FromCp932(Entry(0).SoundPath.Bytes()), "C:\\音\\鐘.wav");
    EXPECT_EQ(Utf8FromCp932(Entry(0).ProgramPath.Bytes()), "C:\\prog\\a.exe");

    Click(ids::RadioGroupOpItem0 + 1);
    Click(ids::RadioGroupCpuItem0 + 1);
    EXPECT_EQ(Schedule->RunMode, 1);
    EXPECT_EQ(Schedule->CpuCheck, 1);

    // Another entry shows its own values; coming back shows the stored ones.
    SelectPanel(2);
    EXPECT_EQ(Window->SelectedEntry(), 2);
    EXPECT_FALSE(Checked(ids::CheckBoxM0 + 3));
    EXPECT_EQ(Text(ids::EditTx), "");
    SelectPanel(0);
    EXPECT_TRUE(Checked(ids::CheckBoxM0 + 3));
    EXPECT_TRUE(Checked(ids::RadioGroupSwItem0 + 7));
    EXPECT_EQ(Text(ids::EditTx), "時の絵");
    EXPECT_EQ(Text(ids::EditEx1x), "120");
    EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(SetWindow, TextsThatCodePage932CannotHoldAreRefusedWhole)
{
    Type(ids::EditTx, "ok");
    Type(ids::EditTx, "émoji \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8FromCp932(Entry(0).CaptionText.Bytes()), "ok");
    ASSERT_FALSE(Dialogs->Errors.empty());
    EXPECT_NE(Dialogs->Errors.front().find("文字"), std::string::npos) << Dialogs->Errors.front();
    // The box keeps what was typed; nothing is cut silently.
    EXPECT_EQ(Text(ids::EditTx), "émoji \xF0\x9F\x98\x80");

    Dialogs->Files.push_back(std::string("C:\\\xF0\x9F\x98\x80.bmp"));
    const std::size_t before = Dialogs->Errors.size();
    Click(ids::SpeedButtonN);
    EXPECT_EQ(Dialogs->Errors.size(), before + 1);
    EXPECT_EQ(Entry(0).ImagePath.Bytes(), "");
}

// Every typed box carries the reason its text is not stored on its tip,
// the controller's own words, until the text can be stored again.
TEST_F(SetWindow, ATypedBoxsRefusalIsOnItsTipWhileItStands)
{
    struct TBoxCase {
        int Id;
        TTextField Field;
    };
    for (const TBoxCase& box : {TBoxCase{ids::EditTx, TTextField::Caption},
                                TBoxCase{ids::EditSound, TTextField::SoundPath},
                                TBoxCase{ids::EditExe, TTextField::ProgramPath}}) {
        EXPECT_EQ(Tip(box.Id), "") << box.Id;
        const std::string unstorable = "x \xF0\x9F\x98\x80";
        Type(box.Id, unstorable);
        const std::string reason = RefusalOf(box.Field, unstorable);
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(Tip(box.Id), reason) << box.Id;
        Type(box.Id, "ok");
        EXPECT_EQ(Tip(box.Id), "") << box.Id;
    }
}

// What the controller shows of an entry stands on the controls, and a
// second entry replaces it whole.
TEST_F(SetWindow, AnEntryShowsOnEveryControl)
{
    TWallEntry& e = Entry(1);
    e.ImagePath.Assign(Cp932FromUtf8("C:\\絵\\a.bmp"));
    e.ByFolder = 1;
    e.Months = 1u << 2;
    e.Weekdays = 1u << 1;
    e.Days = 1u << 30;
    e.Hours = 1u << 5;
    e.Minutes = 1u;
    e.Layout = 4;
    e.BackColor = RGB(10, 20, 30);
    e.OverlayA.Path.Assign(Cp932FromUtf8("C:\\無い.bmp"));
    e.OverlayA.X = 2000;
    e.OverlayA.Y = 1080;
    e.OverlayB.Transparent = 1;
    e.CaptionText.Assign(Cp932FromUtf8("時の絵"));
    e.FontName.Assign(Cp932FromUtf8("ＭＳ 明朝"));
    e.FontSize = 24;
    e.FontStyle = 1;
    e.FontColor = RGB(0, 128, 0);
    e.CaptionPos = 4;
    e.Outline = 1;
    e.OutlineColor = RGB(1, 2, 3);
    e.CalendarOn = 1;
    e.CalendarPos = 8;
    e.CalendarSize = 2;
    e.CalendarColors = 1;
    e.EraseOnExit = 1;
    e.ReloadCurrent = 1;
    e.SoundPath.Assign(Cp932FromUtf8("C:\\音.wav"));
    e.ProgramPath.Assign(Cp932FromUtf8("C:\\b.exe"));
    SelectPanel(1);

    EXPECT_EQ(Text(ids::LabelN), "C:\\絵\\a.bmp");
    for (int id : std::initializer_list<int>{ids::CheckBoxN, ids::CheckBoxM0 + 2, ids::CheckBoxW0 + 1, ids::CheckBoxD0 + 30, ids::CheckBoxC0 + 5,
                   ids::CheckBoxF0, ids::RadioGroupSwItem0 + 4, ids::OverlayId(ids::CheckBoxEx1, 1), ids::CheckBoxTx,
                   ids::CheckBoxCalendar, ids::CheckBoxAdult, ids::CheckBoxReload})
        EXPECT_TRUE(Checked(id)) << id;
    EXPECT_FALSE(Checked(ids::CheckBoxM0));
    EXPECT_FALSE(Checked(ids::CheckBoxEx1));
    EXPECT_EQ(Drawn(Control(ids::ShapeBc))->Color, RGB(10, 20, 30));
    EXPECT_EQ(Drawn(Control(ids::ShapeTx))->Color, RGB(1, 2, 3));
    EXPECT_EQ(Text(ids::LabelEx1), "C:\\無い.bmp");
    EXPECT_EQ(Text(ids::EditEx1x), "2000");
    EXPECT_EQ(Text(ids::EditEx1y), "1080");
    EXPECT_EQ(Text(ids::EditTx), "時の絵");
    EXPECT_EQ(Drawn(Control(ids::SpeedButtonTx))->Caption, L"size24");
    // The caption box in the caption's face, style and colour.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(ids::EditTx), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ 明朝");
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    const HDC dc = GetDC(Control(ids::EditTx));
    SendMessageW(GetParent(Control(ids::EditTx)), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(Control(ids::EditTx)));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 128, 0));
    ReleaseDC(Control(ids::EditTx), dc);
    const auto listIndex = [this](int id) { return SendMessageW(Control(id), CB_GETCURSEL, 0, 0); };
    EXPECT_EQ(listIndex(ids::ComboBoxTx), 4);
    EXPECT_EQ(listIndex(ids::ComboBoxCalendar), 8);
    EXPECT_EQ(listIndex(ids::ComboBoxCalendarS), 2);
    EXPECT_EQ(listIndex(ids::ComboBoxCalendarC), 1);
    EXPECT_EQ(listIndex(ids::ComboBoxEx1), 0);  // the calculator on its blank line
    EXPECT_EQ(Text(ids::EditSound), "C:\\音.wav");
    EXPECT_EQ(Text(ids::EditExe), "C:\\b.exe");
    // The overlay's missing picture is told once, and nothing is stored.
    EXPECT_EQ(Dialogs->Errors.size(), 0u);
    EXPECT_EQ(Entry(1).OverlayA.X, 2000);

    SelectPanel(0);
    EXPECT_EQ(Text(ids::LabelN), "");
    EXPECT_FALSE(Checked(ids::CheckBoxN));
    EXPECT_FALSE(Checked(ids::RadioGroupSwItem0 + 4));
    EXPECT_EQ(Text(ids::EditEx1x), "0");
    EXPECT_EQ(Text(ids::EditTx), "");
    EXPECT_EQ(Drawn(Control(ids::SpeedButtonTx))->Caption, L"size12");
    EXPECT_EQ(Entry(1).FontSize, 24);
}

// The overlays' coordinate boxes show the largest numbers whole, by the
// boxes' own measure; every drop-down shows all its rows at once.
TEST_F(SetWindow, NumbersAndListsFitTheirControls)
{
    Spin(ids::UpDownEx1x, 2000);
    Spin(ids::UpDownEx1y, 1080);
    Spin(ids::OverlayId(ids::UpDownEx1x, 1), 1080);
    Spin(ids::OverlayId(ids::UpDownEx1y, 1), 2000);
    for (int id : std::initializer_list<int>{ids::EditEx1x, ids::EditEx1y, ids::OverlayId(ids::EditEx1x, 1), ids::OverlayId(ids::EditEx1y, 1)}) {
        const HWND edit = Control(id);
        const std::wstring text = Wide(Text(id));
        EXPECT_TRUE(text == L"2000" || text == L"1080") << Text(id);
        const HDC dc = GetDC(edit);
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        RECT client{};
        GetClientRect(edit, &client);
        const auto margins = static_cast<DWORD>(SendMessageW(edit, EM_GETMARGINS, 0, 0));
        EXPECT_LE(size.cx + LOWORD(margins) + HIWORD(margins), client.right) << id << ": " << size.cx;
        // Nothing scrolled out of sight on the left.
        const auto first = static_cast<DWORD>(SendMessageW(edit, EM_POSFROMCHAR, 0, 0));
        EXPECT_GE(static_cast<short>(LOWORD(first)), 0) << id;
    }

    ShowWindow(Window->Handle(), SW_SHOWNOACTIVATE);
    for (const TControlDef& def : SetWindowLayout()) {
        if (def.Kind != TControlKind::List)
            continue;
        const HWND combo = Control(def.Id);
        const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(count, static_cast<int>(ItemTexts(def.Items).size())) << def.Name;
        // Its page shown, as the user sees it.
        const HWND tabs = Control(ids::PageControl1);
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(def.Page), 0);
        NMHDR changed{tabs, static_cast<UINT_PTR>(ids::PageControl1), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(Window->Handle(), WM_NOTIFY, ids::PageControl1, reinterpret_cast<LPARAM>(&changed));
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(combo, &info)) << def.Name;
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        EXPECT_TRUE(IsWindowVisible(info.hwndList)) << def.Name;
        RECT client{};
        GetClientRect(info.hwndList, &client);
        const int row = static_cast<int>(SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
        EXPECT_GE(client.bottom, count * row) << def.Name << ": " << client.bottom << " for " << count << " x " << row;
        SCROLLBARINFO bar{};
        bar.cbSize = sizeof bar;
        if (GetScrollBarInfo(info.hwndList, OBJID_VSCROLL, &bar)) {
            EXPECT_TRUE(bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)) << def.Name;
        }
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    }
}

namespace {

// The figure the machine is set to, when the run says (a prefix whose
// LogPixels was set for it): the window must have taken it.
std::optional<int> ExpectedDpi()
{
    const char* value = std::getenv("TOKINOE_EXPECT_DPI");
    return value && *value ? std::optional<int>(std::atoi(value)) : std::nullopt;
}

// A control's place in its parent's client area.
RECT PlaceInParent(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// What a control shows of `text` in its own font, on one line or wrapped
// within `width`.
SIZE ShownSize(HWND control, const std::wstring& text, int wrapWidth = 0)
{
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    if (wrapWidth > 0) {
        RECT r{0, 0, wrapWidth, 0};
        DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        size = {r.right, r.bottom};
    } else {
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// The controls of the layout as the window made them, radio items too, each
// with the frames it lies in (which it may overlap).
struct TPlaced {
    int Id;
    TControlKind Kind;
    std::string Name;
    std::vector<int> Within;
};

std::vector<TPlaced> PlacedControls()
{
    std::vector<TPlaced> placed;
    for (const TControlDef& def : SetWindowLayout()) {
        std::vector<int> within;
        for (int p = def.Parent; p != 0; p = ControlDef(p).Parent)
            within.push_back(p);
        placed.push_back({def.Id, def.Kind, def.Name, within});
        if (def.Kind == TControlKind::RadioGroup)
            for (std::size_t i = 0; i < ItemTexts(def.Items).size(); ++i)
                placed.push_back({ids::RadioItemId(def.Id, static_cast<int>(i)), TControlKind::RadioItem,
                                  def.Name + "[" + std::to_string(i) + "]", {def.Id}});
    }
    return placed;
}

}  // namespace

// At the machine's figure and at each a monitor may have, told as the
// system tells a moved window: the client area and fonts are scaled, every
// control lies inside its parent and clear of its siblings (but for the
// frames it stands in), and every caption is shown whole in the control's
// own font, a box's or radio button's beside its mark.
TEST_F(SetWindow, AtEveryFigureTheControlsStayApartAndShowTheirCaptionsWhole)
{
    if (const auto expected = ExpectedDpi()) {
        ASSERT_EQ(Window->Dpi(), *expected) << "the machine's figure did not reach the window";
    }
    const std::vector<TPlaced> placed = PlacedControls();
    for (const int dpi : {Window->Dpi(), 96, 120, 144, 192}) {
        if (dpi != Window->Dpi()) {
            RECT now{};
            GetWindowRect(Window->Handle(), &now);
            RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, dpi, Window->Dpi()),
                           now.top + MulDiv(now.bottom - now.top, dpi, Window->Dpi())};
            SendMessageW(Window->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        }
        ASSERT_EQ(Window->Dpi(), dpi);
        RECT client{};
        GetClientRect(Window->Handle(), &client);
        EXPECT_EQ(client.right, MulDiv(505, dpi, 96)) << dpi;
        EXPECT_EQ(client.bottom, MulDiv(529, dpi, 96)) << dpi;
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(ids::CheckBoxM0), WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        EXPECT_EQ(font.lfHeight, -MulDiv(12, dpi, 96)) << dpi;
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(ids::EditTx), WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        EXPECT_EQ(font.lfHeight, -MulDiv(16, dpi, 96)) << dpi;

        const int mark = MarkWidth(dpi);
        for (const TPlaced& c : placed) {
            const HWND control = Control(c.Id);
            if (c.Kind == TControlKind::Page || !control)
                continue;
            const RECT r = PlaceInParent(control);
            RECT parent{};
            GetClientRect(GetParent(control), &parent);
            RECT inside{};
            IntersectRect(&inside, &r, &parent);
            EXPECT_TRUE(EqualRect(&inside, &r)) << dpi << " " << c.Name << " leaves its parent: " << r.left << ","
                                                << r.top << " " << r.right << "," << r.bottom << " in "
                                                << parent.right << " x " << parent.bottom;
            for (const TPlaced& other : placed) {
                const HWND o = Control(other.Id);
                if (other.Id <= c.Id || !o || GetParent(o) != GetParent(control) ||
                    other.Kind == TControlKind::Page || c.Kind == TControlKind::Tabs ||
                    std::find(c.Within.begin(), c.Within.end(), other.Id) != c.Within.end() ||
                    std::find(other.Within.begin(), other.Within.end(), c.Id) != other.Within.end())
                    continue;
                const RECT q = PlaceInParent(o);
                RECT common{};
                EXPECT_FALSE(IntersectRect(&common, &r, &q))
                    << dpi << " " << c.Name << " and " << other.Name << " overlap at " << common.left << ","
                    << common.top << " " << common.right << "," << common.bottom;
            }
            const std::wstring text = Wide(TextOf(control));
            if (text.empty())
                continue;
            RECT own{};
            GetClientRect(control, &own);
            switch (c.Kind) {
            case TControlKind::CheckBox:
            case TControlKind::RadioItem:
            case TControlKind::Label:
            case TControlKind::PushButton:
            case TControlKind::FlatButton: {
                const SIZE shown = ShownSize(control, text);
                int need = shown.cx;
                if (c.Kind == TControlKind::CheckBox || c.Kind == TControlKind::RadioItem)
                    need += mark;
                if (c.Kind == TControlKind::FlatButton && Drawn(control)->HasGlyph)
                    need += GlyphSide(dpi);
                EXPECT_LE(need, own.right) << dpi << " " << c.Name << ": " << Utf8(text);
                EXPECT_LE(shown.cy, own.bottom) << dpi << " " << c.Name << ": " << Utf8(text);
                break;
            }
            case TControlKind::PathLabel: {
                const SIZE shown = ShownSize(control, text, own.right);
                EXPECT_LE(shown.cx, own.right) << dpi << " " << c.Name;
                EXPECT_LE(shown.cy, own.bottom) << dpi << " " << c.Name << ": " << Utf8(text);
                break;
            }
            default: break;
            }
        }
    }
}

TEST_F(SetWindow, ChoosersStoreWhatWasChosen)
{
    const std::string picture = Dir.File("絵 1.bmp");
    WriteAll(Wide(picture), Bmp(200, 100, 0, 0, 255));
    Dialogs->Files.push_back(picture);
    Click(ids::SpeedButtonN);
    EXPECT_EQ(Utf8FromCp932(Entry(0).ImagePath.Bytes()), picture);
    EXPECT_EQ(Text(ids::LabelN), picture);
    EXPECT_NE(Drawn(Control(ids::Image0))->Picture, nullptr);

    // An overlay, then the position calculator on a 1024 x 768 screen.
    Dialogs->Files.push_back(picture);
    Click(ids::SpeedButtonEx1);
    EXPECT_EQ(Utf8FromCp932(Entry(0).OverlayA.Path.Bytes()), picture);
    struct TPlace {
        int Item, X, Y;
    };
    for (const TPlace& p : {TPlace{9, 824, 668}, TPlace{5, 412, 334}, TPlace{2, 0, 334}, TPlace{0, 0, 0}}) {
        Choose(ids::ComboBoxEx1, p.Item);
        EXPECT_EQ(Entry(0).OverlayA.X, p.X) << p.Item;
        EXPECT_EQ(Entry(0).OverlayA.Y, p.Y) << p.Item;
    }
    // Overlay B without a picture: its size counts as 0 x 0.
    Choose(ids::OverlayId(ids::ComboBoxEx1, 1), 9);
    EXPECT_EQ(Entry(0).OverlayB.X, 1024);
    EXPECT_EQ(Entry(0).OverlayB.Y, 768);
    Click(ids::SpeedButtonEx1D);
    EXPECT_EQ(Entry(0).OverlayA.Path.Bytes(), "");
    EXPECT_EQ(Entry(0).OverlayA.X, 0);
    EXPECT_EQ(Entry(0).OverlayB.X, 1024);  // B untouched

    Dialogs->Colors = {RGB(1, 2, 3), std::nullopt, RGB(4, 5, 6)};
    Click(ids::SpeedButtonBc);
    EXPECT_EQ(Entry(0).BackColor, RGB(1, 2, 3));
    Click(ids::SpeedButtonBc);  // cancelled: nothing changes
    EXPECT_EQ(Entry(0).BackColor, RGB(1, 2, 3));
    Click(ids::SpeedButtonTxC);
    EXPECT_EQ(Entry(0).OutlineColor, RGB(4, 5, 6));

    Dialogs->Fonts.push_back(TWinFontChoice{L"ＭＳ 明朝", 300, 1 | 2, RGB(255, 255, 255)});
    Click(ids::SpeedButtonTx);
    ASSERT_EQ(Dialogs->FontsOpenedOn.size(), 1u);
    EXPECT_EQ(Dialogs->FontsOpenedOn[0].Face, L"ＭＳ ゴシック");  // the entry's own
    EXPECT_EQ(Utf8FromCp932(Entry(0).FontName.Bytes()), "ＭＳ 明朝");
    EXPECT_EQ(Entry(0).FontSize, 255);  // one byte holds no more
    EXPECT_EQ(Entry(0).FontStyle, 3);
    EXPECT_EQ(Entry(0).FontColor, RGB(255, 255, 255));
    EXPECT_EQ(Drawn(Control(ids::SpeedButtonTx))->Caption, L"size255");

    const std::string sound = Dir.File("鐘.wav");
    WriteAll(Wide(sound), "RIFF");
    Dialogs->Files = {sound, std::nullopt};
    Click(ids::SpeedButtonSound);
    EXPECT_EQ(Utf8FromCp932(Entry(0).SoundPath.Bytes()), sound);
    Click(ids::SpeedButtonExe);  // cancelled
    EXPECT_EQ(Entry(0).ProgramPath.Bytes(), "");

    SendMessageW(GetParent(Control(ids::LabelH)), WM_COMMAND, MAKEWPARAM(ids::LabelH, STN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(ids::LabelH)));
    ASSERT_EQ(Dialogs->Opened.size(), 1u);
    EXPECT_EQ(Dialogs->Opened[0], Schedule->ProgramFolder() + "ヘルプ.html");
}

TEST_F(SetWindow, TheStripScrollsSelectsMovesAndResets)
{
    Click(ids::CheckBoxM0);  // entry 1 (index 0) gets January
    ScrollTo(5);
    EXPECT_EQ(Window->SelectedEntry(), 5);  // the leftmost in sight
    EXPECT_EQ(Drawn(Control(ids::Panel0))->Caption, L"6");
    EXPECT_EQ(PanelColor(0), RGB(255, 0, 0));
    ScrollTo(0);
    EXPECT_EQ(Window->SelectedEntry(), 5);  // still in sight, on panel 5
    EXPECT_EQ(PanelColor(5), RGB(255, 0, 0));

    SelectPanel(0);
    EXPECT_EQ(PanelColor(0), RGB(255, 0, 0));
    EXPECT_EQ(PanelColor(5), GetSysColor(COLOR_BTNFACE));
    Click(ids::SpeedButtonBack);  // entry 1 cannot move earlier
    EXPECT_EQ(Window->SelectedEntry(), 0);
    Click(ids::SpeedButtonNext);
    EXPECT_EQ(Window->SelectedEntry(), 1);
    EXPECT_EQ(Entry(1).Months, 1u);
    EXPECT_EQ(Entry(0).Months, 0u);

    Click(ids::SpeedButtonClear);  // asks nothing
    EXPECT_EQ(Entry(1).Months, 0u);

    Click(ids::CheckBoxM0 + 1);
    Dialogs->AllClear = {false, true};
    Click(ids::SpeedButtonAllClear);
    EXPECT_EQ(Entry(1).Months, 2u);
    Click(ids::SpeedButtonAllClear);
    EXPECT_EQ(Entry(1).Months, 0u);
    EXPECT_EQ(Window->SelectedEntry(), 1);

    // A double click on a thumbnail opens the picture chooser.
    Dialogs->Files.push_back(std::nullopt);
    Notify(ids::Image0 + 1, STN_DBLCLK);
    EXPECT_TRUE(Dialogs->Files.empty());

    // 動作確認 shows the year preview, modally, on its first moment.
    PostMessageW(Window->Preview().Handle(), WM_CLOSE, 0, 0);
    Click(ids::SpeedButtonTest);
    EXPECT_EQ(Window->Preview().MomentLabel().rfind(L"1月1日 ", 0), 0u) << Utf8(Window->Preview().MomentLabel());
    EXPECT_FALSE(IsWindowVisible(Window->Preview().Handle()));
}

TEST_F(SetWindow, TheCloseSavesAndAFailedSaveKeepsTheWindowAndTheEdits)
{
    Click(ids::CheckBoxM0 + 4);
    Click(ids::RadioGroupOpItem0 + 1);
    // A data file the editor cannot replace: a folder in its place.
    std::filesystem::create_directory(PathFromUtf8(Schedule->DataFile()));
    Dialogs->SaveFailures = {TSaveFailedAnswer::KeepEditing};
    Close();
    EXPECT_FALSE(Window->Closed());
    EXPECT_TRUE(IsWindow(Window->Handle()));
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Entry(0).Months, 1u << 4);

    std::filesystem::remove(PathFromUtf8(Schedule->DataFile()));
    Close();
    EXPECT_TRUE(Window->Closed());
    TSchedule read = TSchedule::InFolder(Dir.Folder());
    ASSERT_TRUE(read.LoadSchedule());
    EXPECT_EQ(read.Entries[0].Months, 1u << 4);
    EXPECT_EQ(read.RunMode, 1);
    EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(Schedule->DataFile())), 153602u);
}

TEST_F(SetWindow, TheSoundTestPlaysOnlyAFileThatIsThereAndTellsOneItCannotPlay)
{
    const auto play = [this] { SendMessageW(Window->Handle(), WM_COMMAND, MAKEWPARAM(ids::N1, 0), 0); };
    Type(ids::EditSound, Dir.File("無い.wav"));
    play();
    EXPECT_TRUE(Dialogs->Errors.empty());  // no file: nothing happens

    const std::string notSound = Dir.File("文書.wav");
    WriteAll(Wide(notSound), "not a sound at all\n");
    Type(ids::EditSound, notSound);
    play();
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Dialogs->Errors[0],
              JapanesePlaybackFailedText(
                  notSound, "音声や動画のファイルとして読めません（壊れているか、別の種類のファイルです）。"));
    // 停止 with nothing playing does nothing either.
    SendMessageW(Window->Handle(), WM_COMMAND, MAKEWPARAM(ids::N2, 0), 0);
    EXPECT_EQ(Dialogs->Errors.size(), 1u);
}

// The mail link that opens no mail program says so, what to do and where to
// write: refused at once (no program for the scheme, the shell failed), or
// given up by the program the shell started.
TEST_F(SetWindow, AMailLinkThatOpensNothingIsToldWithTheAddress)
{
    const auto clickMail = [this] {
        SendMessageW(GetParent(Control(ids::LabelM)), WM_COMMAND, MAKEWPARAM(ids::LabelM, STN_CLICKED),
                     reinterpret_cast<LPARAM>(Control(ids::LabelM)));
    };
    clickMail();
    ASSERT_EQ(Dialogs->Opened, std::vector<std::string>{std::string("mailto:") + ContactAddress});
    EXPECT_TRUE(Dialogs->Errors.empty());

    Dialogs->OpenResult = platform::TResult::Failure("mailto:: no program is registered for the scheme");
    clickMail();
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Dialogs->Errors[0], MailFailedText());
    EXPECT_NE(Dialogs->Errors[0].find(ContactAddress), std::string::npos);

    SendMessageW(Window->Handle(), WM_LINKFAILED, 1, 0);
    ASSERT_EQ(Dialogs->Errors.size(), 2u);
    EXPECT_EQ(Dialogs->Errors[1], MailFailedText());
}

namespace {

// A link scheme of the test's own, registered to `command` (none when
// empty) while it lives. In the classes of the machine: Wine's shell looks
// there.
struct TTestScheme {
    static constexpr const wchar_t* Key = L"tokinoe-test-link";
    explicit TTestScheme(const std::wstring& command)
    {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, Key);
        if (command.empty())
            return;
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(Key) + L"\\shell\\open\\command").c_str(), 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        HKEY scheme = nullptr;
        RegOpenKeyExW(HKEY_CLASSES_ROOT, Key, 0, KEY_WRITE, &scheme);
        RegSetValueExW(scheme, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        RegCloseKey(scheme);
    }
    ~TTestScheme() { RegDeleteTreeW(HKEY_CLASSES_ROOT, Key); }
};

// The status WM_LINKFAILED brings to `window` within `ms`, if it comes.
std::optional<WPARAM> LinkFailedWithin(HWND window, DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    MSG message{};
    while (GetTickCount64() < until) {
        // A quit that an editor window of an earlier test posted comes
        // through any filter.
        if (!PeekMessageW(&message, window, WM_LINKFAILED, WM_LINKFAILED, PM_REMOVE))
            Sleep(20);
        else if (message.message == WM_LINKFAILED)
            return message.wParam;
    }
    return std::nullopt;
}

}  // namespace

// The real shell: a scheme without a program fails at once; a program that
// ends at once with a failure is told later; one that ends well is not.
TEST(EditorDialogs, ALinkGoesToItsProgramAndItsQuickFailureIsTold)
{
    TWinEditorDialogs dialogs;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const std::string link = "tokinoe-test-link:someone@example.org";
    {
        TTestScheme none(L"");
        EXPECT_FALSE(dialogs.Open(window, link, true).Ok);
    }
    {
        TTestScheme failing(L"cmd.exe /c exit 3");
        const platform::TResult opened = dialogs.Open(window, link, true);
        EXPECT_TRUE(opened.Ok) << opened.Message;
        EXPECT_EQ(LinkFailedWithin(window, 8000), std::optional<WPARAM>(3));
    }
    {
        TTestScheme fine(L"cmd.exe /c exit 0");
        const platform::TResult opened = dialogs.Open(window, link, true);
        EXPECT_TRUE(opened.Ok) << opened.Message;
        EXPECT_EQ(LinkFailedWithin(window, 3000), std::nullopt);
    }
    DestroyWindow(window);
}

namespace {

// The child role "strip" for the X11 screenshot test (strip_x11.sh): the
// editor's window over a schedule whose first five entries show pictures
// of five colours ("RRGGBB" on the output, entry by entry) and whose sixth
// has none, the first entry's overlay A at 2000, 1080. Once the window
// shows, the file ARGV[0] gets a line "NAME X Y W H" (on the screen) for
// each of Panel0..5, Image0..5, PageControl1, EditEx1x and the tab of the
// second page, Tab1; when the window
// is closed the selected entry is printed.
int ShowStripForScreenshot(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 64;
    RegisterWicDecoders();
    TempDir dir;
    TSchedule schedule = TSchedule::InFolder(dir.Folder());
    for (TWallEntry& e : schedule.Entries)
        ClearEntry(e);
    const COLORREF colours[5] = {RGB(0x20, 0x60, 0xC0), RGB(0x20, 0xA0, 0x40), RGB(0xC0, 0xC0, 0x20),
                                 RGB(0x80, 0x40, 0xC0), RGB(0x20, 0xC0, 0xC0)};
    for (int k = 0; k < 5; ++k) {
        const COLORREF c = colours[k];
        const std::string picture = dir.File("絵" + std::to_string(k) + ".bmp");
        WriteAll(Wide(picture), Bmp(80, 60, GetBValue(c), GetGValue(c), GetRValue(c)));
        schedule.Entries[static_cast<std::size_t>(k)].ImagePath.Assign(Cp932FromUtf8(picture));
        std::printf("colour %d %02X%02X%02X\n", k, GetRValue(c), GetGValue(c), GetBValue(c));
    }
    schedule.Entries[0].OverlayA.X = 2000;
    schedule.Entries[0].OverlayA.Y = 1080;
    schedule.SaveSchedule();
    std::fflush(stdout);

    TSetWindow window(GetModuleHandleW(nullptr), schedule);
    ShowWindow(window.Handle(), SW_SHOW);
    std::thread reporter([&] {
        for (int i = 0; i < 2000 && !IsWindowVisible(window.Handle()); ++i)
            Sleep(10);
        Sleep(300);
        std::ofstream places{std::filesystem::path(args[0])};
        const auto place = [&](const char* name, int id) {
            RECT r{};
            GetWindowRect(window.Control(id), &r);
            places << name << ' ' << r.left << ' ' << r.top << ' ' << r.right - r.left << ' ' << r.bottom - r.top
                   << '\n';
        };
        for (int n = 0; n < 6; ++n) {
            place(("Panel" + std::to_string(n)).c_str(), ids::Panel0 + n);
            place(("Image" + std::to_string(n)).c_str(), ids::Image0 + n);
        }
        place("PageControl1", ids::PageControl1);
        place("EditEx1x", ids::EditEx1x);
        // The second tab, 拡張, where the window's font puts it.
        RECT tab{};
        SendMessageW(window.Control(ids::PageControl1), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
        MapWindowPoints(window.Control(ids::PageControl1), nullptr, reinterpret_cast<POINT*>(&tab), 2);
        places << "Tab1 " << tab.left << ' ' << tab.top << ' ' << tab.right - tab.left << ' ' << tab.bottom - tab.top
               << '\n';
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        const HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top && IsDialogMessageW(top, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    reporter.join();
    std::printf("selected %d\n", window.SelectedEntry());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunTestsOrChild(argc, argv, {{L"strip", &ShowStripForScreenshot}});
}
