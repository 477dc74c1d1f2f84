/*
 * Converts UTF-8 text to the code page 932 bytes a field stores, and words the refusal from the
 * fault found on the way.
 */
#include "core/FieldText.h"

#include "platform/Cp932.h"

namespace tokinoe {

TFieldText AdmitFieldText(std::string_view utf8, std::size_t capacity)
{
    TFieldText admitted;
    try {
        admitted.Bytes = Cp932FromUtf8(utf8);
    } catch (const TEncodingError&) {
        admitted.Fault = TFieldText::NotCp932;
        return admitted;
    }
    // Capacity counts bytes, not characters: 16 two-byte kanji need 32, and exactly 32 still fits.
    // The bytes stay uncut because the refusal reports their size.
    if (admitted.Bytes.size() > capacity)
        admitted.Fault = TFieldText::TooLong;
    return admitted;
}

std::string JapaneseRefusal(const TFieldText& admitted, std::string_view what, std::string_view utf8,
                            std::size_t capacity)
{
    std::string text(what);
    switch (admitted.Fault) {
    case TFieldText::Fits: return {};
    case TFieldText::NotCp932:
        text += "に、シフトJIS（コードページ932）で表せない文字が含まれているため保存できません。\n";
        break;
    case TFieldText::TooLong:
        text += "が長すぎるため保存できません（シフトJISで " + std::to_string(admitted.Bytes.size()) +
                " バイト。保存できるのは " + std::to_string(capacity) + " バイトまでです）。\n";
        break;
    }
    return text.append(utf8);
}

}  // namespace tokinoe
