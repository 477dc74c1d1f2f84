/*
 * Shows the editor's questions and choosers and turns the answers into plain values. The font
 * dialog keeps typeface, size and colour in fields but style and effects in its widgets; Choice
 * joins them and SetChoice spreads them out again. User input reaches the sample through signals,
 * and code that fills the family and size widgets blocks those signals so that its own changes do
 * not come back as input. The file dialog adjusts Qt's own widgets once they are shown. The
 * question boxes treat Escape as the answer that changes nothing.
 */
#include "qt/editor/EditorDialogs.h"

#include "editor/EditorTexts.h"
#include "platform/ShellOpen.h"
#include "qt/common/Fonts.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace tokinoe::editor {

namespace {
QString Title()
{
    return QString::fromUtf8(AppTitle);
}
}  // namespace

namespace {

// The four styles the record can hold, as the list offers them.
struct TStyleItem {
    const char* Name;
    std::uint8_t Bits;
};
// The order here is only the order of the rows. SetChoice finds a row by its Bits, so rows may be
// moved, but the values 0 to 3 must all stay present for every style to find its row.
constexpr TStyleItem StyleItems[] = {{"標準", 0}, {"斜体", 2}, {"太字", 1}, {"太字 斜体", 3}};

// The letter after & in the text becomes a shortcut that moves the focus to the buddy, which a
// plain label could not take itself.
QLabel* Accel(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

bool IsScheduleFamily(const QString& family)
{
    return std::any_of(std::begin(ScheduleFamilies), std::end(ScheduleFamilies),
                       [&](const char* f) { return family == QString::fromUtf8(f); });
}

}  // namespace

// Builds the widgets, lays them out, connects them and only then loads a first choice, so that the
// handlers already work when SetChoice selects the style row.
TFontDialog::TFontDialog(QWidget* parent)
    : QDialog(parent),
      FamilyEdit_(new QLineEdit(this)),
      FamilyList_(new QListWidget(this)),
      StyleEdit_(new QLineEdit(this)),
      StyleList_(new QListWidget(this)),
      SizeEdit_(new QLineEdit(this)),
      SizeList_(new QListWidget(this)),
      StrikeOut_(new QCheckBox(QString::fromUtf8("取り消し線(&K)"), this)),
      Underline_(new QCheckBox(QString::fromUtf8("下線(&U)"), this)),
      ColorButton_(new QToolButton(this)),
      Sample_(new QLabel(this)),
      WritingSystem_(new QComboBox(this))
{
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QString::fromUtf8("フォント"));
    FamilyEdit_->setObjectName(QStringLiteral("FontFamilyEdit"));
    FamilyList_->setObjectName(QStringLiteral("FontFamilyList"));
    StyleEdit_->setObjectName(QStringLiteral("FontStyleEdit"));
    StyleList_->setObjectName(QStringLiteral("FontStyleList"));
    SizeEdit_->setObjectName(QStringLiteral("FontSizeEdit"));
    SizeList_->setObjectName(QStringLiteral("FontSizeList"));
    StrikeOut_->setObjectName(QStringLiteral("FontStrikeOut"));
    Underline_->setObjectName(QStringLiteral("FontUnderline"));
    ColorButton_->setObjectName(QStringLiteral("FontColorButton"));
    Sample_->setObjectName(QStringLiteral("FontSample"));
    WritingSystem_->setObjectName(QStringLiteral("FontWritingSystem"));

