// Reaches the windows of a program under test from inside the Wine prefix,
// where the X server cannot see what they say:
//   wine_driver box-text CAPTION MS   prints the text of a message box with
//                                     that caption, waiting up to MS ms for
//                                     it to show; exit 1 if none does
//   wine_driver close-box CAPTION     closes such a box (its OK)
//   wine_driver box-controls CAPTION  lists such a box's controls: id,
//                                     class, text
//   wine_driver box-press CAPTION ID  answers such a box with its button ID
//                                     (IDRETRY 4, IDCANCEL 2 ...)
//   wine_driver window CLASS TITLE    exit 0 if such a top-level window exists
//   wine_driver visible CLASS TITLE   exit 0 if it exists and is shown (a
//                                     window is found before it is made
//                                     whole, and shown once it is)
//   wine_driver post CLASS TITLE MSG WPARAM LPARAM
//                                     posts a message to that window
//   wine_driver count NAME            prints how many processes run NAME
//   wine_driver desktop-value NAME    prints the value NAME of the user's
//                                     HKCU\Control Panel\Desktop
//   wine_driver rect CLASS TITLE [ID] prints "x y width height" on the screen
//                                     of the window, or of its control ID
//                                     (found among all its descendants)
//   wine_driver client CLASS TITLE    prints the client area's "width height"
//   wine_driver text CLASS TITLE ID   prints the control's text
//   wine_driver controls CLASS TITLE  prints the title of the shown window
//                                     whose title begins with TITLE (an
//                                     installer adds the page's name), then
//                                     its shown controls (all descendants):
//                                     id, class, text, a line each
//   wine_driver press CLASS TITLE ID  clicks that window's control ID
//   wine_driver dialog CLASS TITLE    prints the caption of the dialog that
//                                     window has open (a common dialog)
//   wine_driver run COMMAND-LINE      runs the command line as it is
//                                     (wine would quote an argument with a
//                                     space in it), waits for its end and
//                                     exits with its status
//   wine_driver version FILE          prints the file's product name, file
//                                     description and product version from
//                                     its version resource, a line each
//   wine_driver dialog-controls CLASS TITLE
//                                     lists its controls: id, class, text
//   wine_driver dialog-text CLASS TITLE ID
//   wine_driver dialog-set CLASS TITLE ID TEXT
//   wine_driver dialog-press CLASS TITLE ID
//   wine_driver dialog-choose CLASS TITLE ID ITEM
//                                     read or set the text of that dialog's
//                                     control ID, press it, or choose the
//                                     item of its list; ID:CLASS picks the
//                                     control of that class
// Texts go out in UTF-8.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cwchar>
#include <vector>
#include <string>

namespace {

void Out(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                        nullptr, nullptr);
    utf8 += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()),
              &written, nullptr);
}

