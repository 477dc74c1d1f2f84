#include "win32/editor/PreviewWindow.h"

#include "win32/common/WindowOwner.h"
#include "win32/editor/ViewNames.h"

#include "editor/Preview.h"
#include "editor/SetController.h"
#include "editor/SetLayout.h"
#include "editor/YearPreview.h"
#include "platform/windows/Text.h"
#include "win32/common/GdiTextPainter.h"
#include "win32/editor/Dpi.h"
#include "win32/editor/Glyphs.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace tokinoe::editor {

namespace {

constexpr const wchar_t* Caption = L"ときのえ　（動作確認）";
constexpr const wchar_t* ErrorCaption = L"ときのえ";
constexpr const wchar_t* DesignLabel = L"10月10日 金曜 10:15";
constexpr const wchar_t* ButtonClass = L"TokinoePreviewButton";
constexpr const wchar_t* ImageClass = L"TokinoePreviewImage";
constexpr const wchar_t* LabelClass = L"TokinoePreviewLabel";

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

// A control's rectangle in the form at `dpi`, from the layout table.
RECT RectOf(int id, int dpi)
{
    return ScaledRect(ControlDef(id).Place, dpi);
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// A flat button of the preview's bar: raised while the pointer is over it,
// sunk while pressed, never taking the focus; a click is a WM_COMMAND
// BN_CLICKED to the parent, made by the mouse or by BM_CLICK.
struct TSpeedButton {
    TWinGlyph Glyph;
    const int* Dpi;  // the form's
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
        DrawGlyph(dc, self->Glyph, r, enabled, *self->Dpi);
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
    TImpl(HINSTANCE instance, TSchedule& schedule, TPictureCache& pictures, std::function<int()> year, SIZE screen)
        : Instance(instance), Screen(ScreenOr(screen)),
          YearOf(year ? std::move(year) : std::function<int()>([] { return LocalToday().Year; })),
          Year(schedule, pictures, Painter, Screen.cx, Screen.cy, YearOf)
    {
    }
    // Makes the window and its controls; what was made before a failure
    // goes with the destructor.
    void Create();
    ~TImpl();

    static SIZE ScreenOr(SIZE screen)
    {
        if (screen.cx <= 0 || screen.cy <= 0)
            screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return screen;
    }
    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Child(const TControlDef& def, const wchar_t* windowClass, DWORD style, void* param);

    // A change of position as the scroll bar or a step makes it: nothing
    // when it stays put, else the moment is shown. The bar is set to it
    // unless it shows it already (a thumb being dragged).
    void MoveTo(int position, bool barShowsIt = false);
    void OnScroll(WPARAM wParam);
    // The moment at `position`: its label and, when an entry is due, its
    // picture; an error is shown in a box and the window goes on.
    void ShowMoment(int position);
    void Close();
    // The form at `dpi`: its fonts, client area, controls and picture; at
    // `suggested` when the system says where.
    void SetDpi(int dpi, const RECT* suggested);
    // Stretches the picture to Image1's size, with Shape1 over it.
    void UpdateScene();
    void PaintLabel();

    HINSTANCE Instance;
    SIZE Screen;
    std::function<int()> YearOf;
    TGdiTextPainter Painter;
    TYearPreview Year;
    // Shown until the first showing.
    std::wstring Label = DesignLabel;

    HWND Window = nullptr;
    HWND Image = nullptr;
    HWND LabelWindow = nullptr;
    HWND ScrollBar = nullptr;
    int Dpi = DesignDpi;
    HFONT Font = nullptr;
    HFONT LabelFont = nullptr;
    RECT ImageRect{}, LabelRect{}, ShapeRect{}, BevelRect{};
    // What Image1 shows, Shape1 drawn in, kept selected in its own DC.
    HDC SceneDc = nullptr;
    HBITMAP Scene = nullptr;
    HGDIOBJ SceneOld = nullptr;

    HWND Owner = nullptr;
    bool Modal = false;
};

HWND TPreviewWindow::TImpl::Child(const TControlDef& def, const wchar_t* windowClass, DWORD style, void* param)
{
    const RECT r = RectOf(def.Id, Dpi);
    HWND w = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r.left, r.top,
                             Width(r), Height(r), Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.Id)),
                             Instance, param);
    if (!w)
        Fail("CreateWindowExW");
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    return w;
}

