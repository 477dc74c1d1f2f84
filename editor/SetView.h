// What the editor's logic asks of its window: to show an entry, the strip
// and the pages' other texts, to read the pages back, to open a chooser, a
// question or a box, to play a sound and to hand a link to the system. A
// front end (Qt, Win32) implements it over its widgets; the tests implement
// it with a recorder, so the editor's rules run without a toolkit.
#pragma once

#include "editor/EntryForm.h"
#include "editor/PictureCache.h"
#include "editor/Session.h"
#include "editor/Strip.h"
#include "platform/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tokinoe::editor {

// The three file choosers, each keeping the file of its last use.
enum class TFileKind { Picture, Sound, Program };

// The font chooser's answer: what the caption's record can hold.
struct TFontChoice {
    std::string Family;
    int Points = 9;
    std::uint8_t Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::uint32_t Color = 0;  // 0x00BBGGRR
    bool operator==(const TFontChoice&) const = default;
};

// One panel of the strip.
struct TPanelView {
    int Number = 0;  // the entry's number as the user counts, from 1
    TSmallPicture Thumbnail;  // empty: the panel shows its number
    bool Selected = false;
};
using TStripView = std::array<TPanelView, TStrip::PanelCount>;

// Why a sound test cannot play: `Reason` for the box, `Detail` (the
// player's own words and codes) for the error output.
struct TSoundFailure {
    std::string Reason;
    std::string Detail;
};

class TSetView : public TCloseQuestions {
public:
    // The strip's panels; a changed panel is drawn again whole.
    virtual void ShowStrip(const TStripView& strip) = 0;
    // The scroll bar's position, set without its change notice.
    virtual void ShowScroll(int position) = 0;
    // A newly selected entry: every control, and the overlays' position
    // lists back to their blank line.
    virtual void ShowEntry(const TEntryView& view) = 0;
    // The selected entry after an action: a control already showing its
    // value is left alone (a box being typed in keeps its cursor).
    virtual void UpdateEntry(const TEntryView& view) = 0;
    // What the pages show, for storing into the selected entry.
    virtual TEntryView ReadEntry() = 0;
    virtual void ShowOverlayPicture(int overlay, const TSmallPicture& picture) = 0;
    // An overlay's position list, at `item` (0 is its blank line).
    virtual void ShowPositionItem(int overlay, int item) = 0;
    // Why a typed box's text is not stored (its tip); empty when it is.
    virtual void ShowTypedRefusal(TTypedBox box, const std::string& reason) = 0;
    virtual void ShowRunOptions(int runMode, int cpuCheck) = 0;
    // The guide page: the read-me (UTF-8, lines apart by '\n') and the
    // version line.
    virtual void ShowGuide(const std::string& readMe, const std::string& version) = 0;

    // The choosers: the chosen value, or nothing on cancel. A file chooser
    // opens on `current`, a file that exists, or where it was last used
    // when `current` is empty.
    virtual std::optional<std::string> ChooseFile(TFileKind kind, const std::string& current) = 0;
    virtual std::optional<std::uint32_t> ChooseColor() = 0;
    // Opens on `current`; OK without a change gives it back.
    virtual std::optional<TFontChoice> ChooseFont(const TFontChoice& current) = 0;
    // "全て初期化します" with OK and Cancel; true on OK.
    virtual bool ConfirmAllClear() = 0;

    // Plays a sound file, closing what played before; a failure found
    // before it returns is given back, a later one comes to
    // TSetController::SoundOver.
    virtual std::optional<TSoundFailure> PlaySound(const std::string& path) = 0;
    virtual void StopSound() = 0;
    // A help file or a link handed to the system. On Windows a mail program
    // that ends at once with a failure comes later to
    // TSetController::LinkFailed.
    virtual platform::TResult Open(const std::string& fileOrLink, bool isLink) = 0;
    // The year preview, modal.
    virtual void RunPreview() = 0;
};

}  // namespace tokinoe::editor
