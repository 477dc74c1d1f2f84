// The editor's main window: the strip of six thumbnails over the 100
// entries, the four pages bound to the selected entry, and the bottom row.
#pragma once

#include "qt/editor/EditorDialogs.h"
#include "qt/editor/PictureCache.h"
#include "qt/editor/Widgets.h"
#include "core/Schedule.h"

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
class QMediaPlayer;
class QAudioOutput;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace tokinoe::editor {

class TTestForm;

// The check-box groups of the first page, in the order of their masks.
enum TMaskGroup { GroupMonths, GroupWeekdays, GroupDays, GroupHours, GroupMinutes, GroupCount };

class TSetForm : public QWidget {
    Q_OBJECT
public:
    // Edits `schedule`, which lives as long as the window; loads it at once.
    TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent = nullptr);
    ~TSetForm() override;

    int SelectedEntry() const { return SelectedEntry_; }
    int SelectedPanel() const { return SelectedPanel_; }
    TSchedule& Schedule() { return Schedule_; }
    TTestForm* TestForm() const { return TestForm_; }

    // Copies entry `index` into the controls; stores nothing.
    void ShowEntry(int index);
    // Copies the controls into entry `index`. A text that code page 932
    // cannot hold, or not in its field's bytes, is refused whole: its field
    // keeps the entry's value, every other field is stored, and
    // TEncodingError then names the text. A typed box keeps what the user
    // typed, and its refusal is raised once, not again at every store while
    // the text stays unstorable; a label goes back to the entry's value.
    void StoreEntry(int index);

    // The screen the position calculator places overlays on.
    QSize ScreenSize() const { return ScreenSize_; }
    void SetScreenSize(QSize size) { ScreenSize_ = size; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildStrip();
    void BuildPageBasic(QWidget* page);
    void BuildPageExtended(QWidget* page);
    void BuildPageTricks(QWidget* page);
    void BuildPageGuide(QWidget* page);
    void BuildBottomRow();
    void BuildHelpers();
    QToolButton* FlatButton(QWidget* parent, const char* name, int x, int y, int w, int h,
                            const char* hint, int glyph);
    void Bind(QWidget* control);

    void FormCreate();
    void LoadReadMe();
    void ScrollBar1Change();
    void Image0Click(int tag);
    void SpeedButtonBackClick();
    void SpeedButtonNextClick();
    void SpeedButtonClearClick();
    void SpeedButtonAllClearClick();
    void ToggleGroup(int group);
    void SpeedButtonNClick();
    void SpeedButtonEx1Click(int overlay, bool remove);
    void ComboBoxEx1Change(int overlay, int item);
    void SpeedButtonBcClick();
    void SpeedButtonTxCClick();
    void SpeedButtonTxClick();
    void SpeedButtonSoundClick();
    void SpeedButtonExeClick();
    void N1Click();
    void N2Click();
    void MediaPlayer1Notify();
    void LabelHClick();
    void LabelV4Click();
    // Hands a link to the desktop; when that fails, says so, with `failed`
    // as the box's first line.
    void OpenWithDesktop(const QUrl& url, const QString& failed);
    void SpeedButtonTestClick();
    bool FormClose();

    void StoreSelected();
    void ShowOverlayPicture(int overlay, const QString& path);
    void SetCaptionFont(const QString& family, std::uint8_t style, const QColor& color);
    const TWallEntry& Selected() const;
    std::optional<QString> ChooseFile(QFileDialog* dialog, const QString& current);
    std::string SelectedSoundPath() const;

    TSchedule& Schedule_;
    std::unique_ptr<TEditorDialogs> Dialogs_;
    TThumbnailCache Thumbnails_;
    TPictureCache Pictures_;
    int SelectedEntry_ = 0;
    int SelectedPanel_ = 0;
    bool LoadFailed_ = false;
    QSize ScreenSize_;

    // Strip and bottom row.
    QScrollBar* ScrollBar1_ = nullptr;
    std::array<TPanel*, 6> Panels_{};
    std::array<TImage*, 6> Images_{};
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
    QMediaPlayer* MediaPlayer1_ = nullptr;
    QAudioOutput* AudioOutput_ = nullptr;
    TTestForm* TestForm_ = nullptr;

    std::vector<QObject*> Bound_;
};

}  // namespace tokinoe::editor