void TPreviewWindow::TImpl::Create()
{
    const HINSTANCE instance = Instance;
    Register(instance, ClassName, &FormProc, IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE));
    Register(instance, ButtonClass, &TSpeedButton::Proc, IDC_HAND, nullptr);
    Register(instance, ImageClass, &ImageProc, IDC_ARROW, nullptr);
    Register(instance, LabelClass, &LabelProc, IDC_ARROW, nullptr);

    SceneDc = CreateCompatibleDC(nullptr);
    if (!SceneDc)
        Fail("CreateCompatibleDC");
    // Made at the layout's size, then brought to its monitor's figure.
    const SIZE outer = OuterSize({PreviewWidth, PreviewHeight}, FormStyle, 0, DesignDpi);
    Window = CreateWindowExW(0, ClassName, Caption, FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy,
                             nullptr, nullptr, instance, this);
    if (!Window)
        Fail("CreateWindowExW");
    Dpi = DpiOf(Window);

    // Shape1 and Bevel1 have no window: the picture draws the one, the form
    // the other.
    for (const TControlDef& def : PreviewLayout()) {
        switch (def.Kind) {
        case TControlKind::Image: Image = Child(def, ImageClass, 0, this); break;
        case TControlKind::FlatButton:
            Child(def, ButtonClass, 0, new TSpeedButton{static_cast<TWinGlyph>(def.Glyph), &Dpi});
            break;
        case TControlKind::ScrollBar: {
            ScrollBar = Child(def, L"SCROLLBAR", SBS_HORZ | WS_TABSTOP, nullptr);
            SCROLLINFO scroll{};
            scroll.cbSize = sizeof scroll;
            scroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            scroll.nMax = PreviewLastPosition;
            SetScrollInfo(ScrollBar, SB_CTL, &scroll, FALSE);
            break;
        }
        case TControlKind::Label:
            LabelWindow = Child(def, LabelClass, 0, this);
            SetWindowTextW(LabelWindow, Label.c_str());
            break;
        default: break;
        }
    }
    // Over the picture, which leaves it out of its own painting.
    SetWindowPos(LabelWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetDpi(Dpi, nullptr);
}

