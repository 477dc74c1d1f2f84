// The editor's flow, once for every window: it owns the session over the
// file, the entry form, the strip, the small pictures, the read-me and the
// sound test's state, has one handler per user action, and asks its view
// (SetView.h) only what a window must do. No handler throws: a failure is
// told in the view's box and the window goes on.
#pragma once

#include "core/Schedule.h"
#include "editor/EntryForm.h"
#include "editor/PictureCache.h"
#include "editor/Session.h"
#include "editor/SetView.h"
#include "editor/Strip.h"

#include <array>
#include <exception>
#include <string>

namespace tokinoe::editor {

class TSetController {
public:
    // Edits `schedule`, which outlives the controller, through `view`.
    TSetController(TSchedule& schedule, TSetView& view);

    // The screen the position calculator places overlays on.
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return ScreenWidth_; }
    int ScreenHeight() const { return ScreenHeight_; }

    TSchedule& Schedule() { return Schedule_; }
    const TStrip& Strip() const { return Strip_; }
    int SelectedEntry() const { return Strip_.SelectedEntry(); }
    TPictureCache& Pictures() { return Pictures_; }
    // The sound the test plays; empty when none.
    const std::string& PlayingSound() const { return PlayingSound_; }

    // At the start: the file read (a failure or a damaged file told), the
    // strip at its start, the guide page filled.
    void Load();

    // The strip.
    void Scroll(int position);
    void SelectPanel(int panel);
    void MoveBack();
    void MoveNext();
    void ResetSelected();
    void ResetAll();

    // What the pages show goes into the selected entry: after any edit of a
    // box, a list or a spin control.
    void StoreShown();
    void ToggleGroup(int group);
    // A display mode, a run option: stored at once.
    void ChooseLayout(int item);
    void SetRunMode(int mode);
    void SetCpuCheck(int check);

    // The choosers.
    void ChoosePicture();
    void ChooseOverlay(int overlay);
    void RemoveOverlay(int overlay);
    // The overlay's position list: item 1..9 places it on the screen.
    void PlaceOverlay(int overlay, int item);
    void ChooseBackColor();
    void ChooseOutlineColor();
    void ChooseCaptionFont();
    void ChooseSound();
    void ChooseProgram();

    // The sound button's menu, and the player's end (a failure with it).
    void PlaySound();
    void StopSound();
    void SoundOver(const std::optional<TSoundFailure>& failure);

    void OpenHelp();
    void WriteMail();
    // The mail program ended at once with a failure `status`.
    void LinkFailed(unsigned status);
    void OpenPreview();
    // The window's close: saves by the session's rules; true when the
    // window may close.
    bool Close();

    // Runs `handler`; a failure is told in the view's box.
    template <class F>
    void Guarded(F&& handler)
    {
        try {
            handler();
        } catch (const std::exception& e) {
            TellFailure(e);
        }
    }
    // The text the user reads for `e`; the system's own words go to the
    // error output.
    static std::string Describe(const std::exception& e);

private:
    TWallEntry& Selected();
    void TellFailure(const std::exception& e);
    void ShowStrip();
    void ShowSelected();
    TSmallPicture OverlayPicture(const std::string& path, std::string& failures);
    // Stores `shown` into the selected entry and shows what was refused.
    void Store(const TEntryView& shown);
    void ShowTypedRefusals();
    std::optional<std::string> ChooseFile(TFileKind kind, const std::string& current, TTextField field);
    // Hands `target` to the system; when that fails, says so with `failed`
    // first and `advice` (what to do) after it.
    void OpenWithSystem(const std::string& target, bool isLink, const std::string& failed,
                        const std::string& advice);
    void LoadGuide();

    TSchedule& Schedule_;
    TSetView& View_;
    TEditorSession Session_;
    TEntryForm EntryForm_;
    TStrip Strip_;
    TPictureCache Pictures_;
    int ScreenWidth_ = 0;
    int ScreenHeight_ = 0;
    // The panels as last shown: a new selection changes only their frames.
    TStripView Panels_{};
    // The natural sizes of the overlays shown, for the position calculator.
    std::array<TSmallPicture, 2> Overlays_{};
    std::string PlayingSound_;
};

// The read-me beside the programs, found in any letter case and decoded
// (UTF-8 when it is, else code page 932); empty when there is none.
std::string ReadMeText(const std::string& folder);

}  // namespace tokinoe::editor
