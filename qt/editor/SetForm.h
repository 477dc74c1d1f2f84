// The editor's main window on Qt: the strip of six thumbnails over the 100
// entries, the four pages bound to the selected entry, and the bottom row.
// A view of the editor's controller: it makes its controls from the layout
// table, hands every user action to the controller and copies what the
// controller shows to its widgets and back.
#pragma once

#include "qt/editor/EditorDialogs.h"
#include "qt/editor/Widgets.h"
#include "qt/common/MediaPlayer.h"
#include "core/Schedule.h"
#include "editor/SetController.h"
#include "editor/SetLayout.h"
#include "editor/SetView.h"

#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace tokinoe::editor {

class TTestForm;

class TSetForm : public QWidget, public TSetView {
    Q_OBJECT
public:
    // Edits `schedule`, which lives as long as the window; loads it at once.
    TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent = nullptr);
    ~TSetForm() override;

    TSetController& Controller() { return Controller_; }
    int SelectedEntry() const { return Controller_.Strip().SelectedEntry(); }
    int SelectedPanel() const { return Controller_.Strip().SelectedPanel(); }
    TSchedule& Schedule() { return Controller_.Schedule(); }
    TTestForm* TestForm() const { return TestForm_; }

    // The screen the position calculator places overlays on.
    QSize ScreenSize() const { return {Controller_.ScreenWidth(), Controller_.ScreenHeight()}; }
    void SetScreenSize(QSize size) { Controller_.SetScreenSize(size.width(), size.height()); }

    // The view.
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
    TUnreadAnswer SaveOverUnreadFile(const std::string& file) override;
    TConflictChoice ChooseOnConflict(const std::string& file, const std::vector<TFieldConflict>& conflicts) override;
    TSaveFailedAnswer SaveFailed(const std::string& reason) override;
    void Tell(const std::string& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building (SetFormBuild.cpp): the controls of the layout table, then
    // the wiring of each to its handler.
    void BuildWindow();
    QWidget* Make(const TControlDef& def, QWidget* parent, QWidget* previous);
    void Wire();
    void BuildHelpers();
    // The control stores the shown entry when a key or button is released
    // on it.
    void Bind(QWidget* control);
    template <class T = QWidget>
    T* Control(int id) const
    {
        return static_cast<T*>(Controls_.at(id));
    }

    void CopyToControls(const TEntryView& v, bool newEntry);
    void SetCaptionFont(const std::string& family, std::uint8_t style, std::uint32_t color);

    TSetController Controller_;
    std::unique_ptr<TEditorDialogs> Dialogs_;
    std::map<int, QWidget*> Controls_;
    // The thumbnails the panels show, to draw only those that changed.
    std::array<std::shared_ptr<const TPicture>, TStrip::PanelCount> Thumbnails_{};
    std::array<std::vector<QCheckBox*>, GroupCount> Boxes_;

    // The caption's font as the page shows it: the box always shows 12
    // points, the chosen size is on the font button.
    std::string CaptionFamily_;
    std::uint8_t CaptionStyle_ = 0;
    std::uint32_t CaptionColor_ = 0;
    int CaptionPoints_ = 0;

    QFileDialog* OpenDialog1_ = nullptr;
    QFileDialog* OpenDialog2_ = nullptr;
    QFileDialog* OpenDialog3_ = nullptr;
    QColorDialog* ColorDialog1_ = nullptr;
    TFontDialog* FontDialog1_ = nullptr;
    QMenu* PopupMenu1_ = nullptr;
    // The sound test does not wait for the media library: a failure is
    // told in a box when it is known.
    TMediaPlayer MediaPlayer1_{false};
    TTestForm* TestForm_ = nullptr;
    std::vector<QObject*> Bound_;
};

}  // namespace tokinoe::editor