void TPreviewWindow::TImpl::SetDpi(int dpi, const RECT* suggested)
{
    Dpi = dpi;
    const HFONT font = CreateFontW(-Scaled(12, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                   L"ＭＳ Ｐゴシック");
    const HFONT labelFont = CreateFontW(-Scaled(16, dpi), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                        L"ＭＳ ゴシック");
    if (!font || !labelFont) {
        if (font)
            DeleteObject(font);
        if (labelFont)
            DeleteObject(labelFont);
        Fail("CreateFontW");
    }
    ImageRect = RectOf(ids::Image1, dpi);
    LabelRect = RectOf(ids::Label1, dpi);
    ShapeRect = RectOf(ids::Shape1, dpi);
    BevelRect = RectOf(ids::Bevel1, dpi);

    // The picture at the device size of Image1.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width(ImageRect);
    info.bmiHeader.biHeight = -Height(ImageRect);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP scene = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!scene) {
        DeleteObject(font);
        DeleteObject(labelFont);
        Fail("CreateDIBSection");
    }
    const HGDIOBJ previous = SelectObject(SceneDc, scene);
    if (!SceneOld)
        SceneOld = previous;
    if (Scene)
        DeleteObject(Scene);
    Scene = scene;

    RECT now;
    GetWindowRect(Window, &now);
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    PlaceWithClient(Window, at, {Scaled(PreviewWidth, dpi), Scaled(PreviewHeight, dpi)}, dpi);
    for (const TControlDef& def : PreviewLayout()) {
        const HWND child = GetDlgItem(Window, def.Id);
        if (!child)
            continue;
        const RECT r = RectOf(def.Id, dpi);
        SetWindowPos(child, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (HFONT old : {Font, LabelFont})
        if (old)
            DeleteObject(old);
    Font = font;
    LabelFont = labelFont;
    UpdateScene();
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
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
            case ids::SpeedButton1: MoveTo(Stepped(Year.Position(), DayBack)); return 0;
            case ids::SpeedButton2: MoveTo(Stepped(Year.Position(), HourBack)); return 0;
            case ids::SpeedButton3: MoveTo(Stepped(Year.Position(), HourForward)); return 0;
            case ids::SpeedButton4: MoveTo(Stepped(Year.Position(), DayForward)); return 0;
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
        RECT line{BevelRect.left, BevelRect.top, BevelRect.right, BevelRect.top + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        OffsetRect(&line, 0, 1);
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        EndPaint(Window, &paint);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        // Its fixed size even where that is more than the screen's.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const LRESULT result = DefWindowProcW(Window, message, wParam, lParam);
        const SIZE wanted =
            OuterSize({Scaled(PreviewWidth, Dpi), Scaled(PreviewHeight, Dpi)}, FormStyle, 0, Dpi);
        limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, wanted.cx);
        limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, wanted.cy);
        return result;
    }
    case WM_DPICHANGED:
        SetDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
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
        BitBlt(dc, 0, 0, Width(self->ImageRect), Height(self->ImageRect), self->SceneDc, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    if (self && message == WM_PRINTCLIENT) {
        BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, Width(self->ImageRect), Height(self->ImageRect), self->SceneDc,
               0, 0, SRCCOPY);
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
    const TPicture& picture = Year.Picture();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.Width();
    info.bmiHeader.biHeight = -picture.Height();  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(SceneDc, HALFTONE);
    SetBrushOrgEx(SceneDc, 0, 0, nullptr);
    StretchDIBits(SceneDc, 0, 0, Width(ImageRect), Height(ImageRect), 0, 0, picture.Width(), picture.Height(),
                  picture.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Shape1: a white rounded box with a yellow rim, the label's ground.
    HPEN pen = CreatePen(PS_INSIDEFRAME, Scaled(2, Dpi), RGB(255, 255, 0));
    const HGDIOBJ oldPen = SelectObject(SceneDc, pen);
    const HGDIOBJ oldBrush = SelectObject(SceneDc, GetStockObject(WHITE_BRUSH));
    const int corner = Scaled(16, Dpi);
    RoundRect(SceneDc, ShapeRect.left, ShapeRect.top, ShapeRect.right, ShapeRect.bottom, corner, corner);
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
    if (position == Year.Position())
        return;
    ShowMoment(position);
}

void TPreviewWindow::TImpl::OnScroll(WPARAM wParam)
{
    // Arrows and pages move by one step.
    const int now = Year.Position();
    switch (LOWORD(wParam)) {
    case SB_LINELEFT:
    case SB_PAGELEFT: MoveTo(now - 1); break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: MoveTo(now + 1); break;
    case SB_LEFT: MoveTo(0); break;
    case SB_RIGHT: MoveTo(PreviewLastPosition); break;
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
    default: break;
    }
}

void TPreviewWindow::TImpl::ShowMoment(int position)
{
    // The label first: it is read while the picture is being composed.
    const auto showLabel = [this](const std::string& text) {
        const std::wstring label = platform::WideFromUtf8(text);
        if (label == Label)
            return;
        Label = label;
        SetWindowTextW(LabelWindow, Label.c_str());
        InvalidateRect(LabelWindow, nullptr, FALSE);
    };
    showLabel(MomentText(MomentAt(std::clamp(position, 0, PreviewLastPosition), YearOf())));
    // A moment drawn is a new picture; one without an entry keeps the old.
    const std::uint8_t* before = Year.Picture().Bits();
    std::optional<std::string> failure;
    try {
        Year.MoveTo(position);
    } catch (const std::exception& e) {
        failure = TSetController::Describe(e);
    }
    showLabel(Year.Label());
    if (Year.Picture().Bits() != before)
        UpdateScene();
    if (failure)
        MessageBoxW(Window, platform::WideFromUtf8(*failure).c_str(), ErrorCaption, MB_OK | MB_ICONERROR);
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

TPreviewWindow::TPreviewWindow(HINSTANCE instance, TSchedule& schedule, TPictureCache& pictures,
                               std::function<int()> year, SIZE screen)
    : Impl_(std::make_unique<TImpl>(instance, schedule, pictures, std::move(year), screen))
{
    Impl_->Create();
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
    // Every showing reads the moment anew.
    d.ShowMoment(d.Year.Position());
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

int TPreviewWindow::Dpi() const
{
    return Impl_->Dpi;
}

int TPreviewWindow::Position() const
{
    return Impl_->Year.Position();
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
    return Impl_->Year.Picture();
}

}  // namespace tokinoe::editor
