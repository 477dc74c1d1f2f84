/*
 * Creates the editor's fonts and child controls, and paints those that are owner-drawn. MakeDrawn
 * hangs a TOwnerDrawn record in the control's user data, where Drawn finds it again for the
 * setters, the painting and the subclass procedure. A setter changes the record and invalidates
 * the control; the painting itself happens in DrawOwnerDrawn, from the DRAWITEMSTRUCT of the
 * WM_DRAWITEM that follows. The window owns the record and its bitmap until WM_NCDESTROY. The
 * other helpers add tooltips, measure text and convert window text to and from UTF-8.
 */
#include "win32/editor/Controls.h"

#include "platform/windows/Text.h"

#include <commctrl.h>

#include <memory>

namespace tokinoe::editor {

HFONT MakeFont(const wchar_t* face, int pixels, bool bold, bool italic, bool underline,
               bool strikeOut)
{
    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves; a positive one would be
    // the line cell, internal leading included.
    font.lfHeight = -pixels;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    // Copies at most 31 characters; the zeroed structure supplies the terminator that wcsncpy
    // leaves out for a longer name.
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

HWND MakeControl(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x,
                 int y, int w, int h, int id, HFONT font, DWORD exStyle)
{
    const HWND control = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x,
                                         y, w, h, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         GetModuleHandleW(nullptr), nullptr);
    // WM_SETFONT does not hand the font over: it must outlive the control, and whoever made it
    // deletes it.
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

TOwnerDrawn* Drawn(HWND control)
{
    wchar_t cls[16] = {};
    GetClassNameW(control, cls, 16);
    // Only these two classes carry our record. The user data of another class may hold something
    // else, which must not be read as a TOwnerDrawn. A static or button whose user data is still
    // zero gives null as well.
    if (_wcsicmp(cls, L"Static") != 0 && _wcsicmp(cls, L"Button") != 0)
        return nullptr;
    return reinterpret_cast<TOwnerDrawn*>(GetWindowLongPtrW(control, GWLP_USERDATA));
}

namespace {

// The record goes with its control.
LRESULT CALLBACK DrawnSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY) {
        // Takes back the ownership MakeDrawn released, so the record is freed at the end of this
        // block. Clearing the user data makes Drawn return null from here on, and the tests below
        // then let the message through to DefSubclassProc.
        std::unique_ptr<TOwnerDrawn> record(Drawn(window));
        if (record && record->Picture)
            DeleteObject(record->Picture);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        RemoveWindowSubclass(window, &DrawnSubclass, 0);
    }
    // A panel holds its image: what the image tells goes on to the window.
    if ((message == WM_COMMAND || message == WM_DRAWITEM) && Drawn(window) &&
        Drawn(window)->Kind == TDrawnKind::Panel)
        return SendMessageW(GetParent(window), message, wParam, lParam);
    // A flat button takes no focus: the page keeps it where the user left it.
    if (message == WM_SETFOCUS && Drawn(window) && Drawn(window)->Kind == TDrawnKind::FlatButton) {
        // wParam is the window that just lost the focus. It is null when there was none in this
        // thread to name, and the focus then stays on the button.
        if (const HWND previous = reinterpret_cast<HWND>(wParam); previous && IsWindow(previous))
            SetFocus(previous);
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

HWND MakeDrawn(HWND parent, TDrawnKind kind, int x, int y, int w, int h, int id, HFONT font,
               const std::wstring& caption)
{
    const bool button = kind == TDrawnKind::FlatButton;
    DWORD style = button ? BS_OWNERDRAW : SS_OWNERDRAW;
    // Without SS_NOTIFY a static control sends its parent no click notices.
    if (kind == TDrawnKind::Image || kind == TDrawnKind::Link)
        style |= SS_NOTIFY;
    // A panel's fill stops at its image, which paints itself: a panel drawn
    // again never covers the thumbnail or the number.
    if (kind == TDrawnKind::Panel)
        style |= WS_CLIPCHILDREN;
    const HWND control = MakeControl(parent, button ? L"BUTTON" : L"STATIC", caption, style, x, y,
                                     w, h, id, font);
    auto record = std::make_unique<TOwnerDrawn>();
    record->Kind = kind;
    record->Caption = caption;
    record->Color = GetSysColor(COLOR_BTNFACE);
    // The record is attached only after creation, so Drawn gives null for messages sent while the
    // window is being made. The subclass set next is what frees the record.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record.release()));
    SetWindowSubclass(control, &DrawnSubclass, 0, 0);
    return control;
}

void DrawOwnerDrawn(const DRAWITEMSTRUCT& item, int dpi)
{
    const TOwnerDrawn* d = Drawn(item.hwndItem);
    if (!d)
        return;
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    switch (d->Kind) {
    case TDrawnKind::Panel: {
        const HBRUSH fill = CreateSolidBrush(d->Color);
        FillRect(dc, &r, fill);
        DeleteObject(fill);
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        break;
    }
    case TDrawnKind::Image: {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (d->Picture) {
            const HDC source = CreateCompatibleDC(dc);
            // The bitmap has to be out of the memory DC again before SetDrawnPicture or the
            // subclass can delete it, hence the old object put back below. The picture is
            // stretched to fill the whole control; keeping its proportions is a matter of the
            // control's size.
            const HGDIOBJ old = SelectObject(source, d->Picture);
            BITMAP bm{};
            GetObjectW(d->Picture, sizeof bm, &bm);
            SetStretchBltMode(dc, HALFTONE);
            StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0,
                       bm.bmWidth, bm.bmHeight, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        } else if (!d->Caption.empty()) {
            // An empty thumbnail shows the panel's number.
            SetBkMode(dc, TRANSPARENT);
            DrawTextW(dc, d->Caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        break;
    }
    case TDrawnKind::Shape: {
        const HBRUSH fill = CreateSolidBrush(d->Color);
        const HGDIOBJ oldBrush = SelectObject(dc, fill);
        const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        // The pen is a stock object and is not deleted; the brush is ours, and must be deselected
        // before DeleteObject.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
        break;
    }
    case TDrawnKind::FlatButton: {
        const bool pressed = item.itemState & ODS_SELECTED;
        const bool disabled = item.itemState & ODS_DISABLED;
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // Flat: a thin edge shows where the button is, sunken while pressed.
        DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        RECT content = r;
        // The content moves one pixel right and down with the sunken edge, while the edge itself
        // stays in place.
        if (pressed)
            OffsetRect(&content, 1, 1);
        if (d->HasGlyph && d->Caption.empty()) {
            DrawGlyph(dc, d->Glyph, content, !disabled, dpi);
        } else if (d->HasGlyph) {
            RECT glyph = content;
            SIZE text{};
            GetTextExtentPoint32W(dc, d->Caption.c_str(), static_cast<int>(d->Caption.size()), &text);
            const int side = GlyphSide(dpi), gap = MulDiv(4, dpi, 96);
            // Glyph, gap and caption are centred as one block. In a content 100 wide from 0, a
            // glyph of 16, a gap of 4 (at 96 dpi; 6 at 144) and a text of 40 make 60: the glyph
            // runs from 20 to 36 and the label starts at 40.
            const int width = side + gap + text.cx;
            glyph.left = content.left + ((content.right - content.left) - width) / 2;
            glyph.right = glyph.left + side;
            DrawGlyph(dc, d->Glyph, glyph, !disabled, dpi);
            RECT label = content;
            label.left = glyph.right + gap;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
            DrawTextW(dc, d->Caption.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        } else {
            SetBkMode(dc, TRANSPARENT);
            DrawTextW(dc, d->Caption.c_str(), -1, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        break;
    }
    case TDrawnKind::Link: {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 204));
        DrawTextW(dc, d->Caption.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
        break;
    }
    }
}

// Takes ownership of `picture`, even when the control has no record: it is then deleted at once.
// The bitmap held before is deleted first, so the same handle must not be passed again. A null
// picture empties the image, which then shows its caption if it has one.
void SetDrawnPicture(HWND image, HBITMAP picture, SIZE natural)
{
    TOwnerDrawn* d = Drawn(image);
    if (!d) {
        if (picture)
            DeleteObject(picture);
        return;
    }
    if (d->Picture)
        DeleteObject(d->Picture);
    d->Picture = picture;
    d->Natural = picture ? natural : SIZE{0, 0};
    InvalidateRect(image, nullptr, TRUE);
}

void SetDrawnColor(HWND control, COLORREF color)
{
    // The colour shows on panels and shapes only; the other kinds paint without it.
    if (TOwnerDrawn* d = Drawn(control)) {
        d->Color = color;
        InvalidateRect(control, nullptr, TRUE);
    }
}

void SetDrawnCaption(HWND control, const std::wstring& caption)
{
    if (TOwnerDrawn* d = Drawn(control)) {
        d->Caption = caption;
        // DrawOwnerDrawn paints from the record, while TextOf reads the window's text, so both are
        // kept the same.
        SetWindowTextW(control, caption.c_str());
        InvalidateRect(control, nullptr, TRUE);
    }
}

void AddTooltip(HWND tooltips, HWND control, const std::wstring& text)
{
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is the control's handle rather than a number, and the tooltip window subclasses the
    // control to see its mouse messages, so nothing has to be relayed by hand.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

SIZE TextSize(HFONT font, const std::wstring& text)
{
    SIZE size{};
    // A memory DC compatible with the screen is enough for measuring. The text counts as a single
    // line; without a DC the size is 0 by 0.
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return size;
    const HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

int WrappedHeight(HFONT font, const std::wstring& text, int width)
{
    RECT r{0, 0, width, 0};
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    const HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT draws nothing and moves r.bottom down to fit the wrapped lines. DT_NOPREFIX
    // counts an ampersand as an ordinary character.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    return r.bottom - r.top;
}

std::string TextOf(HWND window)
{
    const int n = GetWindowTextLengthW(window);
    // One more character for the terminator GetWindowTextW writes, cut off again below: a text of
    // 3 needs a buffer of 4.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return platform::Utf8FromWide(text);
}

void SetText(HWND window, const std::string& utf8)
{
    SetWindowTextW(window, platform::WideFromUtf8(utf8).c_str());
}

}  // namespace tokinoe::editor
