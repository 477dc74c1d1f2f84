#include "win32/editor/SetWindow.h"

#include "win32/common/WindowOwner.h"

#include "core/ErrorText.h"
#include "core/Utf8Path.h"
#include "core/Version.h"
#include "editor/EditorTexts.h"
#include "picture/PictureLoader.h"
#include "picture/Resample.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/windows/Text.h"
#include "win32/editor/Controls.h"
#include "win32/editor/PreviewWindow.h"
#include "win32/editor/SetWindowIds.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tokinoe::editor {

namespace {

std::wstring W(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

template <std::size_t N>
std::string TextOfField(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A picture at `side` x `side` (stretched, the aspect not kept), smoothed by
// our resampler; transparent parts on the button face.
TPicture Shrunk(const TPicture& picture, int side)
{
    TPicture opaque;
    const TPicture* source = &picture;
    if (picture.HasAlpha()) {
        opaque = TPicture(picture.Width(), picture.Height(), TPixelFormat::Bgr24);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const std::uint8_t back[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
        for (int y = 0; y < picture.Height(); ++y) {
            const std::uint8_t* in = picture.Row(y);
            std::uint8_t* out = opaque.Row(y);
            for (int x = 0; x < picture.Width(); ++x, in += 4, out += 3)
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>(in[c] + MultiplyByAlpha(back[c], 255u - in[3]));
        }
        source = &opaque;
    }
    TPicture small(side, side, TPixelFormat::Bgr24);
    ResampleRows(source->Bits(), source->Width(), source->Height(), source->Stride(), small.Bits(), side,
                 side, small.Stride());
    return small;
}

// A 24-bit picture as a bitmap the controls draw.
HBITMAP BitmapOf(const TPicture& picture)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.Width();
    info.bmiHeader.biHeight = -picture.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw std::bad_alloc();
    // Both are rows of 24-bit pixels padded to four bytes.
    std::memcpy(bits, picture.Bits(), static_cast<std::size_t>(picture.Stride()) * picture.Height());
    return bitmap;
}

}  // namespace

struct TSetWindow::TSmallPicture {
    platform::TFileStamp Stamp;
    TPicture Picture;  // at the size it is shown
    SIZE Natural{0, 0};  // the size of the picture it was made from
};

const TSetWindow::TSmallPicture& TSetWindow::SmallPicture(const std::string& path, int side)
{
    const platform::TFileStamp stamp = platform::StampOfFile(path);
    auto& cached = SmallPictures_[{path, side}];
    if (cached && cached->Stamp == stamp)
        return *cached;
    // The strip's thumbnails need no natural size: they may be decoded
    // smaller where the decoder can.
    const bool thumbnail = side == ThumbnailSide;
    const TPicture picture = thumbnail ? LoadPictureScaled(path, side, side) : LoadPicture(path);
    auto made = std::make_shared<TSmallPicture>();
    made->Stamp = stamp;
    made->Picture = Shrunk(picture, side);
    made->Natural = {picture.Width(), picture.Height()};
    cached = std::move(made);
    return *cached;
}

// The close's questions, put through the window's dialogs.
class TWinCloseQuestions final : public TCloseQuestions {
public:
    TWinCloseQuestions(TWinEditorDialogs& dialogs, HWND owner) : Dialogs_(dialogs), Owner_(owner) {}
    TUnreadAnswer SaveOverUnreadFile(const std::string& file) override
    {
        return Dialogs_.SaveOverUnreadFile(Owner_, file);
    }
    TConflictChoice ChooseOnConflict(const std::string& file,
                                     const std::vector<TFieldConflict>& conflicts) override
    {
        return Dialogs_.ChooseOnConflict(Owner_, file, conflicts);
    }
    TSaveFailedAnswer SaveFailed(const std::string& reason) override
    {
        return Dialogs_.SaveFailed(Owner_, reason);
    }
    void Tell(const std::string& message) override { Dialogs_.ShowError(Owner_, message); }

private:
    TWinEditorDialogs& Dialogs_;
    HWND Owner_;
};

TSetWindow::TSetWindow(HINSTANCE instance, TSchedule& schedule, std::unique_ptr<TWinEditorDialogs> dialogs)
    : Instance_(instance), Schedule_(schedule), Dialogs_(std::move(dialogs)),
      Session_(schedule, [](const std::exception& e) { return JapaneseErrorText(e); })
{
    if (!Dialogs_)
        Dialogs_ = std::make_unique<TWinEditorDialogs>();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES |
                                                       ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    ScreenSize_ = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");
    WNDCLASSEXW pageClass = windowClass;
    pageClass.lpfnWndProc = &PageProc;
    pageClass.hIcon = nullptr;
    pageClass.lpszClassName = L"TokinoeSetPage";
    if (!RegisterClassExW(&pageClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Fail("RegisterClassExW");

    // 9 points at the 96 dots an inch the layout is drawn for.
    Font_ = MakeFont(L"ＭＳ Ｐゴシック", 12);
    GothicFont_ = MakeFont(L"ＭＳ ゴシック", 12);
    LinkFont_ = MakeFont(L"ＭＳ Ｐゴシック", 12, false, false, true);

    // A fixed single border and the close button alone; centred. Not
    // clipping its children: the frames (group boxes) paint no inside of
    // their own, and the window's background shows through them.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ClassName, L"ときのえ　（壁紙登録）", style,
                              work.left + (work.right - work.left - width) / 2,
                              work.top + (work.bottom - work.top - height) / 2, width, height, nullptr,
                              nullptr, instance, this);
    if (!Window_)
        Fail("CreateWindowExW");
    BuildWindow();
    MediaPlayer1_ = std::make_unique<TMciPlayer>(Window_);
    Preview_ = std::make_unique<TPreviewWindow>(instance, Schedule_);
    LoadAtStart();
}

TSetWindow::~TSetWindow()
{
    MediaPlayer1_.reset();
    Preview_.reset();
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

HWND TSetWindow::Control(int id) const
{
    const auto found = Controls_.find(id);
    return found == Controls_.end() ? nullptr : found->second;
}

template <class F>
void TSetWindow::Guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        const std::string text = JapaneseErrorText(e);
        if (text != e.what())
            std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
        ShowError(text);
    }
}

void TSetWindow::ShowError(const std::string& text)
{
    std::fprintf(stderr, "TokinoeEditer: %s\n", text.c_str());
    std::fflush(stderr);
    Dialogs_->ShowError(Window_, text);
}

LRESULT CALLBACK TSetWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner<TSetWindow>(window, message, lParam);
    if (!self || (self->Window_ && self->Window_ != window))
        return DefWindowProcW(window, message, wParam, lParam);
    if (!self->Window_)
        self->Window_ = window;
    if (message == WM_NCDESTROY) {
        // Gone: nothing of ours refers to it any more.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->Window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", e.what());
    }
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
        if (self && self->Window_)
            return SendMessageW(self->Window_, message, wParam, lParam);
        break;
    case WM_SETCURSOR:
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
        if (header->idFrom == static_cast<UINT_PTR>(ids::PageControl1) && header->code == TCN_SELCHANGE)
            ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_DRAWITEM:
        DrawOwnerDrawn(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lParam)
            OnScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
        if (reinterpret_cast<HWND>(lParam) == Control(ids::EditTx)) {
            // White text stays readable on black.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, CaptionColor_);
            const COLORREF back = CaptionColor_ == RGB(255, 255, 255) ? RGB(0, 0, 0) : RGB(255, 255, 255);
            SetBkColor(dc, back);
            if (CaptionBackground_)
                DeleteObject(CaptionBackground_);
            CaptionBackground_ = CreateSolidBrush(back);
            return reinterpret_cast<LRESULT>(CaptionBackground_);
        }
        break;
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
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (at.x == -1 && at.y == -1) {
                RECT r{};
                GetWindowRect(Control(ids::SpeedButtonSound), &r);
                at = {r.left, r.bottom};
            }
            TrackPopupMenu(PopupMenu1_, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, Window_, nullptr);
            return 0;
        }
        break;
    case WM_LINKFAILED:
        std::fprintf(stderr, "TokinoeEditer: the mail program ended at once with status %u\n",
                     static_cast<unsigned>(wParam));
        ShowError(MailFailedText());
        return 0;
    case MM_MCINOTIFY: {
        std::optional<TMciError> failure;
        if (MediaPlayer1_ && MediaPlayer1_->OnNotify(wParam, lParam, failure) == TMciPlayer::TNotice::Over)
            Guarded([&] { SoundOver(failure); });
        return 0;
    }
    case WM_CLOSE:
        Guarded([&] { Close(); });
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window_, message, wParam, lParam);
}

