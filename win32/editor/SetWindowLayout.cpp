// The controls of the editor's main window, made from the layout table
// (editor/SetLayout.h): one maker a kind of control. A control stands on
// its page (or the window) at its place there; a strip image is a child of
// its panel, which then never paints over it.
#include "win32/editor/SetWindow.h"

#include "platform/windows/Text.h"
#include "win32/editor/Controls.h"
#include "win32/editor/Dpi.h"

#include <commctrl.h>

#include <algorithm>
#include <system_error>

namespace tokinoe::editor {

namespace {

std::wstring W(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

}  // namespace

HWND TSetWindow::ParentOf(const TControlDef& def, RECT& place) const
{
    // The edges on the page are scaled, and a strip image's place in its
    // panel is what is left of them, so that the image keeps to its panel
    // as the layout has it.
    place = ScaledRect(PlaceOnPage(def), Dpi_);
    if (def.Parent != 0 && ControlDef(def.Parent).Kind == TControlKind::Panel) {
        const RECT panel = ScaledRect(PlaceOnPage(ControlDef(def.Parent)), Dpi_);
        OffsetRect(&place, -panel.left, -panel.top);
        return Control(def.Parent);
    }
    return def.Page >= 0 ? Pages_.at(static_cast<std::size_t>(def.Page)) : Window_;
}

HWND TSetWindow::Make(const TControlDef& def, const wchar_t* cls, DWORD style, DWORD exStyle)
{
    RECT place;
    const HWND parent = ParentOf(def, place);
    const HWND control = tokinoe::editor::MakeControl(parent, cls, W(def.Caption), style, place.left, place.top,
                                                      place.right - place.left, place.bottom - place.top, def.Id,
                                                      FontOf(def), exStyle);
    if (!control)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
    Controls_[def.Id] = control;
    return control;
}

HWND TSetWindow::MakeDrawnControl(const TControlDef& def, int kind)
{
    RECT place;
    const HWND parent = ParentOf(def, place);
    const HWND control = MakeDrawn(parent, static_cast<TDrawnKind>(kind), place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, def.Id, FontOf(def),
                                   W(def.Caption));
    if (!control)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
    Controls_[def.Id] = control;
    return control;
}

void TSetWindow::MakePages(const TControlDef& tabs)
{
    const HWND control = Make(tabs, WC_TABCONTROLW, TCS_MULTILINE | WS_CLIPSIBLINGS | WS_TABSTOP);
    for (const TControlDef& page : SetWindowLayout()) {
        if (page.Kind != TControlKind::Page)
            continue;
        std::wstring text = W(page.Caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(control, TCM_INSERTITEMW, static_cast<WPARAM>(page.Page), reinterpret_cast<LPARAM>(&item));
    }
    // The pages lie over the tab control's display area (PlacePages), as
    // windows of their own that hand their controls' notices to this window.
    for (const TControlDef& def : SetWindowLayout()) {
        if (def.Kind != TControlKind::Page)
            continue;
        const HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, L"TokinoeSetPage", L"", WS_CHILD | WS_CLIPSIBLINGS,
                                          0, 0, 0, 0, Window_,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.Id)), Instance_, this);
        if (!page)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
        Pages_.at(static_cast<std::size_t>(def.Page)) = page;
        Controls_[def.Id] = page;
        // Above the tab control, which would paint its body over them.
        SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    PlacePages(tabs);
}

void TSetWindow::PlacePages(const TControlDef& tabs)
{
    // The display area is what the tabs leave, in the tab control's font.
    const RECT outer = ScaledRect(tabs.Place, Dpi_);
    RECT area{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    SendMessageW(Control(tabs.Id), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (const HWND page : Pages_)
        SetWindowPos(page, nullptr, outer.left + area.left, outer.top + area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSetWindow::MakeRadioItems(const TControlDef& group)
{
    Make(group, L"BUTTON", BS_GROUPBOX);
    // Items run down each column, then on to the next; their places are
    // the layout's, on the page.
    const auto& items = ItemTexts(group.Items);
    const int count = static_cast<int>(items.size());
    const int perColumn = (count + group.Columns - 1) / group.Columns;
    const TBox box = PlaceOnPage(group);
    const int top = 14;
    const int columnWidth = (box.Width - 10) / group.Columns;
    const int rowHeight = std::max(14, (box.Height - top - 4) / perColumn);
    for (int i = 0; i < count; ++i) {
        TControlDef item = group;
        item.Id = ids::RadioItemId(group.Id, i);
        item.Kind = TControlKind::RadioItem;
        item.Caption = items[static_cast<std::size_t>(i)];
        item.Parent = 0;
        item.Place = {box.X + 8 + i / perColumn * columnWidth, box.Y + top + i % perColumn * rowHeight,
                      columnWidth - 2, rowHeight};
        RadioItems_.push_back(item);
        Make(item, L"BUTTON", BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0));
    }
}

void TSetWindow::MakeList(const TControlDef& def)
{
    const HWND list = Make(def, L"COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP);
    for (const std::string& item : ItemTexts(def.Items))
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
}

void TSetWindow::PlaceList(const TControlDef& def, HWND list, RECT place)
{
    // A combo box's height is its closed box's (as its font makes it) and
    // its drop-down's together: every row and the list's border, so that no
    // scroll bar is needed.
    RECT closed{};
    GetWindowRect(list, &closed);
    const int rows = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
    const int height = (closed.bottom - closed.top) + rows * static_cast<int>(ItemTexts(def.Items).size()) +
                       2 * GetSystemMetrics(SM_CYEDGE) + 2;
    SetWindowPos(list, nullptr, place.left, place.top, place.right - place.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSetWindow::MakeControl(const TControlDef& def)
{
    using K = TControlKind;
    switch (def.Kind) {
    case K::Frame: Make(def, L"BUTTON", BS_GROUPBOX); break;
    case K::Tabs: MakePages(def); break;
    case K::Page: break;  // made with the tabs
    case K::Panel: MakeDrawnControl(def, static_cast<int>(TDrawnKind::Panel)); break;
    case K::Image: MakeDrawnControl(def, static_cast<int>(TDrawnKind::Image)); break;
    case K::Shape: MakeDrawnControl(def, static_cast<int>(TDrawnKind::Shape)); break;
    case K::Link: MakeDrawnControl(def, static_cast<int>(TDrawnKind::Link)); break;
    case K::FlatButton: {
        const HWND button = MakeDrawnControl(def, static_cast<int>(TDrawnKind::FlatButton));
        TOwnerDrawn* d = Drawn(button);
        d->HasGlyph = def.Glyph != TButtonGlyph::None;
        d->Glyph = static_cast<TWinGlyph>(def.Glyph);
        if (!def.Hint.empty())
            AddTooltip(Tooltips_, button, W(def.Hint));
        break;
    }
    case K::PushButton: Make(def, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP); break;
    case K::ScrollBar: {
        const HWND bar = Make(def, L"SCROLLBAR", SBS_HORZ | WS_TABSTOP);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = TStrip::LastScroll;
        SetScrollInfo(bar, SB_CTL, &info, TRUE);
        break;
    }
    case K::Label: Make(def, L"STATIC", SS_LEFT | SS_NOPREFIX); break;
    case K::PathLabel: Make(def, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL); break;
    case K::CheckBox: Make(def, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP); break;
    case K::RadioGroup: MakeRadioItems(def); break;
    case K::RadioItem: break;  // made with the group
    case K::Edit: {
        // The caption box has a border and the caption's font; the sound's
        // and the program's lie flat on the page.
        Make(def, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, def.Id == ids::EditTx ? WS_EX_CLIENTEDGE : 0);
        break;
    }
    case K::NumberEdit:
        LastNumberEdit_ = Make(def, L"EDIT", ES_READONLY | ES_NUMBER | ES_RIGHT, WS_EX_CLIENTEDGE);
        break;
    case K::Spin: {
        const HWND spin = Make(def, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS);
        SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(LastNumberEdit_), 0);
        SendMessageW(spin, UDM_SETRANGE32, 0, OverlaySpinMax);
        SendMessageW(spin, UDM_SETPOS32, 0, 0);
        break;
    }
    case K::List: MakeList(def); break;
    case K::Memo:
        Make(def, L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE);
        break;
    case K::Bevel:
    case K::RoundShape: break;  // the preview's alone
    }
}

void TSetWindow::BuildWindow()
{
    Tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                Window_, nullptr, Instance_, nullptr);
    // Long refusals wrap.
    SendMessageW(Tooltips_, TTM_SETMAXTIPWIDTH, 0, Scaled(400, Dpi_));
    for (const TControlDef& def : SetWindowLayout())
        MakeControl(def);
    LayOut();
    ShowPage(0);

    PopupMenu1_ = CreatePopupMenu();
    AppendMenuW(PopupMenu1_, MF_STRING, ids::N1, L"再生");
    AppendMenuW(PopupMenu1_, MF_STRING, ids::N2, L"停止");
}

void TSetWindow::MakeFonts()
{
    // The fonts they replace are the caller's to delete, once no control
    // shows them.
    // 9 points: 12 pixels at 96 dots an inch.
    const int pixels = Scaled(12, Dpi_);
    Font_ = MakeFont(L"ＭＳ Ｐゴシック", pixels);
    GothicFont_ = MakeFont(L"ＭＳ ゴシック", pixels);
    LinkFont_ = MakeFont(L"ＭＳ Ｐゴシック", pixels, false, false, true);
    if (!Font_ || !GothicFont_ || !LinkFont_)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateFontIndirectW");
}

HFONT TSetWindow::FontOf(const TControlDef& def) const
{
    if (def.Kind == TControlKind::Link)
        return LinkFont_;
    if (def.Kind == TControlKind::Memo || def.Id == ids::EditTx)
        return GothicFont_;
    return Font_;
}

void TSetWindow::LayOut()
{
    const auto place = [this](const TControlDef& def) {
        const HWND control = Control(def.Id);
        if (!control)
            return;
        RECT r;
        ParentOf(def, r);
        // The caption box keeps the caption's own font (SetCaptionFont).
        if (def.Id != ids::EditTx || !CaptionFont_)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(def)), FALSE);
        switch (def.Kind) {
        case TControlKind::List: PlaceList(def, control, r); return;
        case TControlKind::CheckBox:
        case TControlKind::RadioItem:
        case TControlKind::Label:
            if (!def.Caption.empty()) {
                // Wide enough for its text (and its mark) in this font: a
                // size that fits at 96 need not at every figure.
                const bool marked = def.Kind != TControlKind::Label;
                const int need = TextSize(FontOf(def), W(def.Caption)).cx +
                                 (marked ? MarkWidth(Dpi_) + MarkGap(Dpi_) : 0);
                r.right = std::max(r.right, r.left + need);
            }
            break;
        case TControlKind::PathLabel:
            if (!def.Caption.empty()) {
                // A fixed caption wraps onto as many lines as its font needs.
                const int high = WrappedHeight(FontOf(def), W(def.Caption), r.right - r.left);
                r.bottom = std::max(r.bottom, r.top + high);
            }
            break;
        default: break;
        }
        SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (const TControlDef& def : SetWindowLayout()) {
        if (def.Kind == TControlKind::Page)
            continue;
        place(def);
        if (def.Kind == TControlKind::Tabs)
            PlacePages(def);
    }
    for (const TControlDef& item : RadioItems_)
        place(item);
}

void TSetWindow::SetDpi(int dpi, const RECT* suggested)
{
    Dpi_ = dpi;
    const HFONT oldFonts[4] = {Font_, GothicFont_, LinkFont_, CaptionFont_};
    MakeFonts();
    const SIZE client{Scaled(SetWindowWidth, dpi), Scaled(SetWindowHeight, dpi)};
    POINT at{};
    if (suggested) {
        at = {suggested->left, suggested->top};
    } else {
        // Centred on the work area.
        const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(Window_, GWL_STYLE)),
                                     static_cast<DWORD>(GetWindowLongPtrW(Window_, GWL_EXSTYLE)), dpi);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        at = {work.left + (work.right - work.left - outer.cx) / 2, work.top + (work.bottom - work.top - outer.cy) / 2};
    }
    // The suggested size is the old one scaled, frame and all; the client
    // area is what must come out at the new figure.
    PlaceWithClient(Window_, at, client, dpi);
    if (CaptionFont_) {
        CaptionFont_ = nullptr;
        SetCaptionFont(CaptionFace_, CaptionStyle_, CaptionColor_);
    }
    if (Tooltips_) {
        // Long refusals wrap.
        SendMessageW(Tooltips_, TTM_SETMAXTIPWIDTH, 0, Scaled(400, dpi));
    }
    if (!Controls_.empty())
        LayOut();
    for (HFONT f : oldFonts)
        if (f)
            DeleteObject(f);
    RedrawWindow(Window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace tokinoe::editor
