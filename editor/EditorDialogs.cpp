#include "editor/EditorDialogs.h"

#include "editor/EditorSettings.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tokinoe::editor {

namespace {
QString Title()
{
    return QString::fromUtf8(AppTitle);
}
}  // namespace

TFontDialog::TFontDialog(QWidget* parent)
    : QDialog(parent), Font_(new QFontDialog(this)), ColorButton_(new QToolButton(this))
{
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QString::fromUtf8("フォント"));
    // The stock dialog serves as the typeface, size and effects part.
    Font_->setWindowFlags(Qt::Widget);
    Font_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QString::fromUtf8("色:"), this));
    ColorButton_->setObjectName(QStringLiteral("FontColorButton"));
    ColorButton_->setFixedSize(60, 22);
    colorRow->addWidget(ColorButton_);
    colorRow->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ColorButton_, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(Color_, this);
        if (c.isValid()) {
            Color_ = c;
            ShowColor();
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Font_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    TFontChoice first;
    first.Family = QString::fromUtf8("ＭＳ Ｐゴシック");
    SetChoice(first);
}

TFontChoice TFontDialog::Choice() const
{
    const QFont f = Font_->currentFont();
    TFontChoice c;
    c.Family = f.family();
    c.Points = std::max(1, static_cast<int>(std::lround(f.pointSizeF())));
    c.Style = static_cast<std::uint8_t>((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) |
                                        (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
    c.Color = Color_;
    return c;
}

void TFontDialog::SetChoice(const TFontChoice& choice)
{
    QFont f(choice.Family);
    f.setPointSize(std::max(1, choice.Points));
    f.setBold((choice.Style & 1) != 0);
    f.setItalic((choice.Style & 2) != 0);
    f.setUnderline((choice.Style & 4) != 0);
    f.setStrikeOut((choice.Style & 8) != 0);
    Font_->setCurrentFont(f);
    Color_ = choice.Color;
    ShowColor();
}

void TFontDialog::ShowColor()
{
    QPixmap swatch(48, 14);
    swatch.fill(Color_);
    QPainter(&swatch).drawRect(0, 0, 47, 13);
    ColorButton_->setIcon(QIcon(swatch));
    ColorButton_->setIconSize(swatch.size());
}

bool TEditorDialogs::ConfirmAllClear(QWidget* parent)
{
    return QMessageBox::information(parent, Title(), QString::fromUtf8("全て初期化します"),
                                    QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<QString> TEditorDialogs::ChooseFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QColor> TEditorDialogs::ChooseColor(QColorDialog& dialog)
{
    // A cancelled choice is not the last one chosen: the next showing opens
    // on the colour last confirmed.
    const QColor before = dialog.currentColor();
    if (dialog.exec() != QDialog::Accepted) {
        dialog.setCurrentColor(before);
        return std::nullopt;
    }
    return dialog.selectedColor();
}

std::optional<TFontChoice> TEditorDialogs::ChooseFont(TFontDialog& dialog)
{
    const TFontChoice before = dialog.Choice();
    if (dialog.exec() != QDialog::Accepted) {
        dialog.SetChoice(before);
        return std::nullopt;
    }
    return dialog.Choice();
}

TSaveFailedAnswer TEditorDialogs::SaveFailed(QWidget* parent, const QString& reason)
{
    QMessageBox box(QMessageBox::Critical, Title(),
                    QString::fromUtf8("設定を保存できませんでした。\n%1").arg(reason), QMessageBox::NoButton,
                    parent);
    QPushButton* keep = box.addButton(QString::fromUtf8("編集を続ける"), QMessageBox::RejectRole);
    box.addButton(QString::fromUtf8("保存せずに終了"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == keep ? TSaveFailedAnswer::KeepEditing
                                       : TSaveFailedAnswer::QuitWithoutSaving;
}

TUnreadAnswer TEditorDialogs::SaveOverUnreadFile(QWidget* parent, const QString& file)
{
    QMessageBox box(QMessageBox::Warning, Title(),
                    QString::fromUtf8("起動時に「%1」を読み込めませんでした。\n"
                                      "保存すると、このファイルの元の内容は失われます。")
                        .arg(file),
                    QMessageBox::NoButton, parent);
    QPushButton* keep = box.addButton(QString::fromUtf8("編集を続ける"), QMessageBox::RejectRole);
    QPushButton* save = box.addButton(QString::fromUtf8("上書き保存"), QMessageBox::AcceptRole);
    box.addButton(QString::fromUtf8("保存せずに終了"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == keep)
        return TUnreadAnswer::KeepEditing;
    return box.clickedButton() == save ? TUnreadAnswer::Save : TUnreadAnswer::QuitWithoutSaving;
}

void TEditorDialogs::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

}  // namespace tokinoe::editor