void TSetWindow::OnCommand(int id, int code, HWND control)
{
    if (!control) {
        // The sound button's menu.
        if (id == ids::N1)
            Guarded([&] { PlaySound(); });
        else if (id == ids::N2)
            Guarded([&] { StopSound(); });
        return;
    }
    if (Showing_)
        return;
    const auto inGroup = [id](int first, int count) { return id >= first && id < first + count; };
    // The notice codes of statics, buttons and lists share their numbers
    // (STN_CLICKED is BN_CLICKED, STN_DBLCLK is CBN_SELCHANGE): the control
    // is told by its id first.
    if (inGroup(ids::Image0, TStrip::PanelCount)) {
        const int panel = id - ids::Image0;
        if (code == STN_CLICKED)
            Guarded([&] { SelectPanel(panel); });
        else if (code == STN_DBLCLK)
            Guarded([&] { ChoosePicture(); });
        return;
    }
    if (id == ids::LabelH || id == ids::LabelM) {
        if (code == STN_CLICKED)
            Guarded([&] { id == ids::LabelH ? OpenHelp() : WriteMail(); });
        return;
    }
    if (code == BN_CLICKED) {
        for (int g = 0; g < GroupCount; ++g) {
            if (inGroup(ids::GroupFirstBox[g], GroupSize(g))) {
                Guarded([&] { StoreSelected(); });
                return;
            }
            if (id == ids::GroupToggle[g]) {
                Guarded([&] { ToggleGroup(g); });
                return;
            }
        }
        if (inGroup(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size()))) {
            // The display mode goes to the entry at once.
            Schedule_.Entries[static_cast<std::size_t>(Strip_.SelectedEntry())].Layout =
                static_cast<std::uint8_t>(id - ids::RadioGroupSwItem0);
            return;
        }
        if (inGroup(ids::RadioGroupOpItem0, 2)) {
            Schedule_.RunMode = static_cast<std::uint8_t>(id - ids::RadioGroupOpItem0);
            return;
        }
        if (inGroup(ids::RadioGroupCpuItem0, 2)) {
            Schedule_.CpuCheck = static_cast<std::uint8_t>(id - ids::RadioGroupCpuItem0);
            return;
        }
        for (int k = 0; k < 2; ++k) {
            if (id == ids::OverlayId(ids::SpeedButtonEx1, k))
                return Guarded([&] { ChooseOverlay(k); });
            if (id == ids::OverlayId(ids::SpeedButtonEx1D, k))
                return Guarded([&] { RemoveOverlay(k); });
            if (id == ids::OverlayId(ids::CheckBoxEx1, k))
                return Guarded([&] { StoreSelected(); });
        }
        switch (id) {
        case ids::SpeedButtonBack: return Guarded([&] { MoveEntryBack(); });
        case ids::SpeedButtonNext: return Guarded([&] { MoveEntryNext(); });
        case ids::SpeedButtonClear: return Guarded([&] { ResetSelected(); });
        case ids::SpeedButtonN: return Guarded([&] { ChoosePicture(); });
        case ids::SpeedButtonAllClear: return Guarded([&] { ResetAll(); });
        case ids::SpeedButtonTest: return Guarded([&] { OpenPreview(); });
        case ids::BitBtnReturn: PostMessageW(Window_, WM_CLOSE, 0, 0); return;
        case ids::SpeedButtonBc: return Guarded([&] { ChooseBackColor(); });
        case ids::SpeedButtonTxC: return Guarded([&] { ChooseOutlineColor(); });
        case ids::SpeedButtonTx: return Guarded([&] { ChooseCaptionFont(); });
        case ids::SpeedButtonSound: return Guarded([&] { ChooseSound(); });
        case ids::SpeedButtonExe: return Guarded([&] { ChooseProgram(); });
        case ids::CheckBoxN:
        case ids::CheckBoxCalendar:
        case ids::CheckBoxTx:
        case ids::CheckBoxAdult:
        case ids::CheckBoxReload:
            return Guarded([&] { StoreSelected(); });
        default:
            return;
        }
    }
    if (code == EN_CHANGE && (id == ids::EditTx || id == ids::EditSound || id == ids::EditExe))
        return Guarded([&] { StoreSelected(); });
    if (code == CBN_SELCHANGE) {
        for (int k = 0; k < 2; ++k)
            if (id == ids::OverlayId(ids::ComboBoxEx1, k))
                return Guarded([&] { PlaceOverlay(k, ListIndex(id)); });
        if (id == ids::ComboBoxTx || id == ids::ComboBoxCalendar || id == ids::ComboBoxCalendarS ||
            id == ids::ComboBoxCalendarC)
            Guarded([&] { StoreSelected(); });
    }
}

