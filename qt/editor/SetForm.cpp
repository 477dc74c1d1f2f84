/*
 * Carries out what the controller asks of its view: entry values go into the widgets and are read
 * back from them, and questions, file choices and sound go to Dialogs_ and MediaPlayer1_. In the
 * other direction, a release on a bound control makes the controller store the shown entry, and
 * closing the window asks the controller first. Widgets are found by id in Controls_, so
 * BuildWindow must run before anything is shown. The caption's font is kept in the Caption members
 * beside the widgets, because the edit box cannot show its size.
 */
#include "qt/editor/SetForm.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/PreviewForm.h"
#include "qt/common/ColorRef.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace tokinoe::editor {

namespace {

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Text set only where it differs: a box being typed in keeps its cursor.
void SetText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// An empty picture becomes a null image and never reaches ImageOf.
QImage ImageOfSmall(const TSmallPicture& picture)
{
    return picture.Empty() ? QImage() : ImageOf(picture.Picture);
}

}  // namespace

// The controller receives this window as its view while no control exists yet. Control() looks ids
// up with at(), which throws for a missing one, so nothing may be shown before BuildWindow has
// run.
TSetForm::TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent)
    : QWidget(parent), Controller_(schedule, *this), Dialogs_(std::move(dialogs))
{
    if (!Dialogs_)
        Dialogs_ = std::make_unique<TEditorDialogs>();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt gives the size in device-independent units; the ratio turns it into real pixels, so
        // 1280 x 720 at 1.5 becomes 1920 x 1080.
        const QSize size = screen->size() * screen->devicePixelRatio();
        Controller_.SetScreenSize(size.width(), size.height());
    }
    BuildWindow();
    Controller_.Pictures().SetFace(RefFromColor(palette().color(QPalette::Button)));
    // Takes the screen size as it stands now, so SetScreenSize has to come first. As a child of
    // this window the form is deleted by Qt.
    TestForm_ = new TTestForm(schedule, Controller_.Pictures(), ScreenSize(), this);
    // Last, because loading may call back into the view, which needs the finished controls.
    Controller_.Load();
}

TSetForm::~TSetForm() = default;

void TSetForm::ShowStrip(const TStripView& strip)
{
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const TPanelView& p = strip[static_cast<std::size_t>(n)];
        // The ids of the panels, and of the images below, must be consecutive for `+ n` to find
        // the right one.
        auto* panel = Control<TPanel>(ids::Panel0 + n);
        panel->SetCaption(QString::number(p.Number));
        panel->SetColor(p.Selected ? QColor(255, 0, 0) : palette().color(QPalette::Button));
        auto& shown = Thumbnails_[static_cast<std::size_t>(n)];
        // Compares the picture objects, not their pixels. Thumbnails_ shares ownership of what is
        // shown, so a new picture cannot turn up at the old one's address and pass for it.
        if (p.Thumbnail.Picture != shown) {
            shown = p.Thumbnail.Picture;
            Control<TImage>(ids::Image0 + n)->SetPicture(ImageOfSmall(p.Thumbnail));
        }
    }
}

void TSetForm::ShowScroll(int position)
{
    auto* bar = Control<QScrollBar>(ids::ScrollBar1);
    // Keeps the bar silent until the function returns, so a position set by the controller does
    // not come back to it as a move by the user.
    const QSignalBlocker quiet(bar);
    bar->setValue(position);
}

void TSetForm::ShowEntry(const TEntryView& view)
{
    CopyToControls(view, true);
}

void TSetForm::UpdateEntry(const TEntryView& view)
{
    CopyToControls(view, false);
}

