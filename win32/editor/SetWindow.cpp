/*
 * Runs the editor's main window: it creates the form, hands Windows messages to a TSetController
 * as plain requests, and puts what the controller shows back into the controls. User input goes
 * from the window procedures through OnMessage to OnCommand or OnScroll and into the controller,
 * which calls back through the Show, Choose and Read methods. Fill writes an entry into the
 * controls and ReadEntry collects it again, so the two must cover the same fields. Showing_ is set
 * while Fill runs, so that notices raised by its own writes are not taken for the user's edits.
 * Window_ is set by the first message and cleared by the last, and much here depends on that.
 */
#include "win32/editor/SetWindow.h"

#include "win32/common/WindowOwner.h"

#include "platform/windows/Text.h"
#include "win32/editor/Controls.h"
#include "win32/editor/Dpi.h"
#include "win32/editor/PreviewWindow.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tokinoe::editor {

namespace {

std::wstring W(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

// To be called straight after the failing call: any Windows call in between may replace the error
// code read here.
[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A small picture (24-bit rows padded to four bytes, as a DIB's) as a bitmap
// the controls draw; null for none.
HBITMAP BitmapOf(const std::shared_ptr<const TPicture>& picture)
{
    if (!picture)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture->Width();
    // A negative height makes the rows run from the top down, as the picture keeps them.
    info.bmiHeader.biHeight = -picture->Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw std::bad_alloc();
    // One copy serves for all rows because the picture's stride equals the bitmap's: a row 5
    // pixels wide is 15 bytes and takes 16 in both. A picture with another stride would come out
    // skewed or run past the bitmap's memory.
    std::memcpy(bits, picture->Bits(), static_cast<std::size_t>(picture->Stride()) * picture->Height());
    return bitmap;
}

// The typed boxes' controls, by TTypedBox.
constexpr int TypedBoxIds[TypedCount] = {ids::EditTx, ids::EditSound, ids::EditExe};

}  // namespace

// The controller receives *this before the window exists, so it must not show anything until Load
// at the end of the body. By then the controls, the player and the preview it may call on have
// been made. A failure on the way leaves as an exception.
TSetWindow::TSetWindow(HINSTANCE instance, TSchedule& schedule, std::unique_ptr<TWinEditorDialogs> dialogs)
    : Instance_(instance), Dialogs_(std::move(dialogs)), Controller_(schedule, *this)
{
    // Without dialogs from the caller the real ones are used; a caller may pass its own to answer
    // the questions without a screen box.
    if (!Dialogs_)
        Dialogs_ = std::make_unique<TWinEditorDialogs>();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES |
                                                       ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Controller_.SetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // Transparent parts of the small pictures lie on the buttons' face.
    Controller_.Pictures().SetFace(GetSysColor(COLOR_BTNFACE));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = ClassName;
    // A class left registered by an earlier window of the same process is good enough, so that one
    // error is let pass.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");
    // A page takes over the background and cursor of the main class, and differs in its procedure,
    // name and lack of an icon.
    WNDCLASSEXW pageClass = windowClass;
    pageClass.lpfnWndProc = &PageProc;
    pageClass.hIcon = nullptr;
    pageClass.lpszClassName = L"TokinoeSetPage";
    if (!RegisterClassExW(&pageClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");

    // A fixed single border and the close button alone; centred. Not
    // clipping its children: the frames (group boxes) paint no inside of
    // their own, and the window's background shows through them. Made at
    // the layout's size, then brought to the figure of its monitor.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    const SIZE outer = OuterSize({SetWindowWidth, SetWindowHeight}, style, WS_EX_CONTROLPARENT, DesignDpi);
    // The last argument carries this object to WindowProc, which needs it for the messages sent
    // before this call returns.
    Window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ClassName, L"ときのえ　（壁紙登録）", style, CW_USEDEFAULT,
                              CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, instance, this);
    if (!Window_)
        Fail("CreateWindowExW");
    SetDpi(DpiOf(Window_), nullptr);
    BuildWindow();
    // The player is tied to this window, where the MM_MCINOTIFY messages about its sound are
    // handled; it therefore has to be made after the window.
    MediaPlayer1_ = std::make_unique<TMciPlayer>(Window_);
    // The preview draws with the controller's own picture cache, so the controller must outlive
    // it.
    Preview_ = std::make_unique<TPreviewWindow>(instance, schedule, Controller_.Pictures());
    Controller_.Load();
}

// The player and the preview go first, while the window they were made for or shown over still
// stands. Fonts and the brush go last, when no control can still be drawing with them.
TSetWindow::~TSetWindow()
{
    MediaPlayer1_.reset();
    Preview_.reset();
    // Null when the user has closed the window already, since WM_NCDESTROY cleared it. Otherwise
    // the object is detached first, so that the messages of DestroyWindow do not reach a
    // half-destroyed object and WM_DESTROY does not post a quit.
    if (Window_) {
        SetWindowLongPtrW(Window_, GWLP_USERDATA, 0);
        DestroyWindow(Window_);
    }
    if (PopupMenu1_)
        DestroyMenu(PopupMenu1_);
    for (HFONT f : {Font_, GothicFont_, LinkFont_, CaptionFont_})
        if (f)
            DeleteObject(f);
    if (CaptionBackground_)
        DeleteObject(CaptionBackground_);
}

// Null for an id that has no control, so a comparison with a message's window must not be made
// with a null window on the other side.
HWND TSetWindow::Control(int id) const
{
    const auto found = Controls_.find(id);
    return found == Controls_.end() ? nullptr : found->second;
}

LRESULT CALLBACK TSetWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TSetWindow>(window, message, lParam);
    // Once the window is known, a message for a different handle is left to the system.
    if (!self || (self->Window_ && self->Window_ != window))
        return DefWindowProcW(window, message, wParam, lParam);
    // CreateWindowExW sends messages before it returns the handle; taking it here lets OnMessage
    // use Window_ during creation.
    if (!self->Window_)
        self->Window_ = window;
    if (message == WM_NCDESTROY) {
        // Gone: nothing of ours refers to it any more.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->Window_ = nullptr;
        // The system still gets the message, as it frees the window's own data on it.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Nothing may leave through the system's call.
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
    }
    // A message whose handling threw counts as handled, and the window goes on.
    return 0;
}

// A page hands what its controls tell to the main window.
LRESULT CALLBACK TSetWindow::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TSetWindow>(window, message, lParam);
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CONTEXTMENU:
        // The answer must travel back too: for the colour messages it is the brush the control
        // paints its ground with.
        if (self && self->Window_)
            return SendMessageW(self->Window_, message, wParam, lParam);
        break;
    case WM_SETCURSOR:
        // When the main window sets no cursor of its own, the message falls through to the system,
        // which sets the class's arrow.
        if (self && self->Window_ && SendMessageW(self->Window_, message, wParam, lParam))
            return TRUE;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TSetWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // This notice comes after the tab has changed, so the tab control's current index is
        // already the new page.
        if (header->idFrom == static_cast<UINT_PTR>(ids::PageControl1) && header->code == TCN_SELCHANGE)
            ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_DRAWITEM:
        DrawOwnerDrawn(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), Dpi_);
        return TRUE;
    case WM_GETMINMAXINFO: {
        // Its fixed size even where that is more than the screen's.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const LRESULT result = DefWindowProcW(Window_, message, wParam, lParam);
        const SIZE wanted = OuterSize({Scaled(SetWindowWidth, Dpi_), Scaled(SetWindowHeight, Dpi_)},
                                      static_cast<DWORD>(GetWindowLongPtrW(Window_, GWL_STYLE)),
                                      static_cast<DWORD>(GetWindowLongPtrW(Window_, GWL_EXSTYLE)), Dpi_);
        // The limit is raised and not lowered: with 780 given and 900 wanted it becomes 900, while
        // a given 1100 stays.
        limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, wanted.cx);
        limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, wanted.cy);
        return result;
    }
    case WM_DPICHANGED:
        // The figure the system gives, not the one it answers when asked:
        // the window may be on its way between monitors.
        SetDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lParam)
            OnScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
        if (reinterpret_cast<HWND>(lParam) == Control(ids::EditTx)) {
            // The caption in its own colour; white stays readable on black.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, CaptionColor_);
            const COLORREF back = CaptionColor_ == RGB(255, 255, 255) ? RGB(0, 0, 0) : RGB(255, 255, 255);
            SetBkColor(dc, back);
            // The control uses the returned brush after this call ends, so it cannot be deleted
            // here. It is kept in the member until the next request replaces it or the destructor
            // frees it.
            if (CaptionBackground_)
                DeleteObject(CaptionBackground_);
            CaptionBackground_ = CreateSolidBrush(back);
            return reinterpret_cast<LRESULT>(CaptionBackground_);
        }
        break;
    // An edit box that is read-only or disabled asks for its colours with this message and not
    // with WM_CTLCOLOREDIT. The brush returned below belongs to the system and must not be
    // deleted, so it is not kept.
    case WM_CTLCOLORSTATIC: {
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (control == Control(ids::MemoH) || control == Control(ids::EditSound) ||
            control == Control(ids::EditExe)) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_SETCURSOR: {
        // Flat buttons and links show the hand.
        const TOwnerDrawn* d = Drawn(reinterpret_cast<HWND>(wParam));
        if (d && (d->Kind == TDrawnKind::FlatButton || d->Kind == TDrawnKind::Link)) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == Control(ids::SpeedButtonSound)) {
            // The coordinates are signed: on a monitor left of or above the primary one they are
            // negative, and LOWORD would turn -200 into 65336.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Both are -1 when the menu is asked for from the keyboard; it then opens at the
            // button's lower left corner.
            if (at.x == -1 && at.y == -1) {
                RECT r{};
                GetWindowRect(Control(ids::SpeedButtonSound), &r);
                at = {r.left, r.bottom};
            }
            // The pick comes back as a WM_COMMAND without a control, which OnCommand takes as the
            // menu's.
            TrackPopupMenu(PopupMenu1_, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, Window_, nullptr);
            return 0;
        }
        break;
    case WM_LINKFAILED:
        Controller_.LinkFailed(static_cast<unsigned>(wParam));
        return 0;
    case MM_MCINOTIFY: {
        std::optional<TMciError> failure;
        // The controller hears of the sound when the player reports it as over, and of no other
        // notice. An empty `over` means it ended without an error; the test for null covers
        // messages that come before the player is made or after it is gone.
        if (MediaPlayer1_ && MediaPlayer1_->OnNotify(wParam, lParam, failure) == TMciPlayer::TNotice::Over) {
            std::optional<TSoundFailure> over;
            if (failure)
                over = TSoundFailure{failure->what(), failure->Detail};
            Controller_.SoundOver(over);
        }
        return 0;
    }
    case WM_CLOSE:
        Close();
        return 0;
    case WM_DESTROY:
        // Ends the program's message loop. It is reached when Close destroys the window, and not
        // from the destructor, which detaches the object first.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window_, message, wParam, lParam);
}

