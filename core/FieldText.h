// The admission of a text into a field of the record: the field holds code
// page 932 bytes up to its capacity, and a text is stored whole or not at
// all (a caption or a typeface cut to fit would be another than the user
// gave, a cut path another file).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tokinoe {

struct TFieldText {
    enum TFault { Fits, NotCp932, TooLong };
    TFault Fault = Fits;
    // The code page 932 form: what the field stores when the text fits; its
    // full length when it is too long; empty when there is none.
    std::string Bytes;
    bool Ok() const { return Fault == Fits; }
};

// Converts `utf8` for a field of `capacity` bytes.
TFieldText AdmitFieldText(std::string_view utf8, std::size_t capacity);

// The refusal the user reads for a text that is not admitted, naming the
// field by `what` ("画像ファイル名") and quoting the text; empty when the text
// fits.
std::string JapaneseRefusal(const TFieldText& admitted, std::string_view what, std::string_view utf8,
                            std::size_t capacity);

}  // namespace tokinoe
