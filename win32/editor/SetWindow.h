// The editor's main window on Windows ("ときのえ　（壁紙登録）", window class
// TSetForm): the strip of six thumbnails over the 100 entries, the four
// pages bound to the selected entry, and the bottom row. The rules live in
// editor/ (entry form, strip, session); this window makes the controls at
// the places of the layout (SetWindowLayout.cpp) and copies values to and
// from them.
#pragma once

#include "core/Schedule.h"
#include "editor/EntryForm.h"
#include "editor/Session.h"
#include "editor/Strip.h"
#include "win32/common/MciPlayer.h"
#include "win32/editor/EditorDialogs.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace tokinoe::editor {

class TPreviewWindow;

class TSetWindow {
public:
    static constexpr const wchar_t* ClassName = L"TSetForm";
    static constexpr int ClientWidth = 505;
    static constexpr int ClientHeight = 529;

    // Makes the window (hidden) and loads `schedule`, which lives as long as
    // the window. Throws std::system_error when the window cannot be made.
    TSetWindow(HINSTANCE instance, TSchedule& schedule,
               std::unique_ptr<TWinEditorDialogs> dialogs = nullptr);
    ~TSetWindow();
    TSetWindow(const TSetWindow&) = delete;
    TSetWindow& operator=(const TSetWindow&) = delete;

    HWND Handle() const { return Window_; }
    // The control of the layout with this id (SetWindowIds.h).
    HWND Control(int id) const;
    int SelectedEntry() const { return Strip_.SelectedEntry(); }
    TSchedule& Schedule() { return Schedule_; }
    TPreviewWindow& Preview() { return *Preview_; }
    // Whether the window has closed (the schedule saved, or left unsaved by
    // the user's choice).
    bool Closed() const { return Closed_; }

    // Copies entry `index` into the controls; stores nothing.
    void ShowEntry(int index);
    // Copies the controls into entry `index`; a refused text is told in a
    // box after every other field is stored.
    void StoreEntry(int index);

    // The screen the position calculator places overlays on.
    SIZE ScreenSize() const { return ScreenSize_; }
    void SetScreenSize(SIZE size) { ScreenSize_ = size; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code, HWND control);
    void OnScroll(HWND control, int request, int thumb);
    // Runs a handler; a failure is told in a box and the window goes on.
    template <class F>
    void Guarded(F&& handler);
    void ShowError(const std::string& text);

    // Making the controls (SetWindowLayout.cpp).
    void BuildWindow();
    void BuildStrip();
    void BuildPageBasic(HWND page);
    void BuildPageExtended(HWND page);
    void BuildPageTricks(HWND page);
    void BuildPageGuide(HWND page);
    void BuildBottomRow();
    HWND Make(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int x, int y,
              int w, int h, int id, DWORD exStyle = 0);
    HWND MakeFlatButton(HWND parent, int id, int x, int y, int w, int h, const char* hint,
                        int glyph, const std::string& caption = {});
    HWND MakeRadioGroup(HWND parent, int id, int firstItem, const char* caption, int x, int y, int w,
                        int h, const std::vector<std::string>& items, int columns);
    HWND MakeList(HWND parent, int id, int x, int y, int w, const std::vector<std::string>& items);
    HWND MakeCheckBox(HWND parent, int id, int x, int y, int w, int h, const std::string& caption);

    void LoadAtStart();
    void LoadReadMe();
    void ShowPage(int index);

    // Strip and bottom row.
    void ShowStrip();
    void SelectPanel(int panel);
    void MoveEntryBack();
    void MoveEntryNext();
    void ResetSelected();
    void ResetAll();
    void ChoosePicture();
    void OpenPreview();
    void Close();

    // Pages.
    void ToggleGroup(int group);
    void ChooseOverlay(int overlay);
    void RemoveOverlay(int overlay);
    void PlaceOverlay(int overlay, int item);
    void ChooseBackColor();
    void ChooseOutlineColor();
    void ChooseCaptionFont();
    void ChooseSound();
    void ChooseProgram();
    void PlaySound();
    void StopSound();
    void SoundOver(const std::optional<TMciError>& failure);
    void OpenHelp();
    void WriteMail();

    void StoreSelected();
    const TWallEntry& Selected() const;
    void ShowOverlayPicture(int overlay, const std::string& path);
    void SetCaptionFont(const std::wstring& face, std::uint8_t style, COLORREF color);
    // A chosen file the field cannot hold is refused before anything changes.
    std::optional<std::string> ChooseFile(TFileKind kind, const std::string& current, TTextField field);
    int RadioIndex(int firstItem, int count) const;
    void SetRadioIndex(int firstItem, int count, int index);
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);
    int ListIndex(int id) const;
    void SetListIndex(int id, int index);
    int SpinPosition(int id) const;
    void SetSpinPosition(int id, int position);
    std::string SelectedSoundPath() const;

    HINSTANCE Instance_;
    TSchedule& Schedule_;
    std::unique_ptr<TWinEditorDialogs> Dialogs_;
    TEditorSession Session_;
    TEntryForm EntryForm_;
    TStrip Strip_;
    SIZE ScreenSize_{0, 0};

    HWND Window_ = nullptr;
    HWND Tooltips_ = nullptr;
    HFONT Font_ = nullptr;       // ＭＳ Ｐゴシック 9 points
    HFONT GothicFont_ = nullptr; // ＭＳ ゴシック 9 points
    HFONT LinkFont_ = nullptr;
    HFONT CaptionFont_ = nullptr;  // the caption box's, at 12 points
    std::array<HWND, 4> Pages_{};
    std::map<int, HWND> Controls_;
    HMENU PopupMenu1_ = nullptr;
    // The caption box's font as the entry holds it, and its chosen size.
    std::wstring CaptionFace_;
    std::uint8_t CaptionStyle_ = 0;
    COLORREF CaptionColor_ = 0;
    int CaptionPoints_ = 0;
    HBRUSH CaptionBackground_ = nullptr;
    // Set while ShowEntry fills the controls, whose change notices are then
    // not edits.
    bool Showing_ = false;
    bool Closed_ = false;

    std::unique_ptr<TMciPlayer> MediaPlayer1_;
    // The file the sound test plays; empty when it has ended or stopped.
    std::string PlayingSound_;
    std::unique_ptr<TPreviewWindow> Preview_;
    // The strip's thumbnails and the overlays' previews, by file and size,
    // each kept with the file's stamp when it was made: a picture is decoded
    // once until its file changes.
    static constexpr int ThumbnailSide = 60;
    static constexpr int OverlaySide = 40;
    struct TSmallPicture;
    const TSmallPicture& SmallPicture(const std::string& path, int side);
    std::map<std::pair<std::string, int>, std::shared_ptr<TSmallPicture>> SmallPictures_;
};

}  // namespace tokinoe::editor