// Sorts a notice by who sent it and then by its code. The order of the tests matters: menu picks
// first, then the Showing_ guard, then the statics by id, and the codes shared by the remaining
// controls at the end.
void TSetWindow::OnCommand(int id, int code, HWND control)
{
    TSetController& c = Controller_;
    if (!control) {
        // The sound button's menu.
        if (id == ids::N1)
            c.PlaySound();
        else if (id == ids::N2)
            c.StopSound();
        return;
    }
    // Writing to an edit box raises EN_CHANGE just as typing does. Without this guard StoreShown
    // would read the controls while Fill has filled half of them, and mix two entries.
    if (Showing_)
        return;
    const auto inGroup = [id](int first, int count) { return id >= first && id < first + count; };
    // The notice codes of statics, buttons and lists share their numbers
    // (STN_CLICKED is BN_CLICKED, STN_DBLCLK is CBN_SELCHANGE): the control
    // is told by its id first.
    if (inGroup(ids::Image0, TStrip::PanelCount)) {
        // A double click arrives as a click and then a double click, so the panel is selected by
        // the time ChoosePicture, which takes no panel number, is called.
        if (code == STN_CLICKED)
            c.SelectPanel(id - ids::Image0);
        else if (code == STN_DBLCLK)
            c.ChoosePicture();
        // Returns for other codes as well, so that a static's notice cannot be read as a button's
        // or a list's further down.
        return;
    }
    if (id == ids::LabelH || id == ids::LabelM) {
        if (code == STN_CLICKED)
            id == ids::LabelH ? c.OpenHelp() : c.WriteMail();
        return;
    }
    if (code == BN_CLICKED) {
        // The boxes of a group have consecutive ids from GroupFirstBox, so an id is matched by
        // range; the group's toggle button has an id of its own.
        for (int g = 0; g < GroupCount; ++g) {
            if (inGroup(ids::GroupFirstBox[g], GroupSize(g)))
                return c.StoreShown();
            if (id == ids::GroupToggle[g])
                return c.ToggleGroup(g);
        }
        if (inGroup(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size())))
            return c.ChooseLayout(id - ids::RadioGroupSwItem0);
        if (inGroup(ids::RadioGroupOpItem0, 2))
            return c.SetRunMode(id - ids::RadioGroupOpItem0);
        if (inGroup(ids::RadioGroupCpuItem0, 2))
            return c.SetCpuCheck(id - ids::RadioGroupCpuItem0);
        // The two overlays have the same set of controls, and OverlayId gives the id of the one
        // belonging to overlay k, 0 or 1.
        for (int k = 0; k < 2; ++k) {
            if (id == ids::OverlayId(ids::SpeedButtonEx1, k))
                return c.ChooseOverlay(k);
            if (id == ids::OverlayId(ids::SpeedButtonEx1D, k))
                return c.RemoveOverlay(k);
            if (id == ids::OverlayId(ids::CheckBoxEx1, k))
                return c.StoreShown();
        }
        switch (id) {
        case ids::SpeedButtonBack: return c.MoveBack();
        case ids::SpeedButtonNext: return c.MoveNext();
        case ids::SpeedButtonClear: return c.ResetSelected();
        case ids::SpeedButtonN: return c.ChoosePicture();
        case ids::SpeedButtonAllClear: return c.ResetAll();
        case ids::SpeedButtonTest: return c.OpenPreview();
        // Posted, not sent: closing destroys the window and this button with it, which has to wait
        // until the button's own click handling has returned.
        case ids::BitBtnReturn: PostMessageW(Window_, WM_CLOSE, 0, 0); return;
        case ids::SpeedButtonBc: return c.ChooseBackColor();
        case ids::SpeedButtonTxC: return c.ChooseOutlineColor();
        case ids::SpeedButtonTx: return c.ChooseCaptionFont();
        case ids::SpeedButtonSound: return c.ChooseSound();
        case ids::SpeedButtonExe: return c.ChooseProgram();
        case ids::CheckBoxN:
        case ids::CheckBoxCalendar:
        case ids::CheckBoxTx:
        case ids::CheckBoxAdult:
        case ids::CheckBoxReload: return c.StoreShown();
        default: return;
        }
    }
    if (code == EN_CHANGE && (id == ids::EditTx || id == ids::EditSound || id == ids::EditExe))
        return c.StoreShown();
    // A list sends this for the user's choice and not for CB_SETCURSEL, so ShowPositionItem can
    // set a list without coming back here.
    if (code == CBN_SELCHANGE) {
        for (int k = 0; k < 2; ++k)
            if (id == ids::OverlayId(ids::ComboBoxEx1, k))
                return c.PlaceOverlay(k, ListIndex(id));
        if (id == ids::ComboBoxTx || id == ids::ComboBoxCalendar || id == ids::ComboBoxCalendarS ||
            id == ids::ComboBoxCalendarC)
            c.StoreShown();
    }
}