void TSetWindow::OnScroll(HWND control, int request, int thumb)
{
    if (control == Control(ids::ScrollBar1)) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(control, SB_CTL, &info);
        int position = info.nPos;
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
        position = std::clamp(position, 0, TStrip::LastScroll);
        if (position == info.nPos)
            return;
        SetScrollPos(control, SB_CTL, position, TRUE);
        Guarded([&] { ShowStrip(); });
        return;
    }
    // A spin control moved: the entry takes its number.
    if (!Showing_ && request == SB_THUMBPOSITION)
        Guarded([&] { StoreSelected(); });
}

void TSetWindow::ShowPage(int index)
{
    for (int i = 0; i < 4; ++i)
        ShowWindow(Pages_[static_cast<std::size_t>(i)], i == index ? SW_SHOW : SW_HIDE);
    SendMessageW(Control(ids::PageControl1), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TSetWindow::LoadAtStart()
{
    // A file that exists but cannot be read is reported; the window then
    // opens on what could be set up, and the close asks before replacing it.
    if (const auto failed = Session_.Load())
        ShowError(*failed);
    SetRadioIndex(ids::RadioGroupOpItem0, 2, Schedule_.RunMode);
    SetRadioIndex(ids::RadioGroupCpuItem0, 2, Schedule_.CpuCheck);
    Strip_ = TStrip();
    SetScrollPos(Control(ids::ScrollBar1), SB_CTL, 0, TRUE);
    Guarded([&] { ShowStrip(); });
    LoadReadMe();
    SetText(Control(ids::LabelV1), std::string(VersionText) + Version());
}

void TSetWindow::LoadReadMe()
{
    // The document may be spelt in any letter case.
    std::error_code ec;
    std::filesystem::path found;
    for (const auto& item : std::filesystem::directory_iterator(PathFromUtf8(Schedule_.ProgramFolder()), ec)) {
        if (_wcsicmp(item.path().filename().c_str(), W(ReadMeFileName).c_str()) == 0) {
            found = item.path();
            break;
        }
    }
    if (found.empty())
        return;
    std::ifstream in(found, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // UTF-8 when it is, else code page 932; line breaks as the box wants.
    std::wstring text;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                            nullptr, 0) > 0 || bytes.empty())
        text = W(bytes);
    else
        text = W(Utf8FromCp932(bytes));
    std::wstring crlf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            crlf += L'\r';
        crlf += text[i];
    }
    SetWindowTextW(Control(ids::MemoH), crlf.c_str());
}

