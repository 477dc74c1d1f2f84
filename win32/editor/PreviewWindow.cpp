#include "win32/editor/PreviewWindow.h"

#include "win32/common/WindowOwner.h"

#include "compose/Composer.h"
#include "core/ErrorText.h"
#include "editor/Preview.h"
#include "picture/PictureLoader.h"
#include "platform/FileIo.h"
#include "platform/windows/Text.h"
#include "win32/common/GdiTextPainter.h"
#include "win32/editor/Glyphs.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <stdexcept>
#include <system_error>

namespace tokinoe::editor {

// The child windows' control IDs, by which the form's parts are found (as
// GetDlgItem finds them). Shape1 and Bevel1 are drawn by Image1 and the
// form themselves and have no window.
enum TPreviewControl : int {
    Image1 = 1001,        // the picture, with Shape1 drawn over it
    Label1 = 1002,        // the moment; its window text is the label's text
    SpeedButton1 = 1011,  // one day back
    SpeedButton2 = 1012,  // one hour back
    SpeedButton3 = 1013,  // one hour forward
    SpeedButton4 = 1014,  // one day forward
    ScrollBar1 = 1020,
};

namespace {

constexpr const wchar_t* Caption = L"ときのえ　（動作確認）";
constexpr const wchar_t* BoxCaption = L"ときのえ";
constexpr const wchar_t* DesignLabel = L"10月10日 金曜 10:15";
constexpr const wchar_t* ButtonClass = L"TokinoePreviewButton";
constexpr const wchar_t* ImageClass = L"TokinoePreviewImage";
constexpr const wchar_t* LabelClass = L"TokinoePreviewLabel";

constexpr int ClientWidth = 600;
constexpr int ClientHeight = 487;
constexpr RECT ImageRect{0, 0, 600, 450};
constexpr RECT ShapeRect{200, 4, 200 + 189, 4 + 33};
constexpr RECT LabelRect{207, 12, 207 + 176, 12 + 20};
constexpr int BevelTop = 450;

constexpr DWORD FormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

void Register(HINSTANCE instance, const wchar_t* name, WNDPROC proc, LPCWSTR cursor, HBRUSH background)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    windowClass.hCursor = LoadCursorW(nullptr, cursor);
    windowClass.hbrBackground = background;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Decoded pictures kept for the next moments, which mostly show the same
// entries again: each checked against its file's stamp before it is used
// again, the least recently used going first past 16 pictures or 192 MiB.
class TPictureCache {
public:
    std::shared_ptr<const TPicture> Picture(const std::string& path)
    {
        const platform::TFileStamp stamp = platform::StampOfFile(path);
        if (!stamp.IsFile)
            return std::make_shared<const TPicture>(LoadPicture(path));  // the loader's own error
        for (auto it = Items_.begin(); it != Items_.end(); ++it) {
            if (it->Path != path)
                continue;
            if (it->Stamp == stamp) {
                Items_.splice(Items_.begin(), Items_, it);
                return Items_.front().Picture;
            }
            Bytes_ -= BytesOf(*it->Picture);
            Items_.erase(it);
            break;
        }
        auto picture = std::make_shared<const TPicture>(LoadPicture(path));
        const std::size_t bytes = BytesOf(*picture);
        if (bytes <= MaxBytes) {
            while (!Items_.empty() && (Items_.size() >= MaxCount || Bytes_ + bytes > MaxBytes)) {
                Bytes_ -= BytesOf(*Items_.back().Picture);
                Items_.pop_back();
            }
            Items_.push_front({path, stamp, picture});
            Bytes_ += bytes;
        }
        return picture;
    }

private:
    static constexpr std::size_t MaxCount = 16;
    static constexpr std::size_t MaxBytes = std::size_t{192} << 20;
    static std::size_t BytesOf(const TPicture& p)
    {
        return static_cast<std::size_t>(p.Stride()) * static_cast<std::size_t>(p.Height());
    }
    struct TItem {
        std::string Path;
        platform::TFileStamp Stamp;
        std::shared_ptr<const TPicture> Picture;
    };
    std::list<TItem> Items_;  // most recently used first
    std::size_t Bytes_ = 0;
};

// A flat button of the preview's bar: raised while the pointer is over it,
// sunk while pressed, never taking the focus; a click is a WM_COMMAND
// BN_CLICKED to the parent, made by the mouse or by BM_CLICK.
struct TSpeedButton {
    TWinGlyph Glyph;
    bool Hot = false;      // the pointer is over it
    bool Down = false;     // the left button went down on it
    bool Pressed = false;  // ... and the pointer is still over it

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

void Click(HWND button)
{
    if (IsWindowEnabled(button))
        SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
}

bool Inside(HWND window, LPARAM lParam)
{
    RECT client;
    GetClientRect(window, &client);
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&client, p) != FALSE;
}

LRESULT CALLBACK TSpeedButton::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TSpeedButton>(window, message, lParam);
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete self;
        return 0;
    case WM_MOUSEMOVE:
        if (!self->Hot) {
            self->Hot = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        if (self->Down && self->Pressed != Inside(window, lParam)) {
            self->Pressed = !self->Pressed;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSELEAVE:
        self->Hot = false;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        // No SetFocus: the keyboard stays with the scroll bar.
        SetCapture(window);
        self->Down = self->Pressed = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        const bool click = self->Down && Inside(window, lParam);
        self->Down = self->Pressed = false;
        if (GetCapture() == window)
            ReleaseCapture();
        InvalidateRect(window, nullptr, FALSE);
        if (click)
            Click(window);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (self->Down) {
            self->Down = self->Pressed = false;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case BM_CLICK:
        Click(window);
        return 0;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        const bool enabled = IsWindowEnabled(window) != FALSE;
        if (enabled && self->Pressed)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (enabled && (self->Hot || self->Down))
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        if (self->Pressed)
            OffsetRect(&r, 1, 1);
        DrawGlyph(dc, self->Glyph, r, enabled);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

struct TPreviewWindow::TImpl {
    TImpl(HINSTANCE instance, TSchedule& schedule, std::function<int()> year)
        : Instance(instance), Schedule(schedule),
          Year(year ? std::move(year) : std::function<int()>([] { return LocalToday().Year; }))
    {
    }
    // Makes the picture, the window and its controls; what was made before
    // a failure goes with the destructor.
    void Create(SIZE screen);
    ~TImpl();

    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // A change of position as the scroll bar or a step makes it: nothing
    // when it stays put, else the moment is drawn. The bar is set to it
    // unless it shows it already (a thumb being dragged).
    void MoveTo(int position, bool barShowsIt = false);
    void OnScroll(WPARAM wParam);
    // The label and, when an entry is due, its composition; an error is
    // shown in a box and the window goes on.
    void ShowMoment();
    void Guarded(void (TImpl::*handler)());
    void Close();
    // Stretches the picture to Image1's size, with Shape1 over it.
    void UpdateScene();
    void PaintLabel();

    HINSTANCE Instance;
    TSchedule& Schedule;
    std::function<int()> Year;
    TPicture Picture;
    TPictureCache Pictures;
    std::unique_ptr<TGdiTextPainter> Painter;
    int Position = 0;
    std::wstring Label = DesignLabel;

    HWND Window = nullptr;
    HWND Image = nullptr;
    HWND LabelWindow = nullptr;
    HWND ScrollBar = nullptr;
    HFONT Font = nullptr;
    HFONT LabelFont = nullptr;
    // What Image1 shows, Shape1 drawn in, kept selected in its own DC.
    HDC SceneDc = nullptr;
    HBITMAP Scene = nullptr;
    HGDIOBJ SceneOld = nullptr;

    HWND Owner = nullptr;
    bool Modal = false;
};

void TPreviewWindow::TImpl::Create(SIZE screen)
{
    const HINSTANCE instance = Instance;
    if (screen.cx <= 0 || screen.cy <= 0)
        screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (screen.cx <= 0 || screen.cy <= 0)
        screen = {1024, 768};
    // Until a moment draws an entry the picture is black.
    Picture = TPicture(screen.cx, screen.cy, TPixelFormat::Bgr24);
    Picture.Fill(0);

    Register(instance, ClassName, &FormProc, IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE));
    Register(instance, ButtonClass, &TSpeedButton::Proc, IDC_HAND, nullptr);
    Register(instance, ImageClass, &ImageProc, IDC_ARROW, nullptr);
    Register(instance, LabelClass, &LabelProc, IDC_ARROW, nullptr);

    Font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"ＭＳ Ｐゴシック");
    LabelFont = CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"ＭＳ ゴシック");
    if (!Font || !LabelFont)
        Fail("CreateFontW");

    SceneDc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width(ImageRect);
    info.bmiHeader.biHeight = -Height(ImageRect);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Scene = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!SceneDc || !Scene)
        Fail("CreateDIBSection");
    SceneOld = SelectObject(SceneDc, Scene);

