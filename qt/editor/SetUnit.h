// The editor's main window: the strip of six thumbnails over the 100
// entries, the four pages bound to the selected entry, and the bottom row.
// The rules live in editor/ (entry form, strip, session); this window builds
// the controls (one file per page) and copies values to and from them.
#pragma once

#include "qt/editor/EditorDialogs.h"
#include "qt/editor/PictureCache.h"
#include "qt/editor/Widgets.h"
#include "qt/common/MediaPlayer.h"
#include "core/Schedule.h"
#include "editor/EntryForm.h"
#include "editor/Session.h"
#include "editor/Strip.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace tokinoe::editor {

class TTestForm;

class TSetForm : public QWidget {
    Q_OBJECT
public:
    // Edits `schedule`, which lives as long as the window; loads it at once.
    TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent = nullptr);
    ~TSetForm() override;

    int SelectedEntry() const { return Strip_.SelectedEntry(); }
    int SelectedPanel() const { return Strip_.SelectedPanel(); }
    TSchedule& Schedule() { return Schedule_; }
    TTestForm* TestForm() const { return TestForm_; }

    // Copies entry `index` into the controls; stores nothing.
    void ShowEntry(int index);
    // Copies the controls into entry `index` (see TEntryForm::Store); a
    // refused text raises TEncodingError naming it, after every other field
    // is stored. A typed box keeps what the user typed, with the reason on
    // its tooltip; a label goes back to the entry's value.
    void StoreEntry(int index);

    // The screen the position calculator places overlays on.
    QSize ScreenSize() const { return ScreenSize_; }
    void SetScreenSize(QSize size) { ScreenSize_ = size; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TCloseDialogs;

    // Building, one file per part of the window.
    void BuildWindow();
    void BuildStrip();       // SetStrip.cpp
    void BuildBottomRow();   // SetStrip.cpp
    void BuildHelpers();     // SetStrip.cpp
    void BuildPageBasic(QWidget* page);     // SetPageBasic.cpp
    void BuildPageExtended(QWidget* page);  // SetPageExtended.cpp
    void BuildPageTricks(QWidget* page);    // SetPageTricks.cpp
    void BuildPageGuide(QWidget* page);     // SetPageGuide.cpp
    // The control stores the selected entry when a key or button is
    // released on it.
    void Bind(QWidget* control);

    void LoadAtStart();
    void LoadReadMe();

    // Strip and bottom row.
    void ShowStrip();
    void SelectPanel(int panel);
    void MoveEntryBack();
    void MoveEntryNext();
    void ResetSelected();
    void ResetAll();
    void ChoosePicture();
    void OpenPreview();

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
    void PlaySound();       // the sound button's menu: 再生
    void StopSound();       // ... and 停止
    void SoundFinished();
    void OpenHelp();
    void WriteMail();
    // Hands a link to the desktop; when that fails, says so, with `failed`
    // as the box's first line.
    // `advice`: what to do when the desktop could not open it, if `failed`
    // does not say.
    void OpenWithDesktop(const QUrl& url, const QString& failed, const QString& advice);

    void StoreSelected();
    void ShowOverlayPicture(int overlay, const QString& path);
    void SetCaptionFont(const QString& family, std::uint8_t style, const QColor& color);
    void ShowTypedRefusal(TTypedBox box, QLineEdit* edit);
    const TWallEntry& Selected() const;
    // A chosen file the field cannot hold is refused here, before anything
    // changes.
    std::optional<QString> ChooseFile(QFileDialog* dialog, const QString& current, TTextField field);
    std::string SelectedSoundPath() const;

    TSchedule& Schedule_;
    std::unique_ptr<TEditorDialogs> Dialogs_;
    TEditorSession Session_;
    TEntryForm EntryForm_;
    TStrip Strip_;
    TThumbnailCache Thumbnails_;
    TPictureCache Pictures_;
    QSize ScreenSize_;

    // Strip and bottom row.
    QScrollBar* ScrollBar1_ = nullptr;
    std::array<TPanel*, TStrip::PanelCount> Panels_{};
    std::array<TImage*, TStrip::PanelCount> Images_{};
    QLabel* LabelN_ = nullptr;
    QCheckBox* CheckBoxN_ = nullptr;
    QTabWidget* PageControl1_ = nullptr;

    // First page.
    std::array<std::vector<QCheckBox*>, GroupCount> Boxes_;

    // Second page.
    TRadioGroup* RadioGroupSw_ = nullptr;
    TShape* ShapeBc_ = nullptr;
    struct TOverlayControls {
        TImage* Image = nullptr;
        QLabel* Label = nullptr;
        QCheckBox* Transparent = nullptr;
        QLineEdit* EditX = nullptr;
        QLineEdit* EditY = nullptr;
        TUpDown* UpDownX = nullptr;
        TUpDown* UpDownY = nullptr;
        QComboBox* Calculator = nullptr;
    };
    std::array<TOverlayControls, 2> Overlays_{};
    QCheckBox* CheckBoxCalendar_ = nullptr;
    QComboBox* ComboBoxCalendar_ = nullptr;
    QComboBox* ComboBoxCalendarS_ = nullptr;
    QComboBox* ComboBoxCalendarC_ = nullptr;

    // Third page.
    QLineEdit* EditTx_ = nullptr;
    // The caption's chosen size; the box itself always shows 12 points.
    int CaptionPoints_ = 0;
    QToolButton* SpeedButtonTx_ = nullptr;
    QComboBox* ComboBoxTx_ = nullptr;
    QCheckBox* CheckBoxTx_ = nullptr;
    TShape* ShapeTx_ = nullptr;
    QCheckBox* CheckBoxAdult_ = nullptr;
    QCheckBox* CheckBoxReload_ = nullptr;
    QToolButton* SpeedButtonSound_ = nullptr;
    QLineEdit* EditSound_ = nullptr;
    QLineEdit* EditExe_ = nullptr;

    // Fourth page.
    TRadioGroup* RadioGroupOp_ = nullptr;
    TRadioGroup* RadioGroupCpu_ = nullptr;
    QPlainTextEdit* MemoH_ = nullptr;
    QLabel* LabelV1_ = nullptr;

    // Helpers.
    QFileDialog* OpenDialog1_ = nullptr;
    QFileDialog* OpenDialog2_ = nullptr;
    QFileDialog* OpenDialog3_ = nullptr;
    QColorDialog* ColorDialog1_ = nullptr;
    TFontDialog* FontDialog1_ = nullptr;
    QMenu* PopupMenu1_ = nullptr;
    // The sound test does not wait for the media library: a failure is
    // told in a box when it is known.
    TMediaPlayer MediaPlayer1_{false};
    // The file the sound test plays; empty when it has ended or been
    // stopped.
    std::string PlayingSound_;
    TTestForm* TestForm_ = nullptr;

    std::vector<QObject*> Bound_;
};

}  // namespace tokinoe::editor
