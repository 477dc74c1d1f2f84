// Code page 932 conversion through iconv (glibc's "CP932" table, which is
// Microsoft's mapping: 0x5C is the backslash, 0x8160 the full-width tilde).
#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <system_error>

namespace tokinoe {

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    // Tested before it is wrapped: the handle would take -1 for a descriptor and close it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::system_error(errno, std::generic_category(),
                                std::string("iconv cannot convert ") + from + " to " + to);
    return IconvHandle(cd);
}


}  // namespace

std::string Cp932FromUtf8(std::string_view utf8)
{
    IconvHandle cd = OpenIconv("CP932", "UTF-8");
    // Room for the worst case, so that one iconv call is enough: a 3-byte character becomes at
    // most 2 bytes, in a buffer of 10.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // Strict, unlike Utf8FromCp932: one character without a code, or broken UTF-8, fails the whole
    // text.
    if (iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1))
        throw TEncodingError("「" + std::string(utf8) +
                             "」にはシフトJIS（コードページ932）で表せない文字が含まれています。");
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf8FromCp932(std::string_view cp932, bool* lossy)
{
    if (lossy)
        *lossy = false;
    IconvHandle cd = OpenIconv("UTF-8", "CP932");
    std::string out;
    out.reserve(cp932.size() * 3 / 2 + 4);
    char buffer[256];
    size_t pos = 0;
    while (pos < cp932.size()) {
        char* in = const_cast<char*>(cp932.data() + pos);
        size_t inLeft = cp932.size() - pos;
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &dst, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        // iconv moves in and inLeft past what it converted even when it fails, so pos is the first
        // byte not yet done.
        pos = cp932.size() - inLeft;
        if (r != static_cast<size_t>(-1))
            break;
        // Only the buffer is full; the next pass goes on from pos.
        if (errno == E2BIG)
            continue;
        // An undecodable sequence: replace it and resynchronise after it.
        out += "\xEF\xBF\xBD";
        if (lossy)
            *lossy = true;
        // Two bytes are skipped only for a lead byte with a proper trail byte, so 0x81 0x0A loses
        // just 0x81 and keeps the line break. A lead byte cut off at the end counts as one.
        const auto c = static_cast<unsigned char>(cp932[pos]);
        const bool pair = IsCp932LeadByte(c) && pos + 1 < cp932.size() &&
                          IsCp932TrailByte(static_cast<unsigned char>(cp932[pos + 1]));
        pos += pair ? 2 : 1;
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace tokinoe