// Fills the page from `v`; ReadEntry is the reverse. A field added to the view needs a line in
// both, or reading the page back gives its default instead of the entry's value. `newEntry` tells
// a change of entry from a refresh of the one already shown.
void TSetForm::CopyToControls(const TEntryView& v, bool newEntry)
{
    // The label is also where ReadEntry gets the path from, so it must hold the whole text, not a
    // shortened one.
    Control<QLabel>(ids::LabelN)->setText(Q(v.ImagePath));
    Control<QCheckBox>(ids::CheckBoxN)->setChecked(v.ByFolder);
    for (int g = 0; g < GroupCount; ++g) {
        const std::uint32_t mask = v.Masks[static_cast<std::size_t>(g)];
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        // Bit i belongs to box i, so a mask of 5 checks boxes 0 and 2. The order of the boxes is
        // therefore part of the stored value.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked((mask >> i) & 1U);
    }
    Control<TRadioGroup>(ids::RadioGroupSw)->SetItemIndex(v.Layout);
    Control<TShape>(ids::ShapeBc)->SetBrushColor(ColorFromRef(v.BackColor));
    for (int k = 0; k < 2; ++k) {
        const TOverlayView& src = v.Overlays[static_cast<std::size_t>(k)];
        Control<QLabel>(ids::OverlayId(ids::LabelEx1, k))->setText(Q(src.Path));
        Control<TUpDown>(ids::OverlayId(ids::UpDownEx1x, k))->SetPosition(src.X);
        Control<TUpDown>(ids::OverlayId(ids::UpDownEx1y, k))->SetPosition(src.Y);
        Control<QCheckBox>(ids::OverlayId(ids::CheckBoxEx1, k))->setChecked(src.Transparent);
        // Only another entry puts the position list back to its first item; a refresh leaves the
        // user's pick alone.
        if (newEntry)
            ShowPositionItem(k, 0);
    }
    Control<QToolButton>(ids::SpeedButtonTx)->setText(Q(FontButtonText(v.FontSize)));
    SetText(Control<QLineEdit>(ids::EditTx), Q(v.CaptionText));
    SetCaptionFont(v.FontName, v.FontStyle, v.FontColor);
    // Kept apart from SetCaptionFont, as the size changes the font button's text but not the edit
    // box.
    CaptionPoints_ = v.FontSize;
    // A stored list index the list does not have shows as no selection.
    Control<QComboBox>(ids::ComboBoxTx)->setCurrentIndex(v.CaptionPos);
    Control<QCheckBox>(ids::CheckBoxTx)->setChecked(v.Outline);
    Control<TShape>(ids::ShapeTx)->SetBrushColor(ColorFromRef(v.OutlineColor));
    Control<QCheckBox>(ids::CheckBoxCalendar)->setChecked(v.CalendarOn);
    Control<QComboBox>(ids::ComboBoxCalendar)->setCurrentIndex(v.CalendarPos);
    Control<QComboBox>(ids::ComboBoxCalendarS)->setCurrentIndex(v.CalendarSize);
    Control<QComboBox>(ids::ComboBoxCalendarC)->setCurrentIndex(v.CalendarColors);
    Control<QCheckBox>(ids::CheckBoxAdult)->setChecked(v.EraseOnExit);
    Control<QCheckBox>(ids::CheckBoxReload)->setChecked(v.ReloadCurrent);
    SetText(Control<QLineEdit>(ids::EditSound), Q(v.SoundPath));
    SetText(Control<QLineEdit>(ids::EditExe), Q(v.ProgramPath));
}

// Records the caption's font for ReadEntry and shows it in the edit box, at a fixed size of 12.
void TSetForm::SetCaptionFont(const std::string& family, std::uint8_t style, std::uint32_t color)
{
    // The last test looks at the box itself: before the first call the members hold an empty
    // family, style 0 and colour 0, and matching those does not prove that the font was ever
    // applied.
    if (family == CaptionFamily_ && style == CaptionStyle_ && color == CaptionColor_ &&
        Control<QLineEdit>(ids::EditTx)->font().family() == Q(family))
        return;
    CaptionFamily_ = family;
    CaptionStyle_ = style;
    CaptionColor_ = color;
    auto* edit = Control<QLineEdit>(ids::EditTx);
    edit->setFont(MakeFont(Q(family), 12, style));
    QPalette pal = edit->palette();
    const QColor text = ColorFromRef(color);
    pal.setColor(QPalette::Text, text);
    // White text stays readable on black.
    const bool white = text.red() == 255 && text.green() == 255 && text.blue() == 255;
    // Only pure white turns the background black; 255, 255, 254 still gets a white one. The base
    // is set in both cases, so leaving white text also restores the background.
    pal.setColor(QPalette::Base, white ? Qt::black : Qt::white);
    edit->setPalette(pal);
}