    // The name and style boxes show the list's choice; the size is typed or
    // picked, one byte in the record.
    for (QLineEdit* e : {FamilyEdit_, StyleEdit_}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    // The validator lets unfinished input stand, such as an empty box or 300, which has as many
    // digits as 255. The textChanged handler below therefore checks the range again.
    SizeEdit_->setValidator(new QIntValidator(1, 255, SizeEdit_));
    for (const TStyleItem& item : StyleItems) {
        auto* row = new QListWidgetItem(QString::fromUtf8(item.Name), StyleList_);
        row->setData(Qt::UserRole, item.Bits);
    }
    // Sizes beyond one byte are left out, so no row can offer what the handler of the size box
    // would refuse.
    for (int points : QFontDatabase::standardSizes())
        if (points <= 255)
            SizeList_->addItem(QString::number(points));
    // The entries begin with Any, whose value is 0, so index 0 of the box means no filter.
    // SetChoice relies on that.
    for (int i = 0; i < QFontDatabase::WritingSystemsCount; ++i) {
        const auto ws = static_cast<QFontDatabase::WritingSystem>(i);
        const QString name = QFontDatabase::writingSystemName(ws);
        if (name.isEmpty())
            break;
        WritingSystem_->addItem(name, i);
    }

    ColorButton_->setFixedSize(60, 22);
    auto* effects = new QGroupBox(QString::fromUtf8("文字飾り"), this);
    auto* effectsBox = new QVBoxLayout(effects);
    effectsBox->addWidget(StrikeOut_);
    effectsBox->addWidget(Underline_);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(Accel("色(&C):", ColorButton_, effects));
    colorRow->addWidget(ColorButton_);
    colorRow->addStretch();
    effectsBox->addLayout(colorRow);
    auto* sample = new QGroupBox(QString::fromUtf8("サンプル"), this);
    auto* sampleBox = new QHBoxLayout(sample);
    Sample_->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour that ShowSample sets behind the
    // text.
    Sample_->setAutoFillBackground(true);
    Sample_->setFrameShape(QFrame::StyledPanel);
    // The sample's text grows with the size; the box keeps its place and
    // clips what does not fit, so the lists beside it never move.
    Sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Sample_->setMinimumHeight(72);
    Sample_->setText(QString::fromUtf8("AaBbYyZz あぁアァ亜宇"));
    sampleBox->addWidget(Sample_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Accel("フォント(&F)", FamilyList_, this), 0, 0);
    grid->addWidget(FamilyEdit_, 1, 0);
    grid->addWidget(FamilyList_, 2, 0);
    grid->addWidget(Accel("フォントスタイル(&Y)", StyleList_, this), 0, 1);
    grid->addWidget(StyleEdit_, 1, 1);
    grid->addWidget(StyleList_, 2, 1);
    grid->addWidget(Accel("サイズ(&S)", SizeEdit_, this), 0, 2);
    grid->addWidget(SizeEdit_, 1, 2);
    grid->addWidget(SizeList_, 2, 2);
    grid->addWidget(effects, 3, 0);
    // The sample spans rows 3 to 5 and columns 1 and 2, beside the effects and the writing system
    // box in column 0.
    grid->addWidget(sample, 3, 1, 3, 2);
    grid->addWidget(Accel("言語(&I)", WritingSystem_, this), 4, 0);
    grid->addWidget(WritingSystem_, 5, 0);
    grid->addWidget(buttons, 6, 0, 1, 3);
    grid->setColumnStretch(0, 38);
    grid->setColumnStretch(1, 24);
    grid->setColumnStretch(2, 10);
    // Only the row of the lists takes up extra height when the dialog grows.
    grid->setRowStretch(2, 1);
    resize(560, 420);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The item is null when the list loses its current row; Family_ then keeps the last typeface.
    connect(FamilyList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        Family_ = item->data(Qt::UserRole).toString();
        FamilyEdit_->setText(Family_);
        ShowSample();
    });
    connect(StyleList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            StyleEdit_->setText(item->text());
        ShowSample();
    });
    // Clicking the row that is already current raises no currentItemChanged. With 9 current and
    // the box emptied by hand, this connection is what puts the 9 back.
    connect(SizeList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SizeEdit_->setText(item->text()); });
    connect(SizeList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && SizeEdit_->text() != item->text())
            SizeEdit_->setText(item->text());
    });
    connect(SizeEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A box left empty or out of range keeps the last size it held.
        bool ok = false;
        const int points = text.toInt(&ok);
        if (!ok || points < 1 || points > 255)
            return;
        // Points_ is set before ShowSample, which reads it through Choice. Typing 300 passes
        // through 3 and 30, and the third digit is refused, so Points_ stays at 30.
        Points_ = points;
        SelectSize(points);
        ShowSample();
    });
    for (QCheckBox* box : {StrikeOut_, Underline_})
        connect(box, &QCheckBox::toggled, this, [this] { ShowSample(); });
    connect(ColorButton_, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(Color_, this);
        // A cancelled colour dialog returns an invalid colour, and the old one stays.
        if (c.isValid()) {
            Color_ = c;
            ShowColor();
            ShowSample();
        }
    });
    // The activated signal comes only from the user, so setCurrentIndex in SetChoice does not fill
    // the list a second time.
    connect(WritingSystem_, &QComboBox::activated, this, [this] { FillFamilies(); });

    TQtFontChoice first;
    first.Family = QString::fromUtf8(PGothicFamily);
    SetChoice(first);
}

