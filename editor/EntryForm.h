// The entry form: what each control of the editor's pages shows for an
// entry and what it stores back, on plain values (UTF-8 text, COLORREF
// colours, list indexes), so that every front end only copies them to and
// from its widgets.
#pragma once

#include "compose/Placement.h"
#include "core/WallEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tokinoe::editor {

// The check-box groups of the first page, in the order of their masks.
enum TMaskGroup { GroupMonths, GroupWeekdays, GroupDays, GroupHours, GroupMinutes, GroupCount };

// Boxes of a group: 12 months, 7 weekdays, 31 days (the last is the month
// end), 24 hours, 12 five-minute slots. Bit i of the mask is box i.
int GroupSize(int group);
// "１月", "日曜", "月末", "０時", "０分", "10分"...: full-width digits below 10
// minutes, as the first page has always shown them.
std::string BoxCaption(int group, int box);
std::uint32_t MaskOf(const TWallEntry& entry, int group);
// Stores only the bits that have a box.
void SetMask(TWallEntry& entry, int group, std::uint32_t mask);
// The group's toggle button: any ticked box clears the group, none fills it.
std::uint32_t ToggledMask(int group, std::uint32_t mask);

// The nine positions of the lists of the second and third pages.
const std::vector<std::string>& PositionItems();
// Display modes (拡大, 全面, 並べる, then the nine positions).
const std::vector<std::string>& LayoutItems();
const std::vector<std::string>& CalendarSizeItems();
const std::vector<std::string>& CalendarColorItems();
// The run options of the guide page, by their stored values.
const std::vector<std::string>& RunModeItems();
const std::vector<std::string>& CpuCheckItems();

// The text fields of an entry, each refused whole (see core/FieldText.h).
enum class TTextField { ImagePath, OverlayA, OverlayB, Caption, FontName, SoundPath, ProgramPath };
// The Japanese refusal of `utf8` for `field`; empty when the field can hold it.
std::string RefusalOf(TTextField field, std::string_view utf8);

struct TOverlayView {
    std::string Path;
    int X = 0;
    int Y = 0;
    bool Transparent = false;
};

// What the pages show of one entry. A list index of -1 is a list with no
// item selected: shown for a stored value outside the list, and storing it
// keeps the stored value.
struct TEntryView {
    std::string ImagePath;
    bool ByFolder = false;
    std::array<std::uint32_t, GroupCount> Masks{};
    int Layout = -1;
    std::uint32_t BackColor = 0;
    std::array<TOverlayView, 2> Overlays{};
    std::string CaptionText;
    std::string FontName;
    int FontSize = 0;  // points; the record holds 0..255
    std::uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::uint32_t FontColor = 0;
    int CaptionPos = -1;
    bool Outline = false;
    std::uint32_t OutlineColor = 0;
    bool CalendarOn = false;
    int CalendarPos = -1;
    int CalendarSize = -1;
    int CalendarColors = -1;
    bool EraseOnExit = false;
    bool ReloadCurrent = false;
    std::string SoundPath;
    std::string ProgramPath;
};

// "size12": the font button's caption.
std::string FontButtonText(int points);
// The font size a chosen size is stored as.
int StoredFontSize(int points);

// The position calculator of an overlay: item 0 is the list's blank line,
// 1..9 the positions; a picture of pictureW x pictureH is placed on the
// screen by the composer's own rule, within the spin boxes' 0..2000.
inline constexpr int OverlaySpinMax = 2000;
TPoint OverlayPosition(int item, int pictureW, int pictureH, int screenW, int screenH);

// The typed boxes: caption, sound and program. Each keeps what the user
// typed while the field cannot hold it.
enum TTypedBox { TypedCaption, TypedSound, TypedProgram, TypedCount };

struct TStoreOutcome {
    // Refusals to report now, one per line of the message.
    std::vector<std::string> Refusals;
    // Fields shown on labels whose text was refused: the label goes back to
    // the entry's value.
    bool ImagePathRefused = false;
    std::array<bool, 2> OverlayRefused{};
    bool FontRefused = false;
    std::string Message() const;
};

class TEntryForm {
public:
    // What the pages show for `entry`; every typed box becomes storable.
    TEntryView Show(const TWallEntry& entry);
    // Stores what the pages show into `entry`. A text that code page 932
    // cannot hold, or not in its field's bytes, is refused whole: its field
    // keeps the entry's value, every other field is stored. A typed box's
    // refusal is reported when its text turns unstorable, not again at every
    // store while it stays so.
    TStoreOutcome Store(const TEntryView& shown, TWallEntry& entry);
    // Why the typed box's text is not stored; empty while it is.
    const std::string& TypedRefusal(TTypedBox box) const { return TypedRefusal_[box]; }

private:
    std::array<std::string, TypedCount> TypedRefusal_;
};

}  // namespace tokinoe::editor
