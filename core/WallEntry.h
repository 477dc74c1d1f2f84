// The schedule entry record: a fixed 1536-byte layout that is also the file
// format of "WallPaper.dat", shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tokinoe {

// Length byte followed by N bytes of code page 932 text. Bytes past the length
// carry no meaning and are never compared.
template <std::size_t N>
struct TShortString {
    static constexpr std::size_t Capacity = N;
    std::uint8_t Len;
    char Text[N];

    // The raw code page 932 bytes.
    std::string Bytes() const { return std::string(Text, Len); }
    bool Empty() const { return Len == 0; }
    // Stores at most N bytes; cuts before a double-byte character that would
    // not fit whole. Returns false when the text had to be cut.
    bool Assign(std::string_view cp932);
};

// Number of bytes of a code page 932 string that fit in `capacity` without
// splitting a double-byte character.
std::size_t Cp932CutLength(std::string_view cp932, std::size_t capacity);

template <std::size_t N>
bool TShortString<N>::Assign(std::string_view cp932)
{
    const std::size_t n = Cp932CutLength(cp932, N);
    for (std::size_t i = 0; i < n; ++i)
        Text[i] = cp932[i];
    Len = static_cast<std::uint8_t>(n);
    return n == cp932.size();
}

#pragma pack(push, 1)
// An overlay picture's block. X and Y sit at odd offsets inside the block but
// at even offsets inside the record, which is why the whole record is packed
// and its gaps are spelled out.
struct TOverlay {
    TShortString<255> Path;
    std::uint8_t Gap0;
    std::uint16_t X;
    std::uint16_t Y;
    std::uint8_t Transparent;
};

struct TWallEntry {
    std::uint8_t Active;
    TShortString<255> ImagePath;
    std::uint8_t ByFolder;
    std::uint8_t LastTurn;
    std::uint8_t Gap259;
    std::uint16_t Months;
    std::uint8_t Gap262[2];
    std::uint32_t Days;
    std::uint8_t Weekdays;
    std::uint8_t Gap269[3];
    std::uint32_t Hours;
    std::uint16_t Minutes;
    std::uint8_t Layout;
    std::uint8_t Gap279;
    std::uint32_t BackColor;
    std::uint8_t ReloadCurrent;
    TOverlay OverlayA;
    TOverlay OverlayB;
    TShortString<80> CaptionText;
    std::uint8_t CaptionPos;
    std::uint8_t Gap891;
    std::uint32_t FontColor;
    std::uint8_t FontSize;
    TShortString<30> FontName;
    std::uint8_t FontStyle;
    std::uint8_t Outline;
    std::uint8_t Gap930[2];
    std::uint32_t OutlineColor;
    std::uint8_t CalendarOn;
    std::uint8_t CalendarPos;
    std::uint8_t CalendarSize;
    std::uint8_t CalendarColors;
    std::uint8_t EraseOnExit;
    TShortString<255> SoundPath;
    TShortString<255> ProgramPath;
    std::uint8_t Reserved[83];
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<TWallEntry>);
static_assert(std::is_trivially_copyable_v<TWallEntry>);
static_assert(sizeof(TWallEntry) == 1536);
static_assert(offsetof(TWallEntry, Active) == 0);
static_assert(offsetof(TWallEntry, ImagePath) == 1);
static_assert(offsetof(TWallEntry, ByFolder) == 257);
static_assert(offsetof(TWallEntry, LastTurn) == 258);
static_assert(offsetof(TWallEntry, Months) == 260);
static_assert(offsetof(TWallEntry, Days) == 264);
static_assert(offsetof(TWallEntry, Weekdays) == 268);
static_assert(offsetof(TWallEntry, Hours) == 272);
static_assert(offsetof(TWallEntry, Minutes) == 276);
static_assert(offsetof(TWallEntry, Layout) == 278);
static_assert(offsetof(TWallEntry, BackColor) == 280);
static_assert(offsetof(TWallEntry, ReloadCurrent) == 284);
static_assert(offsetof(TWallEntry, OverlayA) + offsetof(TOverlay, Path) == 285);
static_assert(offsetof(TWallEntry, OverlayA) + offsetof(TOverlay, X) == 542);
static_assert(offsetof(TWallEntry, OverlayA) + offsetof(TOverlay, Y) == 544);
static_assert(offsetof(TWallEntry, OverlayA) + offsetof(TOverlay, Transparent) == 546);
static_assert(offsetof(TWallEntry, OverlayB) + offsetof(TOverlay, Path) == 547);
static_assert(offsetof(TWallEntry, OverlayB) + offsetof(TOverlay, X) == 804);
static_assert(offsetof(TWallEntry, OverlayB) + offsetof(TOverlay, Y) == 806);
static_assert(offsetof(TWallEntry, OverlayB) + offsetof(TOverlay, Transparent) == 808);
static_assert(offsetof(TWallEntry, CaptionText) == 809);
static_assert(offsetof(TWallEntry, CaptionPos) == 890);
static_assert(offsetof(TWallEntry, FontColor) == 892);
static_assert(offsetof(TWallEntry, FontSize) == 896);
static_assert(offsetof(TWallEntry, FontName) == 897);
static_assert(offsetof(TWallEntry, FontStyle) == 928);
static_assert(offsetof(TWallEntry, Outline) == 929);
static_assert(offsetof(TWallEntry, OutlineColor) == 932);
static_assert(offsetof(TWallEntry, CalendarOn) == 936);
static_assert(offsetof(TWallEntry, CalendarPos) == 937);
static_assert(offsetof(TWallEntry, CalendarSize) == 938);
static_assert(offsetof(TWallEntry, CalendarColors) == 939);
static_assert(offsetof(TWallEntry, EraseOnExit) == 940);
static_assert(offsetof(TWallEntry, SoundPath) == 941);
static_assert(offsetof(TWallEntry, ProgramPath) == 1197);
static_assert(offsetof(TWallEntry, Reserved) == 1453);

namespace EntryDefaults {
inline constexpr std::uint8_t FontSize = 12;
// "ＭＳ ゴシック" in code page 932.
inline constexpr std::uint8_t FontName[14] = {13, 0x82, 0x6C, 0x82, 0x72, 0x20, 0x83,
                                              0x53, 0x83, 0x56, 0x83, 0x62, 0x83, 0x4E};
inline constexpr std::uint8_t CalendarPos = 6;
inline constexpr std::uint8_t CalendarSize = 1;
inline constexpr std::uint8_t CalendarColors = 3;
}  // namespace EntryDefaults

// Sets every field to its default. Gaps, the reserved tail and string bytes
// past each length are left as they were.
void ClearEntry(TWallEntry& entry);

// Field-by-field equality: gaps, the reserved tail and stale string bytes are
// ignored; strings compare exactly (letter case counts).
bool SameEntry(const TWallEntry& a, const TWallEntry& b);

// A record zero-filled and then cleared: the default entry.
TWallEntry DefaultEntry();

// Byte order of the file is little-endian; these convert one record between
// the host's order and the file's. Identity on little-endian hosts.
void EntryToFileOrder(TWallEntry& entry);
void EntryFromFileOrder(TWallEntry& entry);

}  // namespace tokinoe
