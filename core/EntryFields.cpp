/*
 * Builds one table through which callers read and write an entry's fields by name, without knowing
 * the struct's members. Two macros turn a member into a row, pairing its name with a getter and a
 * setter that work on the entry passed to them, so the table itself holds no entry data. A caller
 * looks at IsString first and then uses only the matching half of the row.
 */
#include "core/EntryFields.h"

namespace tokinoe {

namespace {

// The getter widens to 32 bits, so a negative value in a signed member arrives sign-extended: -1
// reads as 0xFFFFFFFF even where bits is 16. The setter casts back to the member's own type
// without a range check; an 8-bit unsigned member given 300 would hold 44. The string half stays
// value-initialized, so calling one of its functions throws std::bad_function_call.
#define TOKINOE_NUMBER(overlay, name, member, bits)                                        \
    TField{overlay, false,                                                                 \
           TNumberField{name, bits,                                                        \
                        [](const TWallEntry& e) { return std::uint32_t(e.member); },       \
                        [](TWallEntry& e, std::uint32_t v) {                               \
                            e.member = static_cast<decltype(e.member)>(v);                 \
                        }},                                                                \
           {}}
// The capacity is taken from the member's type and follows it when that changes. decltype does not
// evaluate its operand, so the member, even a nested one such as OverlayA.Path, can be named
// without an object.
#define TOKINOE_STRING(overlay, name, member)                                              \
    TField{overlay, true, {},                                                              \
           TStringField{name, decltype(TWallEntry::member)::Capacity,                      \
                        [](const TWallEntry& e) { return e.member.Bytes(); },              \
                        [](TWallEntry& e, const std::string& v) { e.member.Assign(v); }}}

}  // namespace

const std::vector<TField>& EntryFields()
{
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends. A name alone is not a unique key: Path, X, Y and Transparent occur under both
    // overlays, so a lookup must compare Overlay too, which is null for the entry's own fields.
    static const std::vector<TField> fields = {
        TOKINOE_NUMBER(nullptr, "Active", Active, 8),
        TOKINOE_STRING(nullptr, "ImagePath", ImagePath),
        TOKINOE_NUMBER(nullptr, "ByFolder", ByFolder, 8),
        TOKINOE_NUMBER(nullptr, "LastTurn", LastTurn, 8),
        TOKINOE_NUMBER(nullptr, "Months", Months, 16),
        TOKINOE_NUMBER(nullptr, "Days", Days, 32),
        TOKINOE_NUMBER(nullptr, "Weekdays", Weekdays, 8),
        TOKINOE_NUMBER(nullptr, "Hours", Hours, 32),
        TOKINOE_NUMBER(nullptr, "Minutes", Minutes, 16),
        TOKINOE_NUMBER(nullptr, "Layout", Layout, 8),
        TOKINOE_NUMBER(nullptr, "BackColor", BackColor, 32),
        TOKINOE_NUMBER(nullptr, "ReloadCurrent", ReloadCurrent, 8),
        TOKINOE_STRING("OverlayA", "Path", OverlayA.Path),
        TOKINOE_NUMBER("OverlayA", "X", OverlayA.X, 16),
        TOKINOE_NUMBER("OverlayA", "Y", OverlayA.Y, 16),
        TOKINOE_NUMBER("OverlayA", "Transparent", OverlayA.Transparent, 8),
        TOKINOE_STRING("OverlayB", "Path", OverlayB.Path),
        TOKINOE_NUMBER("OverlayB", "X", OverlayB.X, 16),
        TOKINOE_NUMBER("OverlayB", "Y", OverlayB.Y, 16),
        TOKINOE_NUMBER("OverlayB", "Transparent", OverlayB.Transparent, 8),
        TOKINOE_STRING(nullptr, "CaptionText", CaptionText),
        TOKINOE_NUMBER(nullptr, "CaptionPos", CaptionPos, 8),
        TOKINOE_NUMBER(nullptr, "FontColor", FontColor, 32),
        TOKINOE_NUMBER(nullptr, "FontSize", FontSize, 8),
        TOKINOE_STRING(nullptr, "FontName", FontName),
        TOKINOE_NUMBER(nullptr, "FontStyle", FontStyle, 8),
        TOKINOE_NUMBER(nullptr, "Outline", Outline, 8),
        TOKINOE_NUMBER(nullptr, "OutlineColor", OutlineColor, 32),
        TOKINOE_NUMBER(nullptr, "CalendarOn", CalendarOn, 8),
        TOKINOE_NUMBER(nullptr, "CalendarPos", CalendarPos, 8),
        TOKINOE_NUMBER(nullptr, "CalendarSize", CalendarSize, 8),
        TOKINOE_NUMBER(nullptr, "CalendarColors", CalendarColors, 8),
        TOKINOE_NUMBER(nullptr, "EraseOnExit", EraseOnExit, 8),
        TOKINOE_STRING(nullptr, "SoundPath", SoundPath),
        TOKINOE_STRING(nullptr, "ProgramPath", ProgramPath),
    };
    return fields;
}

}  // namespace tokinoe