    RECT outer{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&outer, FormStyle, FALSE, 0);
    Window = CreateWindowExW(0, ClassName, Caption, FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, Width(outer),
                             Height(outer), nullptr, nullptr, instance, this);
    if (!Window)
        Fail("CreateWindowExW");

    auto child = [&](DWORD exStyle, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                     const RECT& r, int id, void* param) {
        HWND w = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                 r.left, r.top, Width(r), Height(r), Window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, param);
        if (!w)
            Fail("CreateWindowExW");
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
        return w;
    };
    Image = child(0, ImageClass, L"", 0, ImageRect, Image1, this);
    const struct {
        int Id;
        int X;
        TWinGlyph Glyph;
    } buttons[] = {{SpeedButton1, 4, TWinGlyph::DayBack},
                   {SpeedButton2, 24, TWinGlyph::HourBack},
                   {SpeedButton3, 556, TWinGlyph::HourForward},
                   {SpeedButton4, 576, TWinGlyph::DayForward}};
    for (const auto& b : buttons)
        child(0, ButtonClass, L"", 0, RECT{b.X, 460, b.X + 20, 480}, b.Id, new TSpeedButton{b.Glyph});
    ScrollBar = child(0, L"SCROLLBAR", L"", SBS_HORZ | WS_TABSTOP, RECT{44, 458, 44 + 512, 458 + 21}, ScrollBar1,
                      nullptr);
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    scroll.nMin = 0;
    scroll.nMax = PreviewLastPosition;
    scroll.nPage = 0;
    scroll.nPos = 0;
    SetScrollInfo(ScrollBar, SB_CTL, &scroll, FALSE);
    // Over the picture, which leaves it out of its own painting.
    LabelWindow = child(0, LabelClass, Label.c_str(), 0, LabelRect, Label1, this);
    SetWindowPos(LabelWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateScene();
}

TPreviewWindow::TImpl::~TImpl()
{
    if (Window) {
        SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
    if (SceneDc) {
        SelectObject(SceneDc, SceneOld);
        DeleteDC(SceneDc);
    }
    if (Scene)
        DeleteObject(Scene);
    if (Font)
        DeleteObject(Font);
    if (LabelFont)
        DeleteObject(LabelFont);
}

LRESULT CALLBACK TPreviewWindow::TImpl::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TImpl>(window, message, lParam);
    if (!self || !self->Window || self->Window != window)
        return DefWindowProcW(window, message, wParam, lParam);
    // Nothing may leave through the system's call.
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
    }
    return 0;
}

