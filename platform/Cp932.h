// Conversion between the UTF-8 used everywhere in memory and the code page
// 932 (Shift-JIS) text stored in the data file. Strings cross this boundary
// only here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tokinoe {

// The first byte of a double-byte code page 932 character.
constexpr bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A byte that may follow a lead byte as the second of a character.
constexpr bool IsCp932TrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Raised for a text that code page 932 cannot represent.
class TEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts UTF-8 text to code page 932. Throws TEncodingError naming the text
// when a character has no code page 932 form, or when the input is not UTF-8.
std::string Cp932FromUtf8(std::string_view utf8);

// Converts code page 932 text to UTF-8. A byte sequence that does not decode
// becomes U+FFFD; *lossy (when given) tells whether that happened.
std::string Utf8FromCp932(std::string_view cp932, bool* lossy = nullptr);

}  // namespace tokinoe
