// Code page 932 conversion through the Windows code page functions.
#include "platform/Cp932.h"

#include <windows.h>

namespace tokinoe {

namespace {

std::wstring Widen(std::string_view text, UINT codePage, DWORD flags, bool& ok)
{
    ok = true;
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
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        throw fail();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), out.data(),
                        n, nullptr, &usedDefault);
    return out;
}

// The system's own replacement for a sequence it cannot decode is the code
// page's default character (U+30FB for 932), which reads as text; ours is
// U+FFFD, as on every other system. So a text that does not decode whole is
// decoded character by character: a lead byte with a trail byte after it is
// one character, any other byte one character alone.
std::string Utf8FromCp932(std::string_view cp932, bool* lossy)
{
    bool ok = false;
    std::wstring w = Widen(cp932, 932, MB_ERR_INVALID_CHARS, ok);
    if (lossy)
        *lossy = !ok;
    if (!ok) {
        w.clear();
        for (std::size_t pos = 0; pos < cp932.size();) {
            const auto c = static_cast<unsigned char>(cp932[pos]);
            const bool pair = IsCp932LeadByte(c) && pos + 1 < cp932.size() &&
                              IsCp932TrailByte(static_cast<unsigned char>(cp932[pos + 1]));
            const std::size_t n = pair ? 2 : 1;
            bool decoded = false;
            const std::wstring one = Widen(cp932.substr(pos, n), 932, MB_ERR_INVALID_CHARS, decoded);
            w += decoded ? one : std::wstring(1, L'\xFFFD');
            pos += n;
        }
    }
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
