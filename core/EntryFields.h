// The record's fields by their names (JSON's for dump and import), one by one.
#pragma once

#include "core/WallEntry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tokinoe {

struct TNumberField {
    const char* Name;
    int Bits;  // 8, 16 or 32
    std::function<std::uint32_t(const TWallEntry&)> Get;
    std::function<void(TWallEntry&, std::uint32_t)> Set;
};

struct TStringField {
    const char* Name;
    std::size_t Capacity;
    std::function<std::string(const TWallEntry&)> Get;       // code page 932 bytes
    std::function<void(TWallEntry&, const std::string&)> Set;  // fits the capacity
};

// A field of the record or of one of its overlays, in record order.
struct TField {
    const char* Overlay;  // "OverlayA", "OverlayB" or nullptr
    bool IsString;
    TNumberField Number;
    TStringField String;
};

const std::vector<TField>& EntryFields();

}  // namespace tokinoe