// Builds a fresh view from what the page shows, and changes no widget.
TEntryView TSetForm::ReadEntry()
{
    TEntryView v;
    v.ImagePath = Control<QLabel>(ids::LabelN)->text().toStdString();
    v.ByFolder = Control<QCheckBox>(ids::CheckBoxN)->isChecked();
    for (int g = 0; g < GroupCount; ++g) {
        std::uint32_t mask = 0;
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        // The reverse of the loop in CopyToControls: boxes 0 and 2 checked give 1 | 4 = 5.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                mask |= 1U << i;
        v.Masks[static_cast<std::size_t>(g)] = mask;
    }
    v.Layout = Control<TRadioGroup>(ids::RadioGroupSw)->ItemIndex();
    v.BackColor = RefFromColor(Control<TShape>(ids::ShapeBc)->BrushColor());
    for (int k = 0; k < 2; ++k)
        v.Overlays[static_cast<std::size_t>(k)] = {
            Control<QLabel>(ids::OverlayId(ids::LabelEx1, k))->text().toStdString(),
            Control<TUpDown>(ids::OverlayId(ids::UpDownEx1x, k))->Position(),
            Control<TUpDown>(ids::OverlayId(ids::UpDownEx1y, k))->Position(),
            Control<QCheckBox>(ids::OverlayId(ids::CheckBoxEx1, k))->isChecked()};
    v.CaptionText = Control<QLineEdit>(ids::EditTx)->text().toStdString();
    // Font values come from the members, since the edit box's own font has the fixed size and its
    // palette holds the colour only for display.
    v.FontName = CaptionFamily_;
    v.FontColor = CaptionColor_;
    v.FontSize = CaptionPoints_;
    v.FontStyle = CaptionStyle_;
    // With no selection currentIndex gives -1, here and for the calendar lists below.
    v.CaptionPos = Control<QComboBox>(ids::ComboBoxTx)->currentIndex();
    v.Outline = Control<QCheckBox>(ids::CheckBoxTx)->isChecked();
    v.OutlineColor = RefFromColor(Control<TShape>(ids::ShapeTx)->BrushColor());
    v.CalendarOn = Control<QCheckBox>(ids::CheckBoxCalendar)->isChecked();
    v.CalendarPos = Control<QComboBox>(ids::ComboBoxCalendar)->currentIndex();
    v.CalendarSize = Control<QComboBox>(ids::ComboBoxCalendarS)->currentIndex();
    v.CalendarColors = Control<QComboBox>(ids::ComboBoxCalendarC)->currentIndex();
    v.EraseOnExit = Control<QCheckBox>(ids::CheckBoxAdult)->isChecked();
    v.ReloadCurrent = Control<QCheckBox>(ids::CheckBoxReload)->isChecked();
    v.SoundPath = Control<QLineEdit>(ids::EditSound)->text().toStdString();
    v.ProgramPath = Control<QLineEdit>(ids::EditExe)->text().toStdString();
    return v;
}

void TSetForm::ShowOverlayPicture(int overlay, const TSmallPicture& picture)
{
    Control<TImage>(ids::OverlayId(ids::ImageEx1, overlay))->SetPicture(ImageOfSmall(picture));
}

void TSetForm::ShowPositionItem(int overlay, int item)
{
    Control<QComboBox>(ids::OverlayId(ids::ComboBoxEx1, overlay))->setCurrentIndex(item);
}

// `box` indexes the table, so its ids must stand in the order of TTypedBox. An empty reason
// removes the tool tip again.
void TSetForm::ShowTypedRefusal(TTypedBox box, const std::string& reason)
{
    // The reason stays at hand while the box's text cannot be stored.
    static constexpr int edits[TypedCount] = {ids::EditTx, ids::EditSound, ids::EditExe};
    Control<QLineEdit>(edits[box])->setToolTip(Q(reason));
}

void TSetForm::ShowRunOptions(int runMode, int cpuCheck)
{
    Control<TRadioGroup>(ids::RadioGroupOp)->SetItemIndex(runMode);
    Control<TRadioGroup>(ids::RadioGroupCpu)->SetItemIndex(cpuCheck);
}

void TSetForm::ShowGuide(const std::string& readMe, const std::string& version)
{
    Control<QPlainTextEdit>(ids::MemoH)->setPlainText(Q(readMe));
    auto* label = Control<QLabel>(ids::LabelV1);
    label->setText(Q(version));
    // Setting the text does not resize a label that no layout manages; a longer version text would
    // be cut off.
    label->adjustSize();
}

std::optional<std::string> TSetForm::ChooseFile(TFileKind kind, const std::string& current)
{
    // Any kind other than Picture and Sound gets the third dialog.
    QFileDialog* dialog =
        kind == TFileKind::Picture ? OpenDialog1_ : kind == TFileKind::Sound ? OpenDialog2_ : OpenDialog3_;
    // The dialogs are reused, so with no current file the dialog keeps what its last use left in
    // it.
    if (!current.empty())
        dialog->selectFile(Q(current));
    const std::optional<QString> chosen = Dialogs_->ChooseFile(*dialog);
    if (!chosen)
        return std::nullopt;
    return chosen->toStdString();
}