void TSetWindow::ShowStrip()
{
    Strip_.ScrollTo(GetScrollPos(Control(ids::ScrollBar1), SB_CTL));
    std::string failures;
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const int e = Strip_.EntryOfPanel(n);
        const HWND panel = Control(ids::Panel0 + n);
        const HWND image = Control(ids::Image0 + n);
        SetDrawnCaption(panel, std::to_wstring(e + 1));
        SetDrawnCaption(image, std::to_wstring(e + 1));
        SetDrawnColor(panel, GetSysColor(COLOR_BTNFACE));
        HBITMAP thumb = nullptr;
        SIZE natural{0, 0};
        try {
            const std::string path = TextOfField(Schedule_.Entries[static_cast<std::size_t>(e)].ImagePath);
            if (IsRegularFile(path)) {
                const TSmallPicture& small = SmallPicture(path, ThumbnailSide);
                thumb = BitmapOf(small.Picture);
                natural = small.Natural;
            }
        } catch (const std::exception& error) {
            // The strip goes on; the entry shows its number instead.
            failures += (failures.empty() ? "" : "\n") + JapaneseErrorText(error);
        }
        SetDrawnPicture(image, thumb, natural);
    }
    SetDrawnColor(Control(ids::Panel0 + Strip_.SelectedPanel()), RGB(255, 0, 0));
    ShowEntry(Strip_.SelectedEntry());
    if (!failures.empty())
        ShowError(failures);
}

