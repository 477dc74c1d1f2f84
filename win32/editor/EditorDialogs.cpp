/*
 * Puts the editor's questions and its file, colour and font choosers to the user through Windows'
 * modal dialogs, and hands files and links to the shell. Answers come back in the editor's own
 * types; cancelling a chooser gives an empty optional, and closing a question gives the answer
 * that goes on editing. The object remembers the last file of each kind and the colours, so they
 * carry over only between calls on the same instance. Text is UTF-8 at the interface and wide at
 * the Windows calls.
 */
#include "win32/editor/EditorDialogs.h"

#include "core/Utf8Path.h"
#include "editor/EditorTexts.h"
#include "platform/ShellOpen.h"
#include "platform/windows/Text.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <commdlg.h>

#include <cstdio>
#include <thread>

namespace tokinoe::editor {

namespace {

std::wstring W(const std::string& utf8)
{
    return platform::WideFromUtf8(utf8);
}

// Built once and returned by reference, so the c_str() pointers handed to the dialogs stay valid
// while those are open.
const std::wstring& Title()
{
    static const std::wstring title = W(AppTitle);
    return title;
}

// A filter of description and pattern pairs, each ended by a zero.
std::wstring Filter(std::initializer_list<const char*> parts)
{
    std::wstring filter;
    for (const char* p : parts) {
        filter += W(p);
        filter += L'\0';
    }
    // The list must end with two zeros: the last pattern's own and the terminator that c_str()
    // supplies. Returning the string whole keeps the embedded zeros.
    return filter;
}

// A box with buttons of our own words: the task dialog of the common
// controls. Returns the id of the button chosen, `escape` when closed.
int AskWithButtons(HWND owner, PCWSTR icon, const std::string& text,
                   const std::vector<std::pair<int, std::string>>& buttons, int defaultButton)
{
    // All labels are in place before the next loop takes pointers to them; a later push_back could
    // move the strings and leave those pointers dangling.
    std::vector<std::wstring> labels;
    for (const auto& b : buttons)
        labels.push_back(W(b.second));
    std::vector<TASKDIALOG_BUTTON> list;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        list.push_back({buttons[i].first, labels[i].c_str()});
    const std::wstring content = W(text);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Cancellation lets Esc and the close box work without a Cancel button, and they report
    // IDCANCEL. That is 2, so the callers number their buttons from 100 to stay clear of it.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = Title().c_str();
    config.pszMainIcon = icon;
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(list.size());
    config.pButtons = list.data();
    config.nDefaultButton = defaultButton;
    int chosen = 0;
    // A box that could not be shown counts as closed, so callers need no separate failure path.
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr)))
        return IDCANCEL;
    return chosen;
}

}  // namespace