// Rebuilds the typeface list for the chosen writing system: the unlisted stored name first, then
// the schedule names, then the installed families. SelectFamily at the end brings back the old
// choice, or takes the first row if the filter removed it.
void TFontDialog::FillFamilies()
{
    const auto ws = static_cast<QFontDatabase::WritingSystem>(WritingSystem_->currentData().toInt());
    // Clearing the list moves its current row; unblocked, the handler could overwrite Family_
    // before SelectFamily has looked it up.
    const QSignalBlocker quiet(FamilyList_);
    FamilyList_->clear();
    const auto add = [this](const QString& family) {
        auto* item = new QListWidgetItem(family, FamilyList_);
        item->setData(Qt::UserRole, family);
    };
    // Added whatever the writing system is, since an absent typeface cannot be asked what it
    // supports.
    if (Unlisted_)
        add(*Unlisted_);
    for (const char* f : ScheduleFamilies) {
        const QString family = QString::fromUtf8(f);
        // A schedule name need not be installed itself, so the writing systems are asked of the
        // face that InstalledFace gives for it.
        if (ws == QFontDatabase::Any || QFontDatabase::writingSystems(InstalledFace(family)).contains(ws))
            add(family);
    }
    // Private families are the system's own interface fonts, which Qt advises against offering to
    // users.
    for (const QString& family : QFontDatabase::families(ws))
        if (!QFontDatabase::isPrivateFamily(family))
            add(family);
    SelectFamily(Family_);
}

// Makes the first row with this name current, or row 0 when there is none. An empty list changes
// nothing, so Family_ keeps its name.
void TFontDialog::SelectFamily(const QString& family)
{
    int row = 0;
    for (int i = 0; i < FamilyList_->count(); ++i)
        if (FamilyList_->item(i)->data(Qt::UserRole).toString() == family) {
            row = i;
            break;
        }
    if (FamilyList_->count() == 0)
        return;
    {
        const QSignalBlocker quiet(FamilyList_);
        FamilyList_->setCurrentRow(row);
    }
    // Read back from the row rather than taken from the argument, because the row may be the
    // fallback. With the list's signals blocked, the handler's work is done here by hand.
    Family_ = FamilyList_->item(row)->data(Qt::UserRole).toString();
    FamilyEdit_->setText(Family_);
    FamilyList_->scrollToItem(FamilyList_->item(row));
    ShowSample();
}

// Marks the row of a size, if the list has one, without writing back to the size box. A size such
// as 13, which is not among Qt's standard sizes, leaves no row marked.
void TFontDialog::SelectSize(int points)
{
    const QSignalBlocker quiet(SizeList_);
    const auto found = SizeList_->findItems(QString::number(points), Qt::MatchExactly);
    if (found.isEmpty()) {
        // Qt keeps the current row and the selection apart, so both are cleared; otherwise an old
        // size could stay highlighted beside a different number.
        SizeList_->setCurrentRow(-1);
        SizeList_->clearSelection();
        return;
    }
    SizeList_->setCurrentItem(found.first());
    SizeList_->scrollToItem(found.first());
}

void TFontDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The lists know their height only now: bring the choice into view.
    for (QListWidget* list : {FamilyList_, StyleList_, SizeList_})
        if (list->currentItem())
            list->scrollToItem(list->currentItem(), QAbstractItemView::PositionAtCenter);
}

// Whether the sample fits, and so how it is aligned, depends on the width of its box.
void TFontDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowSample();
}

// Builds the record from the fields and widgets. The size comes from Points_ and not from the box,
// so an emptied box still gives the last good size.
TQtFontChoice TFontDialog::Choice() const
{
    TQtFontChoice c;
    c.Family = Family_;
    c.Points = Points_;
    const QListWidgetItem* style = StyleList_->currentItem();
    // The row gives bits 1 and 2 and the boxes add 4 and 8: bold italic with underline is 3 | 4 =
    // 7, and with strike-out as well 15.
    c.Style = static_cast<std::uint8_t>((style ? style->data(Qt::UserRole).toInt() : 0) |
                                        (Underline_->isChecked() ? 4 : 0) | (StrikeOut_->isChecked() ? 8 : 0));
    c.Color = Color_;
    return c;
}