std::optional<std::uint32_t> TSetForm::ChooseColor()
{
    if (const auto c = Dialogs_->ChooseColor(*ColorDialog1_))
        return RefFromColor(*c);
    return std::nullopt;
}

// Family and colour are converted on the way in and back; points and style pass through as they
// are. No choice gives nullopt, as in ChooseFile and ChooseColor.
std::optional<TFontChoice> TSetForm::ChooseFont(const TFontChoice& current)
{
    FontDialog1_->SetChoice({Q(current.Family), current.Points, current.Style, ColorFromRef(current.Color)});
    const std::optional<TQtFontChoice> chosen = Dialogs_->ChooseFont(*FontDialog1_);
    if (!chosen)
        return std::nullopt;
    return TFontChoice{chosen->Family.toStdString(), chosen->Points, chosen->Style, RefFromColor(chosen->Color)};
}

bool TSetForm::ConfirmAllClear()
{
    return Dialogs_->ConfirmAllClear(this);
}

// A failure can arrive in two ways: one known at once is returned, a later one reaches the
// controller through SoundOver, as does a normal end. A nullopt result therefore means that no
// failure is known yet, not that the sound has played.
std::optional<TSoundFailure> TSetForm::PlaySound(const std::string& path)
{
    const auto failed = MediaPlayer1_.OpenAndPlay(path, [this](TMediaPlayer::TEnd end) {
        if (end.Failed)
            Controller_.SoundOver(TSoundFailure{end.Detail, end.Detail});
        else
            Controller_.SoundOver(std::nullopt);
    });
    if (failed)
        return TSoundFailure{*failed, *failed};
    return std::nullopt;
}

void TSetForm::StopSound()
{
    MediaPlayer1_.Close();
}

platform::TResult TSetForm::Open(const std::string& fileOrLink, bool isLink)
{
    // A file path goes through fromLocalFile so that its special characters stay part of the name;
    // parsed as a link, "a#1.txt" would lose "#1.txt" to the fragment.
    return Dialogs_->OpenUrl(isLink ? QUrl(Q(fileOrLink)) : QUrl::fromLocalFile(Q(fileOrLink)));
}

void TSetForm::RunPreview()
{
    // Centres the form in the area left free by task bars: with 1920 x 1040 free at the origin the
    // centre is (959, 519), so a 400 x 300 form would go to (759, 369).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        TestForm_->move(screen->availableGeometry().center() -
                        QPoint(TestForm_->width() / 2, TestForm_->height() / 2));
    // Blocks until the form is closed. Closing only hides it, so the next run starts at the same
    // scroll position.
    TestForm_->exec();
}

TUnreadAnswer TSetForm::SaveOverUnreadFile(const std::string& file)
{
    return Dialogs_->SaveOverUnreadFile(this, Q(file));
}

TConflictChoice TSetForm::ChooseOnConflict(const std::string& file, const std::vector<TFieldConflict>& conflicts)
{
    return Dialogs_->ChooseOnConflict(this, Q(file), conflicts);
}

TSaveFailedAnswer TSetForm::SaveFailed(const std::string& reason)
{
    return Dialogs_->SaveFailed(this, Q(reason));
}

void TSetForm::Tell(const std::string& message)
{
    editor::ShowError(Q(message));
}

// Watches for releases on the controls listed in Bound_; all other events take the normal way.
bool TSetForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) &&
        std::find(Bound_.begin(), Bound_.end(), watched) != Bound_.end()) {
        // The control acts on the release first (a check box toggles on it,
        // by mouse or by the space bar), then the entry takes what it shows.
        QPointer<QObject> alive(watched);
        // Calling event() directly passes by the event filters; sending the release through the
        // application again would land here once more, without end. The handlers it runs may
        // delete the control, hence the guarded pointer.
        watched->event(event);
        if (alive)
            Controller_.StoreShown();
        // The control has had its release; returning false would deliver it a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The controller decides: when Close() answers false the event is ignored and the window stays
// open.
void TSetForm::closeEvent(QCloseEvent* event)
{
    if (Controller_.Close())
        event->accept();
    else
        event->ignore();
}

}  // namespace tokinoe::editor