void TSetWindow::SelectPanel(int panel)
{
    SetDrawnColor(Control(ids::Panel0 + Strip_.SelectedPanel()), GetSysColor(COLOR_BTNFACE));
    Strip_.SelectPanel(panel);
    SetDrawnColor(Control(ids::Panel0 + Strip_.SelectedPanel()), RGB(255, 0, 0));
    ShowEntry(Strip_.SelectedEntry());
}

void TSetWindow::MoveEntryBack()
{
    if (!Strip_.MoveBack(Schedule_.Entries))
        return;
    SetScrollPos(Control(ids::ScrollBar1), SB_CTL, Strip_.Scroll(), TRUE);
    ShowStrip();
}

void TSetWindow::MoveEntryNext()
{
    if (!Strip_.MoveNext(Schedule_.Entries))
        return;
    SetScrollPos(Control(ids::ScrollBar1), SB_CTL, Strip_.Scroll(), TRUE);
    ShowStrip();
}

void TSetWindow::ResetSelected()
{
    Session_.ResetEntry(Strip_.SelectedEntry());
    ShowStrip();
}

void TSetWindow::ResetAll()
{
    if (Dialogs_->ConfirmAllClear(Window_))
        Session_.ResetAll();
    ShowStrip();
}

bool TSetWindow::Checked(int id) const
{
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TSetWindow::SetChecked(int id, bool checked)
{
    SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int TSetWindow::RadioIndex(int firstItem, int count) const
{
    for (int i = 0; i < count; ++i)
        if (Checked(firstItem + i))
            return i;
    return -1;
}

void TSetWindow::SetRadioIndex(int firstItem, int count, int index)
{
    for (int i = 0; i < count; ++i)
        SetChecked(firstItem + i, i == index);
}

int TSetWindow::ListIndex(int id) const
{
    return static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0));
}

void TSetWindow::SetListIndex(int id, int index)
{
    // A stored index the list does not have shows as no selection.
    SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TSetWindow::SpinPosition(int id) const
{
    return static_cast<int>(SendMessageW(Control(id), UDM_GETPOS32, 0, 0));
}

void TSetWindow::SetSpinPosition(int id, int position)
{
    SendMessageW(Control(id), UDM_SETPOS32, 0, position);
}

void TSetWindow::ShowEntry(int index)
{
    Showing_ = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Showing_};
    const TEntryView v = EntryForm_.Show(Schedule_.Entries.at(static_cast<std::size_t>(index)));
    SetText(Control(ids::LabelN), v.ImagePath);
    SetChecked(ids::CheckBoxN, v.ByFolder);
    for (int g = 0; g < GroupCount; ++g)
        for (int i = 0; i < GroupSize(g); ++i)
            SetChecked(ids::GroupFirstBox[g] + i, (v.Masks[static_cast<std::size_t>(g)] >> i) & 1U);
    SetRadioIndex(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size()), v.Layout);
    SetDrawnColor(Control(ids::ShapeBc), v.BackColor);

    std::string failures;
    for (int k = 0; k < 2; ++k) {
        const TOverlayView& src = v.Overlays[static_cast<std::size_t>(k)];
        SetText(Control(ids::OverlayId(ids::LabelEx1, k)), src.Path);
        SetSpinPosition(ids::OverlayId(ids::UpDownEx1x, k), src.X);
        SetSpinPosition(ids::OverlayId(ids::UpDownEx1y, k), src.Y);
        SetChecked(ids::OverlayId(ids::CheckBoxEx1, k), src.Transparent);
        try {
            ShowOverlayPicture(k, src.Path);
        } catch (const std::exception& error) {
            SetDrawnPicture(Control(ids::OverlayId(ids::ImageEx1, k)), nullptr, {});
            failures += (failures.empty() ? "" : "\n") + JapaneseErrorText(error);
        }
        SetListIndex(ids::OverlayId(ids::ComboBoxEx1, k), 0);
    }

    SetDrawnCaption(Control(ids::SpeedButtonTx), W(FontButtonText(v.FontSize)));
    SetText(Control(ids::EditTx), v.CaptionText);
    SetCaptionFont(W(v.FontName), v.FontStyle, v.FontColor);
    CaptionPoints_ = v.FontSize;
    SetListIndex(ids::ComboBoxTx, v.CaptionPos);
    SetChecked(ids::CheckBoxTx, v.Outline);
    SetDrawnColor(Control(ids::ShapeTx), v.OutlineColor);
    SetChecked(ids::CheckBoxCalendar, v.CalendarOn);
    SetListIndex(ids::ComboBoxCalendar, v.CalendarPos);
    SetListIndex(ids::ComboBoxCalendarS, v.CalendarSize);
    SetListIndex(ids::ComboBoxCalendarC, v.CalendarColors);
    SetChecked(ids::CheckBoxAdult, v.EraseOnExit);
    SetChecked(ids::CheckBoxReload, v.ReloadCurrent);
    SetText(Control(ids::EditSound), v.SoundPath);
    SetText(Control(ids::EditExe), v.ProgramPath);
    if (!failures.empty())
        ShowError(failures);
}