// Serves the strip's scroll bar and the spin controls, told apart by the handle. The bar does not
// move by itself: the new place is worked out, clamped, set on the bar and then given to the
// controller. A spin control has already changed its number, so the entry is just stored.
void TSetWindow::OnScroll(HWND control, int request, int thumb)
{
    if (control == Control(ids::ScrollBar1)) {
        const int now = GetScrollPos(control, SB_CTL);
        int position = now;
        switch (request) {
        case SB_LINELEFT:
        case SB_PAGELEFT: --position; break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT: ++position; break;
        case SB_LEFT: position = 0; break;
        case SB_RIGHT: position = TStrip::LastScroll; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: position = thumb; break;  // the strip's 95 places fit 16 bits
        default: return;
        }
        // An arrow pressed at the left end gives -1, which becomes 0 and equals `now`, so the
        // controller is not troubled.
        position = std::clamp(position, 0, TStrip::LastScroll);
        if (position == now)
            return;
        SetScrollPos(control, SB_CTL, position, TRUE);
        Controller_.Scroll(position);
        return;
    }
    // A spin control moved: the entry takes its number.
    if (!Showing_ && request == SB_THUMBPOSITION)
        Controller_.StoreShown();
}

void TSetWindow::ShowPage(int index)
{
    for (int i = 0; i < 4; ++i)
        ShowWindow(Pages_[static_cast<std::size_t>(i)], i == index ? SW_SHOW : SW_HIDE);
    // Keeps the tab in step when the page is changed from code. Setting it this way raises no
    // TCN_SELCHANGE, so ShowPage is not entered again.
    SendMessageW(Control(ids::PageControl1), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The controller may refuse, and then the window stays open.
void TSetWindow::Close()
{
    if (!Controller_.Close())
        return;
    // Set before the call below, since DestroyWindow delivers WM_DESTROY and WM_NCDESTROY before
    // it returns, and the latter clears Window_.
    Closed_ = true;
    DestroyWindow(Window_);
}

// What the controller shows.

void TSetWindow::ShowStrip(const TStripView& strip)
{
    // Each panel is compared with what it already shows and touched where it differs, so scrolling
    // or selecting does not redraw the whole strip.
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const TPanelView& p = strip[static_cast<std::size_t>(n)];
        const HWND panel = Control(ids::Panel0 + n);
        const HWND image = Control(ids::Image0 + n);
        const std::wstring number = std::to_wstring(p.Number);
        if (Drawn(panel)->Caption != number) {
            SetDrawnCaption(panel, number);
            SetDrawnCaption(image, number);
        }
        const COLORREF fill = p.Selected ? RGB(255, 0, 0) : GetSysColor(COLOR_BTNFACE);
        if (Drawn(panel)->Color != fill)
            SetDrawnColor(panel, fill);
        // Pictures are compared by address, not by content. Keeping the shared pointer here holds
        // the old picture alive, so a new one cannot appear at the same address and be taken for
        // it.
        auto& shown = Thumbnails_[static_cast<std::size_t>(n)];
        // The second test compares presence alone: a picture remembered here but with no bitmap on
        // the control, or the reverse, is also set anew.
        if (shown != p.Thumbnail.Picture || !Drawn(image)->Picture != !shown) {
            shown = p.Thumbnail.Picture;
            SetDrawnPicture(image, BitmapOf(shown), {p.Thumbnail.NaturalWidth, p.Thumbnail.NaturalHeight});
        }
    }
}

void TSetWindow::ShowScroll(int position)
{
    // Setting the position from code sends no WM_HSCROLL, so this does not come back as a scroll
    // by the user.
    SetScrollPos(Control(ids::ScrollBar1), SB_CTL, position, TRUE);
}

// For an entry newly brought up: the overlays' position lists go back to their first item.
// UpdateEntry leaves them as they are.
void TSetWindow::ShowEntry(const TEntryView& view)
{
    Fill(view);
    for (int k = 0; k < 2; ++k)
        SetListIndex(ids::OverlayId(ids::ComboBoxEx1, k), 0);
}

void TSetWindow::UpdateEntry(const TEntryView& view)
{
    Fill(view);
}

void TSetWindow::Fill(const TEntryView& v)
{
    Showing_ = true;
    // Clears the flag on every way out, an exception included; if it stayed set, later edits would
    // be ignored. It sets false and not the earlier value, so Fill must not be nested.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Showing_};
    SetTextOf(ids::LabelN, v.ImagePath);
    SetChecked(ids::CheckBoxN, v.ByFolder);
    // Bit i of a group's mask is its box i: a mask of 5 (binary 101) ticks boxes 0 and 2 and
    // clears the rest.
    for (int g = 0; g < GroupCount; ++g)
        for (int i = 0; i < GroupSize(g); ++i)
            SetChecked(ids::GroupFirstBox[g] + i, (v.Masks[static_cast<std::size_t>(g)] >> i) & 1U);
    SetRadioIndex(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size()), v.Layout);
    SetColorOf(ids::ShapeBc, v.BackColor);
    for (int k = 0; k < 2; ++k) {
        const TOverlayView& o = v.Overlays[static_cast<std::size_t>(k)];
        SetTextOf(ids::OverlayId(ids::LabelEx1, k), o.Path);
        SetSpinPosition(ids::OverlayId(ids::UpDownEx1x, k), o.X);
        SetSpinPosition(ids::OverlayId(ids::UpDownEx1y, k), o.Y);
        SetChecked(ids::OverlayId(ids::CheckBoxEx1, k), o.Transparent);
    }
    SetTextOf(ids::EditTx, v.CaptionText);
    SetCaptionFont(v.FontName, v.FontStyle, v.FontColor);
    // The size is not visible in the caption box, so the button's text has to change along with
    // the member that ReadEntry returns.
    if (CaptionPoints_ != v.FontSize) {
        CaptionPoints_ = v.FontSize;
        SetDrawnCaption(Control(ids::SpeedButtonTx), W(FontButtonText(v.FontSize)));
    }
    SetListIndex(ids::ComboBoxTx, v.CaptionPos);
    SetChecked(ids::CheckBoxTx, v.Outline);
    SetColorOf(ids::ShapeTx, v.OutlineColor);
    SetChecked(ids::CheckBoxCalendar, v.CalendarOn);
    SetListIndex(ids::ComboBoxCalendar, v.CalendarPos);
    SetListIndex(ids::ComboBoxCalendarS, v.CalendarSize);
    SetListIndex(ids::ComboBoxCalendarC, v.CalendarColors);
    SetChecked(ids::CheckBoxAdult, v.EraseOnExit);
    SetChecked(ids::CheckBoxReload, v.ReloadCurrent);
    SetTextOf(ids::EditSound, v.SoundPath);
    SetTextOf(ids::EditExe, v.ProgramPath);
}

