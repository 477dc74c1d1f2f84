// The editor's main window on Windows ("ときのえ　（壁紙登録）", window class
// TSetForm): a view of the editor's controller (editor/SetController.h).
// It makes its controls from the layout table (editor/SetLayout.h), hands
// every notice of a control to the controller's handler, and copies what
// the controller shows to the controls and back; the choosers, boxes and
// questions go through TWinEditorDialogs.
#pragma once

// First: it keeps the system's macros off the view's names.
#include "win32/editor/EditorDialogs.h"

#include "core/Schedule.h"
#include "editor/SetController.h"
#include "editor/SetLayout.h"
#include "editor/SetView.h"
#include "win32/common/MciPlayer.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace tokinoe::editor {

class TPreviewWindow;

class TSetWindow final : public TSetView {
public:
    static constexpr const wchar_t* ClassName = L"TSetForm";

    // Makes the window (hidden) and loads `schedule`, which lives as long as
    // the window. Throws std::system_error when the window cannot be made.
    TSetWindow(HINSTANCE instance, TSchedule& schedule, std::unique_ptr<TWinEditorDialogs> dialogs = nullptr);
    ~TSetWindow() override;
    TSetWindow(const TSetWindow&) = delete;
    TSetWindow& operator=(const TSetWindow&) = delete;

    HWND Handle() const { return Window_; }
    // The dots an inch the window is laid out for: its monitor's.
    int Dpi() const { return Dpi_; }
    // The control of the layout with this id (editor::ids).
    HWND Control(int id) const;
    // The one tooltip window of the flat buttons' hints and the typed
    // boxes' refusals.
    HWND Tooltips() const { return Tooltips_; }
    TSetController& Controller() { return Controller_; }
    int SelectedEntry() const { return Controller_.SelectedEntry(); }
    TSchedule& Schedule() { return Controller_.Schedule(); }
    TPreviewWindow& Preview() { return *Preview_; }
    // Whether the window has closed (the schedule saved, or left unsaved by
    // the user's choice).
    bool Closed() const { return Closed_; }

    // The screen the position calculator places overlays on.
    SIZE ScreenSize() const { return {Controller_.ScreenWidth(), Controller_.ScreenHeight()}; }
    void SetScreenSize(SIZE size) { Controller_.SetScreenSize(size.cx, size.cy); }

    // TSetView.
    void ShowStrip(const TStripView& strip) override;
    void ShowScroll(int position) override;
    void ShowEntry(const TEntryView& view) override;
    void UpdateEntry(const TEntryView& view) override;
    TEntryView ReadEntry() override;
    void ShowOverlayPicture(int overlay, const TSmallPicture& picture) override;
    void ShowPositionItem(int overlay, int item) override;
    void ShowTypedRefusal(TTypedBox box, const std::string& reason) override;
    void ShowRunOptions(int runMode, int cpuCheck) override;
    void ShowGuide(const std::string& readMe, const std::string& version) override;
    std::optional<std::string> ChooseFile(TFileKind kind, const std::string& current) override;
    std::optional<std::uint32_t> ChooseColor() override;
    std::optional<TFontChoice> ChooseFont(const TFontChoice& current) override;
    bool ConfirmAllClear() override;
    std::optional<TSoundFailure> PlaySound(const std::string& path) override;
    void StopSound() override;
    platform::TResult Open(const std::string& fileOrLink, bool isLink) override;
    void RunPreview() override;

    // TCloseQuestions.
    TUnreadAnswer SaveOverUnreadFile(const std::string& file) override;
    TConflictChoice ChooseOnConflict(const std::string& file, const std::vector<TFieldConflict>& conflicts) override;
    TSaveFailedAnswer SaveFailed(const std::string& reason) override;
    void Tell(const std::string& message) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code, HWND control);
    void OnScroll(HWND control, int request, int thumb);
    void ShowPage(int index);
    void Close();
    // The window moved to a monitor of another figure: the fonts, the client
    // area and every control at `dpi`, the window at `suggested` (or
    // centred on its work area when null).
    void SetDpi(int dpi, const RECT* suggested);

    // Making the controls from the layout table (SetWindowLayout.cpp): one
    // maker a kind of control.
    void BuildWindow();
    void MakeControl(const TControlDef& def);
    // The window a control is made in (its panel, page or this window) and
    // its place there at the window's dots an inch.
    HWND ParentOf(const TControlDef& def, RECT& place) const;
    HWND Make(const TControlDef& def, const wchar_t* cls, DWORD style, DWORD exStyle = 0);
    HWND MakeDrawnControl(const TControlDef& def, int kind);
    void MakePages(const TControlDef& tabs);
    void MakeRadioItems(const TControlDef& group);
    void MakeList(const TControlDef& def);
    // The fonts at the window's dots an inch.
    void MakeFonts();
    HFONT FontOf(const TControlDef& def) const;
    // Every control at its place and in its font at the window's dots an
    // inch; what holds text is widened to its text where the font needs it.
    void LayOut();
    void PlacePages(const TControlDef& tabs);
    void PlaceList(const TControlDef& def, HWND list, RECT place);

    // Copying an entry's values to the controls: each control is set only
    // when it shows something else, so a box being typed in keeps its
    // cursor.
    void Fill(const TEntryView& v);
    void SetCaptionFont(const std::string& face, std::uint8_t style, std::uint32_t color);
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);
    int RadioIndex(int firstItem, int count) const;
    void SetRadioIndex(int firstItem, int count, int index);
    int ListIndex(int id) const;
    void SetListIndex(int id, int index);
    int SpinPosition(int id) const;
    void SetSpinPosition(int id, int position);
    void SetTextOf(int id, const std::string& utf8);
    void SetColorOf(int id, std::uint32_t color);

    HINSTANCE Instance_;
    std::unique_ptr<TWinEditorDialogs> Dialogs_;
    TSetController Controller_;

    HWND Window_ = nullptr;
    HWND Tooltips_ = nullptr;
    int Dpi_ = 96;
    HFONT Font_ = nullptr;         // ＭＳ Ｐゴシック 9 points
    HFONT GothicFont_ = nullptr;   // ＭＳ ゴシック 9 points
    HFONT LinkFont_ = nullptr;
    HFONT CaptionFont_ = nullptr;  // the caption box's, at 12 points
    std::array<HWND, 4> Pages_{};
    std::map<int, HWND> Controls_;
    // The radio groups' items, placed on their page.
    std::vector<TControlDef> RadioItems_;
    // The number edit a spin control made next in the table sets.
    HWND LastNumberEdit_ = nullptr;
    HMENU PopupMenu1_ = nullptr;
    // The caption's font as the page shows it: face, style, colour and the
    // chosen size (the box itself always shows 12 points).
    std::string CaptionFace_;
    std::uint8_t CaptionStyle_ = 0;
    std::uint32_t CaptionColor_ = 0;
    int CaptionPoints_ = -1;
    HBRUSH CaptionBackground_ = nullptr;
    // The thumbnails the panels show, so that a panel whose picture stays is
    // not drawn again.
    std::array<std::shared_ptr<const TPicture>, 6> Thumbnails_{};
    std::array<std::shared_ptr<const TPicture>, 2> OverlayPictures_{};
    // Set while the controls are filled, whose change notices are then not
    // edits.
    bool Showing_ = false;
    bool Closed_ = false;

    std::unique_ptr<TMciPlayer> MediaPlayer1_;
    std::unique_ptr<TPreviewWindow> Preview_;
};

}  // namespace tokinoe::editor