void TSetWindow::SetCaptionFont(const std::wstring& face, std::uint8_t style, COLORREF color)
{
    // The box always shows the caption at 12 points (16 pixels); the chosen
    // size lives in CaptionPoints_ and on the font button.
    CaptionFace_ = face;
    CaptionStyle_ = style;
    CaptionColor_ = color;
    const HFONT font = MakeFont(face.c_str(), 16, style & 1, style & 2, style & 4, style & 8);
    SendMessageW(Control(ids::EditTx), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (CaptionFont_)
        DeleteObject(CaptionFont_);
    CaptionFont_ = font;
    InvalidateRect(Control(ids::EditTx), nullptr, TRUE);
}

void TSetWindow::StoreEntry(int index)
{
    TWallEntry& e = Schedule_.Entries.at(static_cast<std::size_t>(index));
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
    v.Layout = RadioIndex(ids::RadioGroupSwItem0, static_cast<int>(LayoutItems().size()));
    v.BackColor = Drawn(Control(ids::ShapeBc))->Color;
    for (int k = 0; k < 2; ++k)
        v.Overlays[static_cast<std::size_t>(k)] = {TextOf(Control(ids::OverlayId(ids::LabelEx1, k))),
                                                   SpinPosition(ids::OverlayId(ids::UpDownEx1x, k)),
                                                   SpinPosition(ids::OverlayId(ids::UpDownEx1y, k)),
                                                   Checked(ids::OverlayId(ids::CheckBoxEx1, k))};
    v.CaptionText = TextOf(Control(ids::EditTx));
    v.FontName = platform::Utf8FromWide(CaptionFace_);
    v.FontColor = CaptionColor_;
    v.FontSize = CaptionPoints_;
    v.CaptionPos = ListIndex(ids::ComboBoxTx);
    v.FontStyle = CaptionStyle_;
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

    const TStoreOutcome outcome = EntryForm_.Store(v, e);
    Showing_ = true;
    if (outcome.ImagePathRefused)
        SetText(Control(ids::LabelN), TextOfField(e.ImagePath));
    for (int k = 0; k < 2; ++k)
        if (outcome.OverlayRefused[static_cast<std::size_t>(k)])
            SetText(Control(ids::OverlayId(ids::LabelEx1, k)),
                    TextOfField(k == 0 ? e.OverlayA.Path : e.OverlayB.Path));
    if (outcome.FontRefused)
        SetCaptionFont(W(TextOfField(e.FontName)), e.FontStyle, e.FontColor);
    Showing_ = false;
    if (!outcome.Refusals.empty())
        ShowError(outcome.Message());
}

void TSetWindow::StoreSelected()
{
    StoreEntry(Strip_.SelectedEntry());
}

const TWallEntry& TSetWindow::Selected() const
{
    return Schedule_.Entries[static_cast<std::size_t>(Strip_.SelectedEntry())];
}

void TSetWindow::ToggleGroup(int group)
{
    std::uint32_t mask = 0;
    for (int i = 0; i < GroupSize(group); ++i)
        if (Checked(ids::GroupFirstBox[group] + i))
            mask |= 1U << i;
    mask = ToggledMask(group, mask);
    for (int i = 0; i < GroupSize(group); ++i)
        SetChecked(ids::GroupFirstBox[group] + i, (mask >> i) & 1U);
    StoreSelected();
}

std::optional<std::string> TSetWindow::ChooseFile(TFileKind kind, const std::string& current, TTextField field)
{
    // `current` is the entry's own path, which may have moved on from what
    // the page shows: the preview turns the pictures of folder entries.
    const std::optional<std::string> chosen = Dialogs_->ChooseFile(Window_, kind, current);
    if (!chosen)
        return std::nullopt;
    if (const std::string refusal = RefusalOf(field, *chosen); !refusal.empty()) {
        ShowError(refusal);
        return std::nullopt;
    }
    return chosen;
}

void TSetWindow::ChoosePicture()
{
    const auto chosen = ChooseFile(TFileKind::Picture, TextOfField(Selected().ImagePath), TTextField::ImagePath);
    if (!chosen)
        return;
    // A picture that cannot be decoded is reported and not taken.
    const TSmallPicture& small = SmallPicture(*chosen, ThumbnailSide);
    SetText(Control(ids::LabelN), *chosen);
    SetDrawnPicture(Control(ids::Image0 + Strip_.SelectedPanel()), BitmapOf(small.Picture), small.Natural);
    StoreSelected();
}

void TSetWindow::ShowOverlayPicture(int overlay, const std::string& path)
{
    const HWND image = Control(ids::OverlayId(ids::ImageEx1, overlay));
    if (!IsRegularFile(path)) {
        SetDrawnPicture(image, nullptr, {});
        return;
    }
    const TSmallPicture& small = SmallPicture(path, OverlaySide);
    SetDrawnPicture(image, BitmapOf(small.Picture), small.Natural);
}

void TSetWindow::RemoveOverlay(int overlay)
{
    SetText(Control(ids::OverlayId(ids::LabelEx1, overlay)), "");
    SetChecked(ids::OverlayId(ids::CheckBoxEx1, overlay), false);
    SetSpinPosition(ids::OverlayId(ids::UpDownEx1x, overlay), 0);
    SetSpinPosition(ids::OverlayId(ids::UpDownEx1y, overlay), 0);
    SetListIndex(ids::OverlayId(ids::ComboBoxEx1, overlay), 0);
    SetDrawnPicture(Control(ids::OverlayId(ids::ImageEx1, overlay)), nullptr, {});
    StoreSelected();
}

void TSetWindow::ChooseOverlay(int overlay)
{
    const TOverlay& current = overlay == 0 ? Selected().OverlayA : Selected().OverlayB;
    const auto chosen = ChooseFile(TFileKind::Picture, TextOfField(current.Path),
                                   overlay == 0 ? TTextField::OverlayA : TTextField::OverlayB);
    if (!chosen)
        return;
    // Decoded before anything changes, so a picture the composer could not
    // draw never reaches the entry; shown from the same decoding below.
    (void)SmallPicture(*chosen, OverlaySide);
    SetText(Control(ids::OverlayId(ids::LabelEx1, overlay)), *chosen);
    StoreSelected();
    ShowOverlayPicture(overlay, *chosen);
}

void TSetWindow::PlaceOverlay(int overlay, int item)
{
    const TOwnerDrawn* image = Drawn(Control(ids::OverlayId(ids::ImageEx1, overlay)));
    const SIZE picture = image && image->Picture ? image->Natural : SIZE{0, 0};
    const TPoint at = OverlayPosition(item, picture.cx, picture.cy, ScreenSize_.cx, ScreenSize_.cy);
    SetSpinPosition(ids::OverlayId(ids::UpDownEx1x, overlay), at.X);
    SetSpinPosition(ids::OverlayId(ids::UpDownEx1y, overlay), at.Y);
    StoreSelected();
}

void TSetWindow::ChooseBackColor()
{
    if (const auto c = Dialogs_->PickColor(Window_)) {
        SetDrawnColor(Control(ids::ShapeBc), *c);
        StoreSelected();
    }
}

void TSetWindow::ChooseOutlineColor()
{
    if (const auto c = Dialogs_->PickColor(Window_)) {
        SetDrawnColor(Control(ids::ShapeTx), *c);
        StoreSelected();
    }
}

void TSetWindow::ChooseCaptionFont()
{
    // The dialog opens on the caption's own font, so that OK without a
    // change keeps it as stored.
    const TWallEntry& e = Selected();
    const auto chosen = Dialogs_->PickFont(
        Window_, {W(TextOfField(e.FontName)), e.FontSize, e.FontStyle, e.FontColor});
    if (!chosen)
        return;
    const std::string face = platform::Utf8FromWide(chosen->Face);
    if (const std::string refusal = RefusalOf(TTextField::FontName, face); !refusal.empty()) {
        ShowError(refusal);
        return;
    }
    const int points = StoredFontSize(chosen->Points);
    SetDrawnCaption(Control(ids::SpeedButtonTx), W(FontButtonText(points)));
    SetCaptionFont(chosen->Face, chosen->Style, chosen->Color);
    CaptionPoints_ = points;
    StoreSelected();
}

void TSetWindow::ChooseSound()
{
    const auto chosen = ChooseFile(TFileKind::Sound, TextOfField(Selected().SoundPath), TTextField::SoundPath);
    if (!chosen)
        return;
    Showing_ = true;
    SetText(Control(ids::EditSound), *chosen);
    Showing_ = false;
    StoreSelected();
}

void TSetWindow::ChooseProgram()
{
    const auto chosen =
        ChooseFile(TFileKind::Program, TextOfField(Selected().ProgramPath), TTextField::ProgramPath);
    if (!chosen)
        return;
    Showing_ = true;
    SetText(Control(ids::EditExe), *chosen);
    Showing_ = false;
    StoreSelected();
}

std::string TSetWindow::SelectedSoundPath() const
{
    return TextOfField(Selected().SoundPath);
}

void TSetWindow::PlaySound()
{
    const std::string sound = SelectedSoundPath();
    if (!IsRegularFile(sound))
        return;
    PlayingSound_ = sound;
    try {
        MediaPlayer1_->OpenAndPlay(sound);
    } catch (const TMciError& e) {
        PlayingSound_.clear();
        std::fprintf(stderr, "TokinoeEditer: %s\n", e.Detail.c_str());
        ShowError(JapanesePlaybackFailedText(sound, e.what()));
    }
}

void TSetWindow::StopSound()
{
    if (!IsRegularFile(SelectedSoundPath()) || PlayingSound_.empty())
        return;
    MediaPlayer1_->Close();
    PlayingSound_.clear();
}

void TSetWindow::SoundOver(const std::optional<TMciError>& failure)
{
    if (failure) {
        MediaPlayer1_->Close();
        const std::string failed = std::exchange(PlayingSound_, {});
        std::fprintf(stderr, "TokinoeEditer: %s\n", failure->Detail.c_str());
        ShowError(JapanesePlaybackFailedText(failed, failure->what()));
        return;
    }
    if (!IsRegularFile(SelectedSoundPath()) || PlayingSound_.empty())
        return;
    MediaPlayer1_->Close();
    PlayingSound_.clear();
}

void TSetWindow::OpenHelp()
{
    const platform::TResult opened = Dialogs_->Open(Window_, Schedule_.ProgramFolder() + HelpFileName, false);
    if (!opened) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", opened.Message.c_str());
        ShowError(HelpOpenFailedText());
    }
}

void TSetWindow::WriteMail()
{
    const platform::TResult opened = Dialogs_->Open(Window_, std::string("mailto:") + ContactAddress, true);
    if (!opened) {
        std::fprintf(stderr, "TokinoeEditer: %s\n", opened.Message.c_str());
        ShowError(MailFailedText());
    }
}

void TSetWindow::OpenPreview()
{
    Session_.PrepareForPreview();
    Preview_->ShowModal(Window_);
}

void TSetWindow::Close()
{
    TWinCloseQuestions questions(*Dialogs_, Window_);
    if (!Session_.Close(questions))
        return;
    Closed_ = true;
    DestroyWindow(Window_);
}

}  // namespace tokinoe::editor
