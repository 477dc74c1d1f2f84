#include "core/WallEntry.h"

#include "platform/Cp932.h"

#include <bit>
#include <cstring>

namespace tokinoe {

namespace {

template <std::size_t N>
void ClearString(TShortString<N>& s)
{
    s.Len = 0;
}

template <std::size_t N>
bool SameString(const TShortString<N>& a, const TShortString<N>& b)
{
    return a.Len == b.Len && std::memcmp(a.Text, b.Text, a.Len) == 0;
}

template <typename T>
T ByteSwap(T v)
{
    if constexpr (sizeof(T) == 2)
        return static_cast<T>((v >> 8) | (v << 8));
    else
        return static_cast<T>(((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) |
                              ((v >> 24) & 0xFF));
}

void SwapMultiByteFields(TWallEntry& e)
{
    e.Months = ByteSwap(e.Months);
    e.Days = ByteSwap(e.Days);
    e.Hours = ByteSwap(e.Hours);
    e.Minutes = ByteSwap(e.Minutes);
    e.BackColor = ByteSwap(e.BackColor);
    e.OverlayA.X = ByteSwap(e.OverlayA.X);
    e.OverlayA.Y = ByteSwap(e.OverlayA.Y);
    e.OverlayB.X = ByteSwap(e.OverlayB.X);
    e.OverlayB.Y = ByteSwap(e.OverlayB.Y);
    e.FontColor = ByteSwap(e.FontColor);
    e.OutlineColor = ByteSwap(e.OutlineColor);
}

}  // namespace

std::size_t Cp932CutLength(std::string_view s, std::size_t capacity)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + width > capacity || i + width > s.size())
            break;
        i += width;
    }
    return i;
}

void ClearEntry(TWallEntry& e)
{
    e.Active = 0;
    ClearString(e.ImagePath);
    e.ByFolder = 0;
    e.LastTurn = 0;
    e.Months = 0;
    e.Days = 0;
    e.Weekdays = 0;
    e.Hours = 0;
    e.Minutes = 0;
    e.Layout = 0;
    e.BackColor = 0;
    e.ReloadCurrent = 0;
    for (TOverlay* o : {&e.OverlayA, &e.OverlayB}) {
        ClearString(o->Path);
        o->X = 0;
        o->Y = 0;
        o->Transparent = 0;
    }
    ClearString(e.CaptionText);
    e.CaptionPos = 0;
    e.FontColor = 0;
    e.FontSize = EntryDefaults::FontSize;
    std::memcpy(&e.FontName, EntryDefaults::FontName, sizeof EntryDefaults::FontName);
    e.FontStyle = 0;
    e.Outline = 0;
    e.OutlineColor = 0;
    e.CalendarOn = 0;
    e.CalendarPos = EntryDefaults::CalendarPos;
    e.CalendarSize = EntryDefaults::CalendarSize;
    e.CalendarColors = EntryDefaults::CalendarColors;
    e.EraseOnExit = 0;
    ClearString(e.SoundPath);
    ClearString(e.ProgramPath);
}

TWallEntry DefaultEntry()
{
    TWallEntry e;
    std::memset(&e, 0, sizeof e);
    ClearEntry(e);
    return e;
}

bool SameEntry(const TWallEntry& a, const TWallEntry& b)
{
    auto sameOverlay = [](const TOverlay& x, const TOverlay& y) {
        return SameString(x.Path, y.Path) && x.X == y.X && x.Y == y.Y &&
               x.Transparent == y.Transparent;
    };
    return a.Active == b.Active && SameString(a.ImagePath, b.ImagePath) &&
           a.ByFolder == b.ByFolder && a.LastTurn == b.LastTurn && a.Months == b.Months &&
           a.Days == b.Days && a.Weekdays == b.Weekdays && a.Hours == b.Hours &&
           a.Minutes == b.Minutes && a.Layout == b.Layout && a.BackColor == b.BackColor &&
           a.ReloadCurrent == b.ReloadCurrent && sameOverlay(a.OverlayA, b.OverlayA) &&
           sameOverlay(a.OverlayB, b.OverlayB) && SameString(a.CaptionText, b.CaptionText) &&
           a.CaptionPos == b.CaptionPos && a.FontColor == b.FontColor &&
           a.FontSize == b.FontSize && SameString(a.FontName, b.FontName) &&
           a.FontStyle == b.FontStyle && a.Outline == b.Outline &&
           a.OutlineColor == b.OutlineColor && a.CalendarOn == b.CalendarOn &&
           a.CalendarPos == b.CalendarPos && a.CalendarSize == b.CalendarSize &&
           a.CalendarColors == b.CalendarColors && a.EraseOnExit == b.EraseOnExit &&
           SameString(a.SoundPath, b.SoundPath) && SameString(a.ProgramPath, b.ProgramPath);
}

void EntryToFileOrder(TWallEntry& e)
{
    if constexpr (std::endian::native == std::endian::big)
        SwapMultiByteFields(e);
    else
        (void)e;
}

void EntryFromFileOrder(TWallEntry& e)
{
    EntryToFileOrder(e);
}

}  // namespace tokinoe
