#include "editor/EntryForm.h"

#include "platform/Cp932.h"
#include "core/CivilDate.h"
#include "core/FieldText.h"

#include <algorithm>

namespace tokinoe::editor {

namespace {

// "１２" for 12: the digits of the first page's captions are full-width.
std::string FullWidth(int n)
{
    std::string s;
    for (const char c : std::to_string(n)) {
        // U+FF10 + digit: EF BC 90..99 in UTF-8.
        s += "\xEF\xBC";
        s += static_cast<char>(0x90 + (c - '0'));
    }
    return s;
}

template <std::size_t N>
std::string TextOf(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

struct TFieldInfo {
    const char* What;
    std::size_t Capacity;
};

TFieldInfo InfoOf(TTextField field)
{
    constexpr std::size_t path = decltype(TWallEntry::ImagePath)::Capacity;
    switch (field) {
    case TTextField::ImagePath: return {"画像ファイル名", path};
    case TTextField::OverlayA: return {"追加画像 A", path};
    case TTextField::OverlayB: return {"追加画像 B", path};
    case TTextField::Caption: return {"文字", decltype(TWallEntry::CaptionText)::Capacity};
    case TTextField::FontName: return {"フォント名", decltype(TWallEntry::FontName)::Capacity};
    case TTextField::SoundPath: return {"音声ファイル名", path};
    case TTextField::ProgramPath: return {"起動ファイル名", path};
    }
    return {"", 0};
}

// Stores `utf8` into `target` when the field admits it; the refusal's text
// otherwise, the field keeping its value.
template <std::size_t N>
std::string StoreText(TShortString<N>& target, TTextField field, const std::string& utf8)
{
    const TFieldInfo info = InfoOf(field);
    const TFieldText admitted = AdmitFieldText(utf8, info.Capacity);
    if (!admitted.Ok())
        return JapaneseRefusal(admitted, info.What, utf8, info.Capacity);
    target.Assign(admitted.Bytes);
    return {};
}

int ShownIndex(int value, std::size_t count)
{
    return value >= 0 && static_cast<std::size_t>(value) < count ? value : -1;
}

std::uint8_t StoredIndex(int shown, std::uint8_t previous)
{
    return shown < 0 ? previous : static_cast<std::uint8_t>(shown);
}

std::uint32_t GroupBits(int group)
{
    return GroupSize(group) >= 32 ? 0xFFFFFFFFU : (1U << GroupSize(group)) - 1;
}

}  // namespace

int GroupSize(int group)
{
    static constexpr int sizes[GroupCount] = {12, 7, 31, 24, 12};
    return sizes[group];
}

std::string BoxCaption(int group, int box)
{
    switch (group) {
    case GroupMonths: return FullWidth(box + 1) + "月";
    case GroupWeekdays: return std::string(WeekdayNames[box]) + "曜";
    case GroupDays: return box == 30 ? "月末" : FullWidth(box + 1) + "日";
    case GroupHours: return FullWidth(box) + "時";
    default: return (box < 2 ? FullWidth(box * 5) : std::to_string(box * 5)) + "分";
    }
}

std::uint32_t MaskOf(const TWallEntry& e, int group)
{
    switch (group) {
    case GroupMonths: return e.Months;
    case GroupWeekdays: return e.Weekdays;
    case GroupDays: return e.Days;
    case GroupHours: return e.Hours;
    default: return e.Minutes;
    }
}

void SetMask(TWallEntry& e, int group, std::uint32_t mask)
{
    mask &= GroupBits(group);
    switch (group) {
    case GroupMonths: e.Months = static_cast<std::uint16_t>(mask); break;
    case GroupWeekdays: e.Weekdays = static_cast<std::uint8_t>(mask); break;
    case GroupDays: e.Days = mask; break;
    case GroupHours: e.Hours = mask; break;
    default: e.Minutes = static_cast<std::uint16_t>(mask); break;
    }
}

std::uint32_t ToggledMask(int group, std::uint32_t mask)
{
    return (mask & GroupBits(group)) != 0 ? 0 : GroupBits(group);
}

const std::vector<std::string>& PositionItems()
{
    static const std::vector<std::string> items = {"左上", "左中", "左下", "中上", "中央",
                                                   "中下", "右上", "右中", "右下"};
    return items;
}

const std::vector<std::string>& LayoutItems()
{
    static const std::vector<std::string> items = [] {
        std::vector<std::string> modes = {"拡大", "全面", "並べる"};
        modes.insert(modes.end(), PositionItems().begin(), PositionItems().end());
        return modes;
    }();
    return items;
}

const std::vector<std::string>& CalendarSizeItems()
{
    static const std::vector<std::string> items = {"小", "中", "大"};
    return items;
}

const std::vector<std::string>& CalendarColorItems()
{
    static const std::vector<std::string> items = {"赤＆黒", "赤＆白", "赤＆黒＆枠", "赤＆白＆枠"};
    return items;
}

const std::vector<std::string>& RunModeItems()
{
    static const std::vector<std::string> items = {"常駐", "起動後終了"};
    return items;
}

const std::vector<std::string>& CpuCheckItems()
{
    static const std::vector<std::string> items = {"監視しない", "負荷が５０％以上なら壁紙を変更しない"};
    return items;
}

std::string RefusalOf(TTextField field, std::string_view utf8)
{
    const TFieldInfo info = InfoOf(field);
    return JapaneseRefusal(AdmitFieldText(utf8, info.Capacity), info.What, utf8, info.Capacity);
}

std::string FontButtonText(int points)
{
    return "size" + std::to_string(points);
}

int StoredFontSize(int points)
{
    // The size is one byte in the record.
    return std::clamp(points, 0, 255);
}

TPoint OverlayPosition(int item, int pictureW, int pictureH, int screenW, int screenH)
{
    if (item < 1 || item > PositionCount)
        return {0, 0};
    const TPoint at = AnchoredPlacement(item - 1, pictureW, pictureH, screenW, screenH, TMargins::Picture);
    return {std::clamp(at.X, 0, OverlaySpinMax), std::clamp(at.Y, 0, OverlaySpinMax)};
}

std::string TStoreOutcome::Message() const
{
    std::string message;
    for (const std::string& r : Refusals)
        message += (message.empty() ? "" : "\n") + r;
    return message;
}

TEntryView TEntryForm::Show(const TWallEntry& e)
{
    TypedRefusal_ = {};
    TEntryView v;
    v.ImagePath = TextOf(e.ImagePath);
    v.ByFolder = e.ByFolder != 0;
    for (int g = 0; g < GroupCount; ++g)
        v.Masks[static_cast<std::size_t>(g)] = MaskOf(e, g);
    v.Layout = e.Layout;
    v.BackColor = e.BackColor;
    const TOverlay* overlays[2] = {&e.OverlayA, &e.OverlayB};
    for (std::size_t k = 0; k < 2; ++k)
        v.Overlays[k] = {TextOf(overlays[k]->Path), overlays[k]->X, overlays[k]->Y,
                         overlays[k]->Transparent != 0};
    v.CaptionText = TextOf(e.CaptionText);
    v.FontName = TextOf(e.FontName);
    v.FontSize = e.FontSize;
    v.FontStyle = e.FontStyle;
    v.FontColor = e.FontColor;
    v.CaptionPos = ShownIndex(e.CaptionPos, PositionItems().size());
    v.Outline = e.Outline != 0;
    v.OutlineColor = e.OutlineColor;
    v.CalendarOn = e.CalendarOn != 0;
    v.CalendarPos = ShownIndex(e.CalendarPos, PositionItems().size());
    v.CalendarSize = ShownIndex(e.CalendarSize, CalendarSizeItems().size());
    v.CalendarColors = ShownIndex(e.CalendarColors, CalendarColorItems().size());
    v.EraseOnExit = e.EraseOnExit != 0;
    v.ReloadCurrent = e.ReloadCurrent != 0;
    v.SoundPath = TextOf(e.SoundPath);
    v.ProgramPath = TextOf(e.ProgramPath);
    return v;
}

TStoreOutcome TEntryForm::Store(const TEntryView& v, TWallEntry& e)
{
    TStoreOutcome out;
    auto label = [&](auto& field, TTextField which, const std::string& text) {
        std::string refusal = StoreText(field, which, text);
        if (refusal.empty())
            return false;
        out.Refusals.push_back(std::move(refusal));
        return true;
    };
    auto typed = [&](auto& field, TTextField which, TTypedBox box, const std::string& text) {
        std::string refusal = StoreText(field, which, text);
        if (!refusal.empty() && TypedRefusal_[box].empty())
            out.Refusals.push_back(refusal);
        TypedRefusal_[box] = std::move(refusal);
    };

    out.ImagePathRefused = label(e.ImagePath, TTextField::ImagePath, v.ImagePath);
    e.ByFolder = v.ByFolder ? 1 : 0;
    for (int g = 0; g < GroupCount; ++g)
        SetMask(e, g, v.Masks[static_cast<std::size_t>(g)]);
    if (v.Layout >= 0)
        e.Layout = static_cast<std::uint8_t>(v.Layout);
    e.BackColor = v.BackColor;
    TOverlay* overlays[2] = {&e.OverlayA, &e.OverlayB};
    const TTextField names[2] = {TTextField::OverlayA, TTextField::OverlayB};
    for (std::size_t k = 0; k < 2; ++k) {
        TOverlay& dst = *overlays[k];
        const TOverlayView& src = v.Overlays[k];
        out.OverlayRefused[k] = label(dst.Path, names[k], src.Path);
        dst.X = static_cast<std::uint16_t>(std::clamp(src.X, 0, OverlaySpinMax));
        dst.Y = static_cast<std::uint16_t>(std::clamp(src.Y, 0, OverlaySpinMax));
        dst.Transparent = src.Transparent ? 1 : 0;
    }
    typed(e.CaptionText, TTextField::Caption, TypedCaption, v.CaptionText);
    out.FontRefused = label(e.FontName, TTextField::FontName, v.FontName);
    e.FontColor = v.FontColor;
    e.FontSize = static_cast<std::uint8_t>(StoredFontSize(v.FontSize));
    e.CaptionPos = StoredIndex(v.CaptionPos, e.CaptionPos);
    e.FontStyle = v.FontStyle;
    e.Outline = v.Outline ? 1 : 0;
    e.OutlineColor = v.OutlineColor;
    e.CalendarOn = v.CalendarOn ? 1 : 0;
    e.CalendarPos = StoredIndex(v.CalendarPos, e.CalendarPos);
    e.CalendarSize = StoredIndex(v.CalendarSize, e.CalendarSize);
    e.CalendarColors = StoredIndex(v.CalendarColors, e.CalendarColors);
    e.EraseOnExit = v.EraseOnExit ? 1 : 0;
    e.ReloadCurrent = v.ReloadCurrent ? 1 : 0;
    typed(e.SoundPath, TTextField::SoundPath, TypedSound, v.SoundPath);
    typed(e.ProgramPath, TTextField::ProgramPath, TypedProgram, v.ProgramPath);
    return out;
}

}  // namespace tokinoe::editor