// The first shown top-level window that `match` takes.
template <class F>
HWND FindTopLevel(F match)
{
    struct TFind {
        F& Match;
        HWND Found = nullptr;
    } find{match};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& f = *reinterpret_cast<TFind*>(data);
            if (IsWindowVisible(window) && f.Match(window)) {
                f.Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

bool IsDialog(HWND window)
{
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    return std::wcscmp(cls, L"#32770") == 0;
}

// A message box is a dialog (#32770) whose caption is the program's title
// and whose text is its static control 0xFFFF (a program's own dialog may
// share the caption, as an installer's window does).
HWND FindBox(const wchar_t* caption)
{
    return FindTopLevel([caption](HWND window) {
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        return IsDialog(window) && std::wcscmp(title, caption) == 0 && GetDlgItem(window, 0xFFFF);
    });
}

// The dialog that `owner` has open.
HWND FindOwnedDialog(HWND owner)
{
    return FindTopLevel([owner](HWND window) { return IsDialog(window) && GetWindow(window, GW_OWNER) == owner; });
}

struct TFindId {
    int Id;
    std::wstring Class;  // empty: any
    HWND Found = nullptr;
};

// A control by its id anywhere under `top` (the pages of a window hold
// controls of their own); "ID:CLASS" picks the one of that class where
// several share the id, as the parts of a common dialog do.
HWND FindControl(HWND top, const std::wstring& wanted)
{
    const auto colon = wanted.find(L':');
    TFindId find{_wtoi(wanted.c_str()), colon == std::wstring::npos ? L"" : wanted.substr(colon + 1)};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            auto& f = *reinterpret_cast<TFindId*>(data);
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            if (GetDlgCtrlID(child) == f.Id && (f.Class.empty() || _wcsicmp(cls, f.Class.c_str()) == 0)) {
                f.Found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// Every control under `top`: id, class and text, a line each.
void ListControls(HWND top, bool shownOnly)
{
    EnumChildWindows(
        top,
        [](HWND child, LPARAM shown) -> BOOL {
            if (shown && !IsWindowVisible(child))
                return TRUE;
            wchar_t cls[64] = {}, text[1024] = {};
            GetClassNameW(child, cls, 64);
            // A picture static's "text" names its resource.
            const LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK;
            if (_wcsicmp(cls, L"Static") != 0 || (type != SS_ICON && type != SS_BITMAP))
                GetWindowTextW(child, text, 1024);
            Out(std::to_wstring(GetDlgCtrlID(child)) + L" " + cls + L" " + text);
            return TRUE;
        },
        shownOnly ? 1 : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"box-text" && argc == 4) {
        const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[3]));
        do {
            if (const HWND box = FindBox(argv[2])) {
                // The box's text is its static control 0xFFFF.
                wchar_t text[1024] = {};
                GetDlgItemTextW(box, 0xFFFF, text, 1024);
                Out(text);
                return 0;
            }
            Sleep(50);
        } while (GetTickCount64() < until);
        return 1;
    }
    if (command == L"close-box" && argc == 3) {
        const HWND box = FindBox(argv[2]);
        if (!box)
            return 1;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (command == L"box-controls" && argc == 3) {
        const HWND box = FindBox(argv[2]);
        if (!box)
            return 1;
        ListControls(box, false);
        return 0;
    }
    if (command == L"box-press" && argc == 4) {
        const HWND box = FindBox(argv[2]);
        if (!box)
            return 1;
        PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[3])), 0);
        return 0;
    }
    if ((command == L"controls" || command == L"press") && argc >= 4) {
        const std::wstring wantedClass = argv[2], wantedTitle = argv[3];
        const HWND window = FindTopLevel([&](HWND candidate) {
            wchar_t cls[64] = {}, title[256] = {};
            GetClassNameW(candidate, cls, 64);
            GetWindowTextW(candidate, title, 256);
            return wantedClass == cls && std::wstring(title).rfind(wantedTitle, 0) == 0 &&
                   !GetDlgItem(candidate, 0xFFFF);
        });
        if (!window)
            return 1;
        if (command == L"press" && argc == 5) {
            const HWND control = FindControl(window, argv[4]);
            if (!control)
                return 1;
            if (!IsWindowEnabled(control))
                return 3;
            return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
        }
        if (command != L"controls" || argc != 4)
            return 2;
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        Out(std::wstring(L"title ") + title);
        // What the window shows now: a page's hidden controls are left out.
        ListControls(window, true);
        return 0;
    }
    if ((command == L"window" || command == L"visible") && argc == 4) {
        const HWND window = FindWindowW(argv[2], argv[3]);
        if (!window || (command == L"visible" && !IsWindowVisible(window)))
            return 1;
        Out(std::to_wstring(reinterpret_cast<std::uintptr_t>(window)));
        return 0;
    }
    if (command == L"post" && argc == 7) {
        const HWND window = FindWindowW(argv[2], argv[3]);
        if (!window)
            return 1;
        return PostMessageW(window, static_cast<UINT>(_wtoi(argv[4])),
                            static_cast<WPARAM>(_wtoi(argv[5])), static_cast<LPARAM>(_wtoi(argv[6])))
                   ? 0
                   : 1;
    }
    if (command == L"count" && argc == 3) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        int count = 0;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry))
            if (_wcsicmp(entry.szExeFile, argv[2]) == 0)
                ++count;
        CloseHandle(snapshot);
        Out(std::to_wstring(count));
        return 0;
    }
    if (command == L"desktop-value" && argc == 3) {
        wchar_t value[1024] = {};
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", argv[2], RRF_RT_REG_SZ,
                         nullptr, value, &size) != ERROR_SUCCESS)
            return 1;
        Out(value);
        return 0;
    }
    if ((command == L"rect" && (argc == 4 || argc == 5)) || (command == L"client" && argc == 4) ||
        (command == L"text" && argc == 5)) {
        HWND window = FindWindowW(argv[2], argv[3]);
        if (window && argc == 5)
            window = FindControl(window, argv[4]);
        if (!window)
            return 1;
        if (command == L"text") {
            wchar_t text[4096] = {};
            GetWindowTextW(window, text, 4096);
            Out(text);
        } else if (command == L"client") {
            RECT r{};
            GetClientRect(window, &r);
            Out(std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom));
        } else {
            RECT r{};
            GetWindowRect(window, &r);
            Out(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top));
        }
        return 0;
    }
    if (command.rfind(L"dialog", 0) == 0 && argc >= 4) {
        const HWND owner = FindWindowW(argv[2], argv[3]);
        const HWND dialog = owner ? FindOwnedDialog(owner) : nullptr;
        if (!dialog)
            return 1;
        if (command == L"dialog" && argc == 4) {
            wchar_t caption[256] = {};
            GetWindowTextW(dialog, caption, 256);
            Out(caption);
            return 0;
        }
        if (command == L"dialog-controls" && argc == 4) {
            // Every control of the dialog: id, class and text, a line each.
            EnumChildWindows(
                dialog,
                [](HWND child, LPARAM) -> BOOL {
                    wchar_t cls[64] = {}, text[256] = {};
                    GetClassNameW(child, cls, 64);
                    GetWindowTextW(child, text, 256);
                    Out(std::to_wstring(GetDlgCtrlID(child)) + L" " + cls + L" " + text);
                    return TRUE;
                },
                0);
            return 0;
        }
        const HWND control = argc >= 5 ? FindControl(dialog, argv[4]) : nullptr;
        if (!control)
            return 1;
        if (command == L"dialog-text" && argc == 5) {
            wchar_t text[4096] = {};
            GetWindowTextW(control, text, 4096);
            Out(text);
            return 0;
        }
        if (command == L"dialog-set" && argc == 6)
            return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5])) ? 0 : 1;
        if (command == L"dialog-choose" && argc == 6) {
            // As the user's choice in a list: selected, and the dialog told.
            if (SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(argv[5])) == CB_ERR)
                return 1;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(control));
            return 0;
        }
        if (command == L"dialog-press" && argc == 5)
            return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
        return 2;
    }
    if (command == L"run" && argc == 3) {
        std::wstring line = argv[2];
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return 255;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 255;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(status);
    }
    if (command == L"version" && argc == 3) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(argv[2], &ignored);
        std::vector<std::uint8_t> block(size);
        if (!size || !GetFileVersionInfoW(argv[2], 0, size, block.data()))
            return 1;
        for (const wchar_t* name : {L"ProductName", L"FileDescription", L"ProductVersion"}) {
            wchar_t* value = nullptr;
            UINT length = 0;
            const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
            if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
                return 1;
            Out(value);
        }
        return 0;
    }
    Out(L"usage: wine_driver box-text CAPTION MS | close-box CAPTION | window CLASS TITLE | "
        L"post CLASS TITLE MSG WPARAM LPARAM | count NAME | desktop-value NAME | rect CLASS TITLE [ID] | client CLASS TITLE | "
        L"text CLASS TITLE ID | dialog CLASS TITLE | dialog-text|dialog-set|dialog-press CLASS TITLE ID [TEXT]");
    return 2;
}