LRESULT TPreviewWindow::TImpl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case SpeedButton1: MoveTo(Stepped(Position, DayBack)); return 0;
            case SpeedButton2: MoveTo(Stepped(Position, HourBack)); return 0;
            case SpeedButton3: MoveTo(Stepped(Position, HourForward)); return 0;
            case SpeedButton4: MoveTo(Stepped(Position, DayForward)); return 0;
            default: break;
            }
        }
        break;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == ScrollBar) {
            OnScroll(wParam);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // The scroll bar is the one control that takes the keyboard.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(ScrollBar);
        return 0;
    case WM_PAINT: {
        // Bevel1: a sunk line along the top of the bottom bar.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window, &paint);
        RECT line{0, BevelTop, ClientWidth, BevelTop + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        OffsetRect(&line, 0, 1);
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        EndPaint(Window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // Hidden, not destroyed: the position stays for the next showing.
        Close();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

LRESULT CALLBACK TPreviewWindow::TImpl::ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TImpl>(window, message, lParam);
    if (self && message == WM_ERASEBKGND)
        return 1;
    if (self && message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        BitBlt(dc, 0, 0, Width(ImageRect), Height(ImageRect), self->SceneDc, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TPreviewWindow::TImpl::LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TImpl>(window, message, lParam);
    switch (message) {
    case WM_NCHITTEST:
        // Clicks go through to the picture, as through a drawn label.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (self && self->LabelWindow == window) {
            self->PaintLabel();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TPreviewWindow::TImpl::PaintLabel()
{
    // The text on what lies under the label (Shape1's white and the
    // picture), drawn off the screen first so that it never flickers.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(LabelWindow, &paint);
    const int w = Width(LabelRect), h = Height(LabelRect);
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (buffer && bitmap) {
        const HGDIOBJ oldBitmap = SelectObject(buffer, bitmap);
        BitBlt(buffer, 0, 0, w, h, SceneDc, LabelRect.left - ImageRect.left, LabelRect.top - ImageRect.top,
               SRCCOPY);
        const HGDIOBJ oldFont = SelectObject(buffer, LabelFont);
        SetBkMode(buffer, TRANSPARENT);
        SetTextColor(buffer, GetSysColor(COLOR_WINDOWTEXT));
        RECT r{0, 0, w, h};
        DrawTextW(buffer, Label.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        BitBlt(dc, 0, 0, w, h, buffer, 0, 0, SRCCOPY);
        SelectObject(buffer, oldFont);
        SelectObject(buffer, oldBitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (buffer)
        DeleteDC(buffer);
    EndPaint(LabelWindow, &paint);
}

void TPreviewWindow::TImpl::UpdateScene()
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Picture.Width();
    info.bmiHeader.biHeight = -Picture.Height();  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(SceneDc, HALFTONE);
    SetBrushOrgEx(SceneDc, 0, 0, nullptr);
    StretchDIBits(SceneDc, 0, 0, Width(ImageRect), Height(ImageRect), 0, 0, Picture.Width(), Picture.Height(),
                  Picture.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Shape1: a white rounded box with a yellow rim, the label's ground.
    HPEN pen = CreatePen(PS_INSIDEFRAME, 2, RGB(255, 255, 0));
    const HGDIOBJ oldPen = SelectObject(SceneDc, pen);
    const HGDIOBJ oldBrush = SelectObject(SceneDc, GetStockObject(WHITE_BRUSH));
    RoundRect(SceneDc, ShapeRect.left, ShapeRect.top, ShapeRect.right, ShapeRect.bottom, 16, 16);
    SelectObject(SceneDc, oldBrush);
    SelectObject(SceneDc, oldPen);
    DeleteObject(pen);
    GdiFlush();
    if (Image)
        InvalidateRect(Image, nullptr, FALSE);
    if (LabelWindow)
        InvalidateRect(LabelWindow, nullptr, FALSE);
}

void TPreviewWindow::TImpl::MoveTo(int position, bool barShowsIt)
{
    position = std::clamp(position, 0, PreviewLastPosition);
    if (!barShowsIt) {
        SCROLLINFO scroll{};
        scroll.cbSize = sizeof scroll;
        scroll.fMask = SIF_POS;
        if (GetScrollInfo(ScrollBar, SB_CTL, &scroll) && scroll.nPos != position) {
            scroll.nPos = position;
            SetScrollInfo(ScrollBar, SB_CTL, &scroll, TRUE);
        }
    }
    if (position == Position)
        return;
    Position = position;
    Guarded(&TImpl::ShowMoment);
}

void TPreviewWindow::TImpl::OnScroll(WPARAM wParam)
{
    // Arrows and pages move by one step.
    switch (LOWORD(wParam)) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        MoveTo(Position - 1);
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        MoveTo(Position + 1);
        break;
    case SB_LEFT:
        MoveTo(0);
        break;
    case SB_RIGHT:
        MoveTo(PreviewLastPosition);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message's own position has 16 bits; the year has more steps.
        // While the thumb is dragged the bar draws it where it is; its
        // position is set when the thumb is let go.
        SCROLLINFO scroll{};
        scroll.cbSize = sizeof scroll;
        scroll.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(ScrollBar, SB_CTL, &scroll))
            MoveTo(scroll.nTrackPos, LOWORD(wParam) == SB_THUMBTRACK);
        break;
    }
    default:
        break;
    }
}

void TPreviewWindow::TImpl::ShowMoment()
{
    const int year = Year();
    const TMoment m = MomentAt(Position, year);
    Label = platform::WideFromUtf8(MomentText(m));
    SetWindowTextW(LabelWindow, Label.c_str());
    InvalidateRect(LabelWindow, nullptr, FALSE);
    const std::int32_t i = EntryAt(Schedule, Position, year);
    if (i < 0)
        return;
    if (!Painter)
        Painter = std::make_unique<TGdiTextPainter>();
    // On a canvas of its own: a failed composition leaves the picture as
    // it was.
    TPicture canvas(Picture.Width(), Picture.Height(), TPixelFormat::Bgr24);
    ComposePreview(Schedule.Entries[static_cast<std::size_t>(i)],
                   {static_cast<std::uint16_t>(m.Year), static_cast<std::uint16_t>(m.Month),
                    static_cast<std::uint16_t>(m.Day)},
                   canvas, *Painter, [this](const std::string& path) { return Pictures.Picture(path); });
    Picture = std::move(canvas);
    UpdateScene();
}

void TPreviewWindow::TImpl::Guarded(void (TImpl::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        // The box speaks Japanese; the system's own words go to the error
        // output.
        const std::string text = JapaneseErrorText(e);
        if (text != e.what())
            std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
        MessageBoxW(Window, platform::WideFromUtf8(text).c_str(), BoxCaption, MB_OK | MB_ICONERROR);
    }
}

void TPreviewWindow::TImpl::Close()
{
    // The owner comes back before the window goes, so that the system
    // activates it and not another program's window.
    if (Owner)
        EnableWindow(Owner, TRUE);
    ShowWindow(Window, SW_HIDE);
    Modal = false;
}

TPreviewWindow::TPreviewWindow(HINSTANCE instance, TSchedule& schedule, std::function<int()> year, SIZE screen)
    : Impl_(std::make_unique<TImpl>(instance, schedule, std::move(year)))
{
    Impl_->Create(screen);
}

TPreviewWindow::~TPreviewWindow() = default;

void TPreviewWindow::ShowModal(HWND owner)
{
    TImpl& d = *Impl_;
    if (d.Modal)
        return;
    d.Owner = owner;
    SetWindowLongPtrW(d.Window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // Centred on the screen, every showing.
    RECT outer;
    GetWindowRect(d.Window, &outer);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - Width(outer)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - Height(outer)) / 2;
    SetWindowPos(d.Window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner)
        EnableWindow(owner, FALSE);
    d.Modal = true;
    ShowWindow(d.Window, SW_SHOW);
    SetForegroundWindow(d.Window);
    d.Guarded(&TImpl::ShowMoment);
    MSG message;
    while (d.Modal) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: the message goes on to its own loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (d.Modal)
        d.Close();
    d.Owner = nullptr;
    if (owner) {
        SetActiveWindow(owner);
        SetForegroundWindow(owner);
    }
}

HWND TPreviewWindow::Handle() const
{
    return Impl_->Window;
}

int TPreviewWindow::Position() const
{
    return Impl_->Position;
}

void TPreviewWindow::SetPosition(int position)
{
    Impl_->MoveTo(position);
}

std::wstring TPreviewWindow::MomentLabel() const
{
    return Impl_->Label;
}

const TPicture& TPreviewWindow::Picture() const
{
    return Impl_->Picture;
}

}  // namespace tokinoe::editor
