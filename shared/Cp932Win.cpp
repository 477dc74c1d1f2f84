// Code page 932 conversion through the Windows code page functions.
#include "Cp932.h"

#include <windows.h>

namespace tokinoe {

namespace {

// Asks for the length first, then converts into a buffer of that size. `ok` tells a failed
// conversion from an empty text, as both return an empty string.
std::wstring Widen(std::string_view text, UINT codePage, DWORD flags, bool& ok)
{
    ok = true;
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here as a success.
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) {
        ok = false;
        return {};
    }
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

}  // namespace

// Goes through UTF-16 and is strict both ways: malformed UTF-8 and characters the code page lacks
// both throw, with the text quoted in the message.
std::string Cp932FromUtf8(std::string_view utf8)
{
    bool ok = false;
    const std::wstring w = Widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, ok);
    auto fail = [&] {
        return TEncodingError("「" + std::string(utf8) +
                              "」にはシフトJIS（コードページ932）で表せない文字が含まれています。");
    };
    if (!ok)
        throw fail();
    if (w.empty())
        return {};
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows would swap in look-alike characters and leave
    // usedDefault unset.
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        throw fail();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), out.data(),
                        n, nullptr, &usedDefault);
    return out;
}

// Never rejects undecodable bytes: a strict pass decides `lossy`, which may be null, and a lenient
// pass follows if it failed.
std::string Utf8FromCp932(std::string_view cp932, bool* lossy)
{
    bool ok = false;
    std::wstring w = Widen(cp932, 932, MB_ERR_INVALID_CHARS, ok);
    if (lossy)
        *lossy = !ok;
    if (!ok)
        w = Widen(cp932, 932, 0, ok);  // replaces what does not decode
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace tokinoe