bool TWinEditorDialogs::ConfirmAllClear(HWND owner)
{
    return MessageBoxW(owner, W(AllClearQuestion).c_str(), Title().c_str(),
                       MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

std::optional<std::string> TWinEditorDialogs::ChooseFile(HWND owner, TFileKind kind,
                                                         const std::string& current)
{
    // The kind indexes the filters, the titles and LastFile_ alike, so its values must stay within
    // 0 to 2 and in the order of these tables.
    const auto k = static_cast<std::size_t>(kind);
    static const std::wstring filters[3] = {
        Filter({"画像", "*.bmp;*.jpg;*.jpeg", "全て", "*.*"}),
        Filter({"音声ファイル", "*.wav;*.mp3;*.mid;*.wma", "動画ファイル", "*.mpg;*.wmv", "全て", "*.*"}),
        Filter({"プログラム", "*.exe", "全て", "*.*"}),
    };
    static const char* const titles[3] = {"壁紙指定", "音声指定", "プログラム指定"};
    // A current file that no longer exists leaves the remembered one in place. An existing one is
    // remembered even if the dialog is then cancelled.
    if (IsRegularFile(current))
        LastFile_[k] = W(current);
    // The buffer is both the initial name and the result. It starts all zeros and the copy stops
    // one short of its end, so the name is terminated at any length.
    std::wstring file(32768, L'\0');
    LastFile_[k].copy(file.data(), std::min(LastFile_[k].size(), file.size() - 1));
    const std::wstring title = W(titles[k]);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters[k].c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST |
                   OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt;
    // Cuts the string from the buffer's 32768 characters to the path before the first zero;
    // otherwise the padding would be remembered and converted too.
    file.resize(wcslen(file.c_str()));
    LastFile_[k] = file;
    return platform::Utf8FromWide(file);
}

std::optional<COLORREF> TWinEditorDialogs::PickColor(HWND owner)
{
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.rgbResult = LastColor_;
    // The dialog writes the user's custom colours back into this member array, which is how they
    // last until the next call.
    dialog.lpCustColors = CustomColors_;
    dialog.Flags = CC_FULLOPEN | CC_RGBINIT | CC_ANYCOLOR;
    if (!ChooseColorW(&dialog))
        return std::nullopt;
    LastColor_ = dialog.rgbResult;
    return dialog.rgbResult;
}

std::optional<TWinFontChoice> TWinEditorDialogs::PickFont(HWND owner, const TWinFontChoice& current)
{
    LOGFONTW font{};
    const HDC screen = GetDC(nullptr);
    // A negative height asks for the character height rather than the cell height: 9 points on a
    // 96-dpi screen give -12.
    font.lfHeight = -MulDiv(current.Points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font.lfWeight = (current.Style & 1) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (current.Style & 2) != 0;
    font.lfUnderline = (current.Style & 4) != 0;
    font.lfStrikeOut = (current.Style & 8) != 0;
    font.lfCharSet = DEFAULT_CHARSET;
    // At most 31 characters are copied into the zeroed structure, so the last place remains as the
    // terminator.
    current.Face.copy(font.lfFaceName, LF_FACESIZE - 1);
    CHOOSEFONTW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpLogFont = &font;
    dialog.iPointSize = current.Points * 10;
    dialog.rgbColors = current.Color;
    dialog.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontW(&dialog))
        return std::nullopt;
    TWinFontChoice chosen;
    chosen.Face = font.lfFaceName;
    // The dialog counts in tenths of a point and the editor in whole ones: 105 becomes 110 / 10 =
    // 11, while 104 becomes 10.
    chosen.Points = (dialog.iPointSize + 5) / 10;
    // Packs the effects into the same bits that were unpacked above. Weights below 700, such as
    // semi-bold, count as not bold.
    chosen.Style = static_cast<std::uint8_t>((font.lfWeight >= FW_BOLD ? 1 : 0) | (font.lfItalic ? 2 : 0) |
                                             (font.lfUnderline ? 4 : 0) | (font.lfStrikeOut ? 8 : 0));
    chosen.Color = dialog.rgbColors;
    return chosen;
}

TSaveFailedAnswer TWinEditorDialogs::SaveFailed(HWND owner, const std::string& reason)
{
    const int chosen = AskWithButtons(owner, TD_ERROR_ICON, SaveFailedText(reason),
                                      {{100, KeepEditingButton}, {101, QuitWithoutSavingButton}}, 100);
    // Only an explicit 101 quits; closing the box or failing to show it keeps the unsaved work
    // open.
    return chosen == 101 ? TSaveFailedAnswer::QuitWithoutSaving : TSaveFailedAnswer::KeepEditing;
}

TUnreadAnswer TWinEditorDialogs::SaveOverUnreadFile(HWND owner, const std::string& file)
{
    const int chosen =
        AskWithButtons(owner, TD_WARNING_ICON, UnreadFileText(file),
                       {{100, KeepEditingButton}, {101, SaveOverButton}, {102, QuitWithoutSavingButton}},
                       100);
    if (chosen == 101)
        return TUnreadAnswer::Save;
    return chosen == 102 ? TUnreadAnswer::QuitWithoutSaving : TUnreadAnswer::KeepEditing;
}

TConflictChoice TWinEditorDialogs::ChooseOnConflict(HWND owner, const std::string& file,
                                                    const std::vector<TFieldConflict>& conflicts)
{
    const int chosen =
        AskWithButtons(owner, TD_WARNING_ICON, ConflictText(file, conflicts),
                       {{100, KeepOursButton}, {101, KeepTheirsButton}, {102, KeepEditingButton}}, 100);
    // Ours is the default button but not the fallback: it has to be chosen, and a closed box falls
    // through to Cancel with neither side picked.
    if (chosen == 100)
        return TConflictChoice::Ours;
    return chosen == 101 ? TConflictChoice::Theirs : TConflictChoice::Cancel;
}

void TWinEditorDialogs::ShowError(HWND owner, const std::string& text)
{
    MessageBoxW(owner, W(text).c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
}

platform::TResult TWinEditorDialogs::Open(HWND owner, const std::string& fileOrLink, bool isLink)
{
    if (!isLink)
        return platform::OpenAsShell(fileOrLink);
    const std::wstring link = W(fileOrLink);
    const std::wstring scheme = link.substr(0, link.find(L':'));
    // Without a program for the scheme the shell may offer to look for one
    // or say nothing at all; the user is better told what to do instead.
    DWORD size = 0;
    // With no output buffer the query only measures the command, and success is then reported as
    // S_FALSE; hence both codes are accepted below.
    const HRESULT found =
        AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, scheme.c_str(), L"open", nullptr, &size);
    if (found != S_OK && found != S_FALSE)
        return platform::TResult::Failure(fileOrLink + ": no program is registered for the scheme");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The first flag hands us the process handle, which we must then close. The second keeps the
    // shell from showing its own error box, so the failure is reported once, through the result.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    info.lpVerb = L"open";
    info.lpFile = link.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return platform::TResult::Failure(fileOrLink + ": " + platform::ErrorMessage(GetLastError()));
    // The handle can be null even on success, for instance when a running program took the link;
    // there is then nothing to watch.
    if (info.hProcess) {
        // The program may be a launcher that hands the link on and ends (the
        // mail program of Wine ends with a failure when it finds no mail
        // program on the host): a quick failure is told to the owner. A
        // program that keeps running, or ends well, is taken at its word.
        std::thread([process = info.hProcess, owner] {
            DWORD status = 0;
            if (WaitForSingleObject(process, LinkWatchMs) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(process, &status) && status != 0)
                PostMessageW(owner, WM_LINKFAILED, status, 0);
            CloseHandle(process);
        }).detach();
    }
    return platform::TResult::Success();
}

}  // namespace tokinoe::editor