// The reverse of Fill, for the controller to store. A field added to one must be added to the
// other, or storing would reset it to its default.
TEntryView TSetWindow::ReadEntry()
{
    TEntryView v;
    v.ImagePath = TextOf(Control(ids::LabelN));
    v.ByFolder = Checked(ids::CheckBoxN);
    for (int g = 0; g < GroupCount; ++g) {
        std::uint32_t mask = 0;
        for (int i = 0; i < GroupSize(g); ++i)
            if (Checked(ids::GroupFirstBox[g] + i))
                mask |= 1U << i;
        v.Masks[static_cast<std::size_t>(g)] = mask;
    }
    // -1 when no item is chosen; the lists below likewise give -1 without a selection.
    v.Layout = RadioIndex(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size()));
    v.BackColor = Drawn(Control(ids::ShapeBc))->Color;
    for (int k = 0; k < 2; ++k)
        v.Overlays[static_cast<std::size_t>(k)] = {TextOf(Control(ids::OverlayId(ids::LabelEx1, k))),
                                                   SpinPosition(ids::OverlayId(ids::UpDownEx1x, k)),
                                                   SpinPosition(ids::OverlayId(ids::UpDownEx1y, k)),
                                                   Checked(ids::OverlayId(ids::CheckBoxEx1, k))};
    v.CaptionText = TextOf(Control(ids::EditTx));
    // The font comes from the members because the box itself cannot tell it: its own font has a
    // fixed size.
    v.FontName = CaptionFace_;
    v.FontSize = CaptionPoints_;
    v.FontStyle = CaptionStyle_;
    v.FontColor = CaptionColor_;
    v.CaptionPos = ListIndex(ids::ComboBoxTx);
    v.Outline = Checked(ids::CheckBoxTx);
    v.OutlineColor = Drawn(Control(ids::ShapeTx))->Color;
    v.CalendarOn = Checked(ids::CheckBoxCalendar);
    v.CalendarPos = ListIndex(ids::ComboBoxCalendar);
    v.CalendarSize = ListIndex(ids::ComboBoxCalendarS);
    v.CalendarColors = ListIndex(ids::ComboBoxCalendarC);
    v.EraseOnExit = Checked(ids::CheckBoxAdult);
    v.ReloadCurrent = Checked(ids::CheckBoxReload);
    v.SoundPath = TextOf(Control(ids::EditSound));
    v.ProgramPath = TextOf(Control(ids::EditExe));
    return v;
}

