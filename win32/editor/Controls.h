// Small helpers of the editor's Win32 windows: making the common controls at
// their pixel places, and the parts the common controls do not have (a
// panel with a bevel, a filled shape, a flat button with a glyph).
#pragma once

#include "win32/editor/Glyphs.h"

#include <cstdint>
#include <string>
#include <windows.h>

namespace tokinoe::editor {

// Fonts by face and pixel height; bold and italic as asked.
HFONT MakeFont(const wchar_t* face, int pixels, bool bold = false, bool italic = false,
               bool underline = false, bool strikeOut = false);

// A child control of `parent` at x, y, w x h with control id `id` and the
// window's font; `style` adds to WS_CHILD | WS_VISIBLE.
HWND MakeControl(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x,
                 int y, int w, int h, int id, HFONT font, DWORD exStyle = 0);

// Owner-drawn kinds. Their window's GWLP_USERDATA holds a TOwnerDrawn.
enum class TDrawnKind { Panel, Image, Shape, FlatButton, Link };

struct TOwnerDrawn {
    TDrawnKind Kind;
    std::wstring Caption;       // a panel's number, a flat button's text
    COLORREF Color = 0;         // a panel's or shape's fill
    HBITMAP Picture = nullptr;  // an image's picture (owned), drawn stretched
    SIZE Natural{0, 0};         // the size of the picture it was made from
    TWinGlyph Glyph = TWinGlyph::Picture;
    bool HasGlyph = false;
};

// The record of an owner-drawn control (nullptr for any other window).
TOwnerDrawn* Drawn(HWND control);
HWND MakeDrawn(HWND parent, TDrawnKind kind, int x, int y, int w, int h, int id, HFONT font,
               const std::wstring& caption = {});
// Draws an owner-drawn control (WM_DRAWITEM of its parent) for a window at
// `dpi` dots an inch.
void DrawOwnerDrawn(const DRAWITEMSTRUCT& item, int dpi);
// Replaces an image's picture (nullptr empties it) and redraws it.
void SetDrawnPicture(HWND image, HBITMAP picture, SIZE natural);
void SetDrawnColor(HWND control, COLORREF color);
void SetDrawnCaption(HWND control, const std::wstring& caption);

// A tooltip for `control` in the window's one tooltip window.
void AddTooltip(HWND tooltips, HWND control, const std::wstring& text);

// The size of one line of `text` in `font`.
SIZE TextSize(HFONT font, const std::wstring& text);
// The height of `text` in `font` wrapped at word breaks within `width`.
int WrappedHeight(HFONT font, const std::wstring& text, int width);

// Text of a window as UTF-8, and set from UTF-8.
std::string TextOf(HWND window);
void SetText(HWND window, const std::string& utf8);

}  // namespace tokinoe::editor
