// The questions and choosers the editor puts to the user, behind one class
// so that tests can answer them without a modal loop.
#pragma once

#include "platform/Result.h"
#include "core/Schedule.h"
#include "editor/Session.h"

#include <QColor>
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class QColorDialog;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace tokinoe::editor {

struct TQtFontChoice {
    QString Family;
    int Points = 9;
    std::uint8_t Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    QColor Color = Qt::black;
};

// The font dialog with effects: typeface, style, size, underline,
// strike-out and colour. It shows exactly what the caption's record can
// hold: the typefaces that schedule files name (under those names) before
// the installed ones, and the four styles regular, italic, bold and bold
// italic for every face, drawn slanted or emboldened where the face lacks
// them. Shown on a choice, it gives that choice back unchanged until the
// user changes something, including a typeface that is not installed.
class TFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFontDialog(QWidget* parent);
    TQtFontChoice Choice() const;
    void SetChoice(const TQtFontChoice& choice);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillFamilies();
    void SelectFamily(const QString& family);
    void SelectSize(int points);
    void ShowColor();
    void ShowSample();
    QLineEdit* FamilyEdit_;
    QListWidget* FamilyList_;
    QLineEdit* StyleEdit_;
    QListWidget* StyleList_;
    QLineEdit* SizeEdit_;
    QListWidget* SizeList_;
    QCheckBox* StrikeOut_;
    QCheckBox* Underline_;
    QToolButton* ColorButton_;
    QLabel* Sample_;
    QComboBox* WritingSystem_;
    QString Family_;
    // A stored typeface that is neither installed nor a schedule name.
    std::optional<QString> Unlisted_;
    int Points_ = 9;
    QColor Color_ = Qt::black;
};

// The stock file dialog (Qt's own, where the desktop gives no other) with
// what it leaves out: each column of its detailed list is made as wide as
// what it shows, once a folder has been read (Qt sizes them for short
// English texts), and so is the list of places, the dialog widening at the
// first folder of each showing to show them all; and the completion list of
// the name box goes with the dialog when a choice in it closes the dialog,
// instead of staying over the window underneath.
class TFileDialog : public QFileDialog {
    Q_OBJECT
public:
    TFileDialog(QWidget* parent, const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FitColumns();
    bool Prepared_ = false;
    bool Widened_ = false;
};

class TEditorDialogs {
public:
    virtual ~TEditorDialogs() = default;
    // "全て初期化します" with OK and Cancel; true on OK.
    virtual bool ConfirmAllClear(QWidget* parent);
    // Shows a prepared file dialog; the chosen file, or nothing on cancel.
    virtual std::optional<QString> ChooseFile(QFileDialog& dialog);
    virtual std::optional<QColor> ChooseColor(QColorDialog& dialog);
    virtual std::optional<TQtFontChoice> ChooseFont(TFontDialog& dialog);
    virtual TSaveFailedAnswer SaveFailed(QWidget* parent, const QString& reason);
    virtual TUnreadAnswer SaveOverUnreadFile(QWidget* parent, const QString& file);
    // The file was changed by another program while the editor had it, and
    // some fields were changed there and here: whose to keep, or Cancel to
    // go on editing.
    virtual TConflictChoice ChooseOnConflict(QWidget* parent, const QString& file,
                                             const std::vector<TFieldConflict>& conflicts);
    // Help page and mail link, handed to the desktop; a failure says why.
    virtual platform::TResult OpenUrl(const QUrl& url);
};

}  // namespace tokinoe::editor