// Takes effect in three places: the members ReadEntry returns, the box's font, and the colour
// WM_CTLCOLOREDIT uses at the next painting.
void TSetWindow::SetCaptionFont(const std::string& face, std::uint8_t style, std::uint32_t color)
{
    // The box always shows the caption at 12 points (16 pixels); the chosen
    // size lives in CaptionPoints_ and on the font button.
    if (CaptionFont_ && face == CaptionFace_ && style == CaptionStyle_ && color == CaptionColor_)
        return;
    CaptionFace_ = face;
    CaptionStyle_ = style;
    CaptionColor_ = color;
    // The four low bits of the style are passed one by one: a style of 5 sets the first and the
    // third flag.
    const HFONT font = MakeFont(W(face).c_str(), Scaled(16, Dpi_), style & 1, style & 2, style & 4, style & 8);
    SendMessageW(Control(ids::EditTx), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The old font is deleted after the box has been given the new one, as a control must not be
    // left holding a deleted font.
    if (CaptionFont_)
        DeleteObject(CaptionFont_);
    CaptionFont_ = font;
    InvalidateRect(Control(ids::EditTx), nullptr, TRUE);
}

void TSetWindow::ShowOverlayPicture(int overlay, const TSmallPicture& picture)
{
    // An overlay number outside the array throws here, before a control is touched. The comparison
    // works as in ShowStrip.
    auto& shown = OverlayPictures_.at(static_cast<std::size_t>(overlay));
    const HWND image = Control(ids::OverlayId(ids::ImageEx1, overlay));
    if (shown == picture.Picture && !Drawn(image)->Picture == !shown)
        return;
    shown = picture.Picture;
    SetDrawnPicture(image, BitmapOf(shown), {picture.NaturalWidth, picture.NaturalHeight});
}

void TSetWindow::ShowPositionItem(int overlay, int item)
{
    SetListIndex(ids::OverlayId(ids::ComboBoxEx1, overlay), item);
}

// An empty reason takes the box's tooltip away; any other reason changes the one that is there or
// adds one. Repeated refusals thus leave a single tooltip per box.
void TSetWindow::ShowTypedRefusal(TTypedBox box, const std::string& reason)
{
    const HWND edit = Control(TypedBoxIds[box]);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // A tool is found by its owner window and id together, so both must match what AddTooltip
    // registers for this box.
    tool.hwnd = GetParent(edit);
    tool.uId = reinterpret_cast<UINT_PTR>(edit);
    const bool has = SendMessageW(Tooltips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    if (reason.empty()) {
        if (has)
            SendMessageW(Tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    // The structure wants a writable pointer, hence a named string that lives until the message
    // has been handled.
    std::wstring text = W(reason);
    tool.lpszText = text.data();
    if (has)
        SendMessageW(Tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    else
        AddTooltip(Tooltips_, edit, text);
}

void TSetWindow::ShowRunOptions(int runMode, int cpuCheck)
{
    SetRadioIndex(ids::RadioGroupOpItem0, 2, runMode);
    SetRadioIndex(ids::RadioGroupCpuItem0, 2, cpuCheck);
}

void TSetWindow::ShowGuide(const std::string& readMe, const std::string& version)
{
    // The box breaks lines at "\r\n" only.
    std::string crlf;
    // A guess at one line break in 16 bytes, so 1600 bytes reserve 1700; a text with more breaks
    // still fits, as the string grows.
    crlf.reserve(readMe.size() + readMe.size() / 16);
    // "a\nb" becomes "a\r\nb". The text is expected with bare '\n' breaks, since a '\r' already
    // there is kept and would be doubled. Going byte by byte is right for UTF-8, whose multi-byte
    // characters do not contain '\n'.
    for (const char c : readMe) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    SetText(Control(ids::MemoH), crlf);
    SetText(Control(ids::LabelV1), version);
}

// What the controller asks.

std::optional<std::string> TSetWindow::ChooseFile(TFileKind kind, const std::string& current)
{
    return Dialogs_->ChooseFile(Window_, kind, current);
}

std::optional<std::uint32_t> TSetWindow::ChooseColor()
{
    const auto chosen = Dialogs_->PickColor(Window_);
    return chosen ? std::optional<std::uint32_t>(*chosen) : std::nullopt;
}

// The dialog works in UTF-16 and the controller in UTF-8, so the face name is converted both ways.
// An empty result passes on that nothing was chosen.
std::optional<TFontChoice> TSetWindow::ChooseFont(const TFontChoice& current)
{
    const auto chosen = Dialogs_->PickFont(Window_, {W(current.Family), current.Points, current.Style, current.Color});
    if (!chosen)
        return std::nullopt;
    return TFontChoice{platform::Utf8FromWide(chosen->Face), chosen->Points, chosen->Style, chosen->Color};
}

bool TSetWindow::ConfirmAllClear()
{
    return Dialogs_->ConfirmAllClear(Window_);
}

// Turns the player's error into a value the controller can show; empty means the sound was
// started. Other exceptions go on to the caller. The end of the sound is told later, through
// SoundOver.
std::optional<TSoundFailure> TSetWindow::PlaySound(const std::string& path)
{
    try {
        MediaPlayer1_->OpenAndPlay(path);
    } catch (const TMciError& e) {
        return TSoundFailure{e.what(), e.Detail};
    }
    return std::nullopt;
}

void TSetWindow::StopSound()
{
    MediaPlayer1_->Close();
}

platform::TResult TSetWindow::Open(const std::string& fileOrLink, bool isLink)
{
    return Dialogs_->Open(Window_, fileOrLink, isLink);
}

void TSetWindow::RunPreview()
{
    // Runs its own message loop and returns when the preview is closed; this window is disabled
    // meanwhile but still receives messages.
    Preview_->ShowModal(Window_);
}

TUnreadAnswer TSetWindow::SaveOverUnreadFile(const std::string& file)
{
    return Dialogs_->SaveOverUnreadFile(Window_, file);
}

TConflictChoice TSetWindow::ChooseOnConflict(const std::string& file, const std::vector<TFieldConflict>& conflicts)
{
    return Dialogs_->ChooseOnConflict(Window_, file, conflicts);
}

TSaveFailedAnswer TSetWindow::SaveFailed(const std::string& reason)
{
    return Dialogs_->SaveFailed(Window_, reason);
}

void TSetWindow::Tell(const std::string& message)
{
    std::fprintf(stderr, "TokinoeEditer: %s\n", message.c_str());
    // Flushed before the box opens, so the line is out while the box waits for an answer.
    std::fflush(stderr);
    Dialogs_->ShowError(Window_, message);
}

// The controls' values.

bool TSetWindow::Checked(int id) const
{
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Writes where the state differs, which spares a repaint. Setting a check by message raises no
// BN_CLICKED.
void TSetWindow::SetChecked(int id, bool checked)
{
    if (Checked(id) != checked)
        SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int TSetWindow::RadioIndex(int firstItem, int count) const
{
    for (int i = 0; i < count; ++i)
        if (Checked(firstItem + i))
            return i;
    return -1;
}

// An index outside 0 to count - 1, such as -1, clears every item, and RadioIndex then gives -1
// again.
void TSetWindow::SetRadioIndex(int firstItem, int count, int index)
{
    for (int i = 0; i < count; ++i)
        SetChecked(firstItem + i, i == index);
}

int TSetWindow::ListIndex(int id) const
{
    return static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0));
}

// Such an entry reads back as -1 through ListIndex, not as the index that was stored.
void TSetWindow::SetListIndex(int id, int index)
{
    // A stored index the list does not have shows as no selection.
    if (ListIndex(id) != index)
        SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TSetWindow::SpinPosition(int id) const
{
    return static_cast<int>(SendMessageW(Control(id), UDM_GETPOS32, 0, 0));
}

// The control brings a number outside its range to the nearest end, so SpinPosition may afterwards
// give another number than was set.
void TSetWindow::SetSpinPosition(int id, int position)
{
    if (SpinPosition(id) != position)
        SendMessageW(Control(id), UDM_SETPOS32, 0, position);
}

// Replacing an edit box's text sends the caret back to the start. Skipping equal text leaves it in
// place when the entry is shown again while the user is typing.
void TSetWindow::SetTextOf(int id, const std::string& utf8)
{
    if (TextOf(Control(id)) != utf8)
        SetText(Control(id), utf8);
}

// For the drawn colour fields, whose colour ReadEntry takes back from the same place; the id must
// be that of a drawn control.
void TSetWindow::SetColorOf(int id, std::uint32_t color)
{
    if (Drawn(Control(id))->Color != color)
        SetDrawnColor(Control(id), color);
}

}  // namespace tokinoe::editor