void TFontDialog::SetChoice(const TQtFontChoice& choice)
{
    // A typeface neither installed nor one of the schedule names is listed
    // on its own, first, so that the choice comes back as it went in.
    Family_ = choice.Family;
    if (IsScheduleFamily(choice.Family) || QFontDatabase::families().contains(choice.Family))
        Unlisted_.reset();
    else
        Unlisted_ = choice.Family;
    // Back to Any, since a filter left from an earlier showing could hide the typeface and make
    // SelectFamily replace it with the first row.
    WritingSystem_->setCurrentIndex(0);
    FillFamilies();
    for (int i = 0; i < StyleList_->count(); ++i)
        if (StyleList_->item(i)->data(Qt::UserRole).toInt() == (choice.Style & 3)) {
            // Signals are left on here, because the handler writes the style's name into its box.
            StyleList_->setCurrentRow(i);
            break;
        }
    {
        const QSignalBlocker quiet(SizeEdit_);
        // A size below 1 shows as an empty box, yet Points_ takes it as it is, so Choice returns
        // the same number.
        SizeEdit_->setText(choice.Points >= 1 ? QString::number(choice.Points) : QString());
    }
    Points_ = choice.Points;
    SelectSize(choice.Points);
    {
        const QSignalBlocker quietU(Underline_);
        const QSignalBlocker quietS(StrikeOut_);
        Underline_->setChecked((choice.Style & 4) != 0);
        StrikeOut_->setChecked((choice.Style & 8) != 0);
    }
    Color_ = choice.Color;
    ShowColor();
    // The calls above may have drawn the sample with part of the old choice; this one draws it
    // with everything in place.
    ShowSample();
}

void TFontDialog::ShowColor()
{
    QPixmap swatch(48, 14);
    swatch.fill(Color_);
    // An outline of 47 by 13 touches the last pixels of a 48 by 14 picture, as drawRect covers one
    // pixel more than the size it is given. The temporary painter ends with this statement, before
    // the picture is used.
    QPainter(&swatch).drawRect(0, 0, 47, 13);
    ColorButton_->setIcon(QIcon(swatch));
    ColorButton_->setIconSize(swatch.size());
}

// Redraws the sample from Choice. It only reads the state, so handlers may call it at any time,
// and the limit of 36 points never reaches the returned choice.
void TFontDialog::ShowSample()
{
    // Large sizes are shown at 36 points, which the sample box is tall enough for.
    const TQtFontChoice c = Choice();
    const QFont font = MakeFont(c.Family, std::min(c.Points, 36), c.Style);
    Sample_->setFont(font);
    // A sample wider than its box shows where it begins.
    const bool fits = QFontMetrics(font).horizontalAdvance(Sample_->text()) <=
                      Sample_->contentsRect().width() - 2 * Sample_->margin();
    Sample_->setAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    QPalette pal = Sample_->palette();
    pal.setColor(QPalette::WindowText, c.Color);
    const bool white = c.Color.red() == 255 && c.Color.green() == 255 && c.Color.blue() == 255;
    // Pure white text would vanish on the white background, so it alone gets black.
    pal.setColor(QPalette::Window, white ? Qt::black : Qt::white);
    Sample_->setPalette(pal);
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

void TFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Qt's widgets exist only when no dialog of the desktop stands in.
    auto* model = findChild<QFileSystemModel*>();
    if (!Prepared_ && model) {
        // Set once for the life of the dialog; connecting again at each showing would run
        // FitColumns several times per folder.
        Prepared_ = true;
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { FitColumns(); });
        connect(this, &QFileDialog::directoryEntered, this, [this] { FitColumns(); });
        // These are the object names Qt gives its own widgets. Where one is not found, the list of
        // places simply keeps its width.
        auto* places = findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
        if (places && splitter && splitter->count() == 2) {
            QList<int> sizes = splitter->sizes();
            // Room for the longest name, the frame on both sides and a scroll bar, so the names
            // stay whole even when the bar appears.
            const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                               places->verticalScrollBar()->sizeHint().width();
            if (sizes[0] < wanted) {
                // The file list gives up what the places gain, and the sum stays the same: 100 and
                // 500 with 160 wanted become 160 and 440.
                sizes[1] -= wanted - sizes[0];
                sizes[0] = wanted;
                splitter->setSizes(sizes);
            }
        }
    }
    FitColumns();
}

void TFileDialog::hideEvent(QHideEvent* event)
{
    // A completion chosen with the keys and taken with Enter accepts the
    // dialog while the name box still has the focus, and the completer then
    // leaves its list up, over the editor, until the next click.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && name->completer())
        name->completer()->popup()->hide();
    // Lets the next showing widen the dialog once more; Prepared_ stays set because the
    // connections remain.
    Widened_ = false;
    QFileDialog::hideEvent(event);
}

// Runs at each showing and whenever a folder is loaded or entered. The columns are fitted every
// time, the dialog itself at most once per showing.
void TFileDialog::FitColumns()
{
    // Size, type and date: the name column keeps the width the user gave it.
    auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list || !list->model())
        return;
    for (int column = 1; column < list->header()->count(); ++column)
        list->resizeColumnToContents(column);
    // The first folder of each showing widens the dialog, within the
    // screen, until every column is in view; after that the user's size
    // stands.
    if (Widened_ || !isVisible() || list->model()->rowCount(list->rootIndex()) == 0)
        return;
    Widened_ = true;
    // With columns 700 wide in a view of 560, the excess is 140: the dialog grows by 140 and moves
    // 70 to the left, but not past the left edge of the screen. A negative excess never shrinks
    // it.
    const int excess = list->header()->length() - list->viewport()->width();
    const QRect area = screen()->availableGeometry();
    const int grow = std::min(excess, area.width() - frameGeometry().width());
    if (grow > 0)
        setGeometry(std::max(area.left(), x() - grow / 2), y(), width() + grow, height());
}

bool TEditorDialogs::ConfirmAllClear(QWidget* parent)
{
    return QMessageBox::information(parent, Title(), QString::fromUtf8(AllClearQuestion),
                                    QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<QString> TEditorDialogs::ChooseFile(QFileDialog& dialog)
{
    // An accepted dialog may still hold no file, and first() must not be called on an empty list.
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
    // The colour confirmed with OK; currentColor also follows mere browsing.
    return dialog.selectedColor();
}

// Cancelling does not undo what was changed in the dialog, so SetChoice has to be called before
// showing it again if it should open on the stored font.
std::optional<TQtFontChoice> TEditorDialogs::ChooseFont(TFontDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

// Leaving without saving takes a click on its own button: Enter, Escape and closing the box all
// mean going on with editing.
TSaveFailedAnswer TEditorDialogs::SaveFailed(QWidget* parent, const QString& reason)
{
    QMessageBox box(QMessageBox::Critical, Title(),
                    QString::fromStdString(SaveFailedText(reason.toStdString())), QMessageBox::NoButton,
                    parent);
    QPushButton* keep = box.addButton(QString::fromUtf8(KeepEditingButton), QMessageBox::RejectRole);
    box.addButton(QString::fromUtf8(QuitWithoutSavingButton), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // Compared by button, since exec returns no meaningful standard value for buttons added by
    // hand.
    return box.clickedButton() == keep ? TSaveFailedAnswer::KeepEditing
                                       : TSaveFailedAnswer::QuitWithoutSaving;
}

TUnreadAnswer TEditorDialogs::SaveOverUnreadFile(QWidget* parent, const QString& file)
{
    QMessageBox box(QMessageBox::Warning, Title(),
                    QString::fromStdString(UnreadFileText(file.toStdString())), QMessageBox::NoButton,
                    parent);
    QPushButton* keep = box.addButton(QString::fromUtf8(KeepEditingButton), QMessageBox::RejectRole);
    QPushButton* save = box.addButton(QString::fromUtf8(SaveOverButton), QMessageBox::AcceptRole);
    box.addButton(QString::fromUtf8(QuitWithoutSavingButton), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == keep)
        return TUnreadAnswer::KeepEditing;
    // The first two buttons are told apart by name, and what remains is quitting.
    return box.clickedButton() == save ? TUnreadAnswer::Save : TUnreadAnswer::QuitWithoutSaving;
}

TConflictChoice TEditorDialogs::ChooseOnConflict(QWidget* parent, const QString& file,
                                                 const std::vector<TFieldConflict>& conflicts)
{
    QMessageBox box(QMessageBox::Warning, Title(),
                    QString::fromStdString(ConflictText(file.toStdString(), conflicts)),
                    QMessageBox::NoButton, parent);
    QPushButton* ours = box.addButton(QString::fromUtf8(KeepOursButton), QMessageBox::AcceptRole);
    QPushButton* theirs = box.addButton(QString::fromUtf8(KeepTheirsButton), QMessageBox::RejectRole);
    QPushButton* keep = box.addButton(QString::fromUtf8(KeepEditingButton), QMessageBox::ResetRole);
    box.setDefaultButton(ours);
    // Needed because Qt would otherwise take the only button with RejectRole for Escape, and
    // closing the box would then choose their values over the user's.
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == ours)
        return TConflictChoice::Ours;
    return box.clickedButton() == theirs ? TConflictChoice::Theirs : TConflictChoice::Cancel;
}

// A local file is passed as a plain path, with %20 turned back into a space; other links stay
// fully percent-encoded, so the text handed on is ASCII.
platform::TResult TEditorDialogs::OpenUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return platform::OpenAsShell(url.toLocalFile().toStdString());
    return platform::OpenLink(url.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace tokinoe::editor
