/*
 * Moves wallpaper entries between the schedule and the window's controls, and carries out what the
 * user asks of the selected entry. ShowEntry copies an entry into the controls and StoreEntry
 * copies all of them back, so most actions change a control first and then call StoreSelected.
 * Strip_ decides which entry is selected, and ShowStrip redraws the thumbnails and that entry from
 * it. Controls therefore have to be complete before a store, since a store takes the whole page
 * and not just the changed field. Loading, resetting and closing go through Session_, and
 * questions to the user mostly through Dialogs_.
 */
#include "qt/editor/SetUnit.h"

#include "editor/EditorTexts.h"
#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/TestUnit.h"
#include "platform/Cp932.h"
#include "core/ErrorText.h"
#include "qt/common/Fonts.h"
#include "core/Utf8Path.h"
#include "core/Version.h"
#include "platform/ShellOpen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <utility>

namespace tokinoe::editor {

namespace {

// Stored texts are CP932 bytes, while Qt and the file calls here work with UTF-8 or QString.
// Stored text must pass through this conversion, or Japanese paths and captions would be garbled.
template <std::size_t N>
QString TextOf(const TShortString<N>& s)
{
    return QString::fromStdString(Utf8FromCp932(s.Bytes()));
}

bool FileExists(const QString& path)
{
    return IsRegularFile(path.toStdString());
}

// A stored list index the list does not have shows as no selection.
void ShowIndex(QComboBox* list, int shown)
{
    // QComboBox turns an index outside its items into -1. With three items, a stored 7 gives -1,
    // and StoreEntry would then hand -1 to EntryForm_.
    list->setCurrentIndex(shown);
}

}  // namespace

// The close's questions, put through the window's dialogs.
class TSetForm::TCloseDialogs : public TCloseQuestions {
public:
    // Holds only a reference to the form and is created on the stack in closeEvent, so it must not
    // be kept beyond that call. Being nested in TSetForm, it can reach the private Dialogs_.
    explicit TCloseDialogs(TSetForm& form) : Form_(form) {}
    TUnreadAnswer SaveOverUnreadFile(const std::string& file) override
    {
        return Form_.Dialogs_->SaveOverUnreadFile(&Form_, QString::fromStdString(file));
    }
    TConflictChoice ChooseOnConflict(const std::string& file,
                                     const std::vector<TFieldConflict>& conflicts) override
    {
        return Form_.Dialogs_->ChooseOnConflict(&Form_, QString::fromStdString(file), conflicts);
    }
    TSaveFailedAnswer SaveFailed(const std::string& reason) override
    {
        return Form_.Dialogs_->SaveFailed(&Form_, QString::fromStdString(reason));
    }
    void Tell(const std::string& message) override { ShowError(QString::fromStdString(message)); }

private:
    TSetForm& Form_;
};

// The order in the body matters: the controls are built first, then the preview form, and the data
// is loaded last because LoadAtStart writes into the controls. The schedule is held by reference
// and must outlive the window. A null `dialogs` is replaced by a default TEditorDialogs, so later
// code uses Dialogs_ without checking.
TSetForm::TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent)
    : QWidget(parent), Schedule_(schedule), Dialogs_(std::move(dialogs)),
      Session_(schedule, [](const std::exception& e) { return MessageOf(e).toStdString(); })
{
    if (!Dialogs_)
        Dialogs_ = std::make_unique<TEditorDialogs>();
    // Qt reports the size in device-independent pixels; multiplying by the ratio gives real ones.
    // A 1280 by 720 screen at ratio 1.5 becomes 1920 by 1080. Without a primary screen the size
    // stays QSize's invalid default until SetScreenSize is called.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        ScreenSize_ = screen->size() * screen->devicePixelRatio();
    BuildWindow();
    TestForm_ = new TTestForm(Schedule_, Pictures_, ScreenSize_, this);
    LoadAtStart();
}

TSetForm::~TSetForm() = default;

// Registers the control twice: the filter makes its events arrive at eventFilter, and Bound_ lets
// eventFilter recognise it. Bound_ owns nothing and is used only for comparing addresses.
void TSetForm::Bind(QWidget* control)
{
    control->installEventFilter(this);
    Bound_.push_back(control);
}

// Window size, font and style are set before the children are made, which sit at fixed pixel
// positions and inherit the font. The helpers come last because they attach the sound menu to a
// button from the pages.
void TSetForm::BuildWindow()
{
    setObjectName(QStringLiteral("SetForm"));
    setWindowTitle(U("ときのえ　（壁紙登録）"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(505, 529);
    // A pixel size, unlike a point size, does not grow with the screen's logical DPI, so texts
    // keep fitting the fixed layout.
    QFont font(U(PGothicFamily));
    font.setPixelSize(12);
    setFont(font);
    // Frame captions sit on the frame's top line, so the absolute positions
    // of the controls inside leave room for a caption of one text line only.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; top: 0px; padding: 0px 2px; }"));

    BuildStrip();

    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName(QStringLiteral("PageControl1"));
    PageControl1_->setGeometry(5, 149, 496, 349);
    PageControl1_->setUsesScrollButtons(false);
    const char* const pages[4][2] = {
        {"TabSheet1", "基本"}, {"TabSheet2", "拡張"}, {"TabSheet3", "裏技"}, {"TabSheet4", "利用ガイド"}};
    std::array<QWidget*, 4> sheets{};
    for (int i = 0; i < 4; ++i) {
        // The sheets start without a parent; addTab gives them one, and from then on the tab
        // widget owns them.
        sheets[static_cast<std::size_t>(i)] = new QWidget;
        sheets[static_cast<std::size_t>(i)]->setObjectName(U(pages[i][0]));
        PageControl1_->addTab(sheets[static_cast<std::size_t>(i)], U(pages[i][1]));
    }
    BuildPageBasic(sheets[0]);
    BuildPageExtended(sheets[1]);
    BuildPageTricks(sheets[2]);
    BuildPageGuide(sheets[3]);
    PageControl1_->setCurrentIndex(0);

    BuildBottomRow();
    BuildHelpers();
}

// Run mode and CPU check belong to the whole schedule, so they are set here once and not in
// ShowEntry. A failed load does not stop the set-up; all the controls are still filled from
// Schedule_.
void TSetForm::LoadAtStart()
{
    // A file that exists but cannot be read is reported; the window then
    // opens on what could be set up, and the close asks before replacing it.
    if (const auto failed = Session_.Load())
        ShowError(QString::fromStdString(*failed));
    RadioGroupOp_->SetItemIndex(Schedule_.RunMode);
    RadioGroupCpu_->SetItemIndex(Schedule_.CpuCheck);
    Strip_ = TStrip();
    Guarded([&] { ShowStrip(); });
    LoadReadMe();
    LabelV1_->setText(U(VersionText) + U(Version()));
    LabelV1_->adjustSize();
}

// A missing or unopenable document leaves the memo as it was, without an error box.
void TSetForm::LoadReadMe()
{
    // The document may be spelt in any letter case.
    const QDir folder(QString::fromStdString(Schedule_.ProgramFolder()));
    QString found;
    // Names are compared one by one because opening a fixed spelling would miss other spellings on
    // a case-sensitive file system. The first match ends the search.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.compare(U(ReadMeFileName), Qt::CaseInsensitive) == 0) {
            found = folder.filePath(name);
            break;
        }
    }
    if (found.isEmpty())
        return;
    QFile file(found);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // UTF-8 is tried first because its strict byte patterns expose most text in another encoding
    // as an error. Stateless makes a sequence cut off at the end of the file count as an error
    // too, instead of waiting for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One bad sequence rejects the whole UTF-8 result, and all bytes are decoded again as CP932;
    // the two encodings are never mixed.
    if (utf8.hasError())
        text = QString::fromStdString(Utf8FromCp932(bytes.toStdString()));
    MemoH_->setPlainText(text);
}

// The scroll bar is the source of the position here, so code that scrolls Strip_ itself has to
// update the bar before calling this. The selected entry is shown again too, as scrolling can put
// another entry under the selected panel.
void TSetForm::ShowStrip()
{
    Strip_.ScrollTo(ScrollBar1_->value());
    QStringList failures;
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const int e = Strip_.EntryOfPanel(n);
        TPanel* panel = Panels_[static_cast<std::size_t>(n)];
        // Entries count from 0 in the schedule and from 1 on screen: entry 0 is captioned 1, and
        // entry 99 is captioned 100.
        panel->SetCaption(QString::number(e + 1));
        panel->SetColor(palette().color(QPalette::Button));
        QImage thumb;
        // Errors are caught per panel so that one bad picture does not keep the rest from being
        // drawn. `thumb` then stays null, and the messages are gathered for a single box at the
        // end.
        try {
            thumb = Thumbnails_.Thumbnail(
                Utf8FromCp932(Schedule_.Entries[static_cast<std::size_t>(e)].ImagePath.Bytes()));
        } catch (const std::exception& error) {
            // The strip goes on; the entry shows its number instead.
            failures << MessageOf(error);
        }
        Images_[static_cast<std::size_t>(n)]->SetPicture(thumb);
    }
    // Must follow the loop, which has just given every panel the plain button colour.
    Panels_[static_cast<std::size_t>(Strip_.SelectedPanel())]->SetColor(QColor(255, 0, 0));
    ShowEntry(Strip_.SelectedEntry());
    if (!failures.isEmpty())
        ShowError(failures.join(QLatin1Char('\n')));
}

void TSetForm::SelectPanel(int panel)
{
    // The old panel loses its red before Strip_ changes; afterwards SelectedPanel would name the
    // new one. No thumbnails are reloaded, since the scroll position stays the same.
    Panels_[static_cast<std::size_t>(Strip_.SelectedPanel())]->SetColor(palette().color(QPalette::Button));
    Strip_.SelectPanel(panel);
    Panels_[static_cast<std::size_t>(Strip_.SelectedPanel())]->SetColor(QColor(255, 0, 0));
    ShowEntry(Strip_.SelectedEntry());
}

// A false result from MoveBack ends the action without a redraw. Otherwise the bar is brought in
// line with Strip_ first, because ShowStrip reads the position from it.
void TSetForm::MoveEntryBack()
{
    if (!Strip_.MoveBack(Schedule_.Entries))
        return;
    {
        // Without the blocker, a changed value would run ShowStrip through valueChanged, and the
        // call below would draw everything a second time. That explicit call is still needed, as
        // no signal comes when the scroll position stays the same.
        const QSignalBlocker quiet(ScrollBar1_);
        ScrollBar1_->setValue(Strip_.Scroll());
    }
    ShowStrip();
}

// Mirrors MoveEntryBack, including the silent bar update before the one redraw.
void TSetForm::MoveEntryNext()
{
    if (!Strip_.MoveNext(Schedule_.Entries))
        return;
    {
        const QSignalBlocker quiet(ScrollBar1_);
        ScrollBar1_->setValue(Strip_.Scroll());
    }
    ShowStrip();
}

// Changes the entry directly and not through the controls, so the redraw is what brings thumbnail
// and page up to date. Calling StoreSelected before it would write the old page back over the
// reset entry.
void TSetForm::ResetSelected()
{
    Session_.ResetEntry(Strip_.SelectedEntry());
    ShowStrip();
}

void TSetForm::ResetAll()
{
    if (Dialogs_->ConfirmAllClear(this))
        Session_.ResetAll();
    ShowStrip();
}

// The index is checked by at(), which throws std::out_of_range. The values come from
// EntryForm_.Show and not straight from the entry; Store and TypedRefusal belong to the same
// object, which is how refused typed text and its reason can be shown.
void TSetForm::ShowEntry(int index)
{
    const TEntryView v = EntryForm_.Show(Schedule_.Entries.at(static_cast<std::size_t>(index)));
    LabelN_->setText(QString::fromStdString(v.ImagePath));
    CheckBoxN_->setChecked(v.ByFolder);
    for (int g = 0; g < GroupCount; ++g) {
        // Bit i belongs to box i of the group: mask 5 is binary 101 and checks boxes 0 and 2.
        // StoreEntry builds the mask by the same rule, so the order of the boxes in Boxes_ fixes
        // the meaning of the stored bits.
        const std::uint32_t mask = v.Masks[static_cast<std::size_t>(g)];
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked((mask >> i) & 1U);
    }
    // Selecting the display mode writes the same value back.
    RadioGroupSw_->SetItemIndex(v.Layout);
    ShapeBc_->SetBrushColor(ColorFromRef(v.BackColor));

    QStringList failures;
    for (int k = 0; k < 2; ++k) {
        const TOverlayView& src = v.Overlays[static_cast<std::size_t>(k)];
        TOverlayControls& o = Overlays_[static_cast<std::size_t>(k)];
        o.Label->setText(QString::fromStdString(src.Path));
        o.UpDownX->SetPosition(src.X);
        o.UpDownY->SetPosition(src.Y);
        o.Transparent->setChecked(src.Transparent);
        // A failing overlay only loses its picture; its path and position stay in the controls, so
        // a later store does not drop them. The message waits until all the fields below are
        // filled.
        try {
            ShowOverlayPicture(k, o.Label->text());
        } catch (const std::exception& error) {
            o.Image->SetPicture({});
            failures << MessageOf(error);
        }
        // The calculator's choice is not part of an entry; StoreEntry reads only the position it
        // produced.
        o.Calculator->setCurrentIndex(0);
    }

    SpeedButtonTx_->setText(QString::fromStdString(FontButtonText(v.FontSize)));
    EditTx_->setText(QString::fromStdString(v.CaptionText));
    SetCaptionFont(QString::fromStdString(v.FontName), v.FontStyle, ColorFromRef(v.FontColor));
    // StoreEntry takes the size from here, because the font of EditTx_ is set to 12 points
    // whatever the entry says. Leaving it out would store the previous entry's size into this one.
    CaptionPoints_ = v.FontSize;
    ShowIndex(ComboBoxTx_, v.CaptionPos);
    CheckBoxTx_->setChecked(v.Outline);
    ShapeTx_->SetBrushColor(ColorFromRef(v.OutlineColor));
    CheckBoxCalendar_->setChecked(v.CalendarOn);
    ShowIndex(ComboBoxCalendar_, v.CalendarPos);
    ShowIndex(ComboBoxCalendarS_, v.CalendarSize);
    ShowIndex(ComboBoxCalendarC_, v.CalendarColors);
    CheckBoxAdult_->setChecked(v.EraseOnExit);
    CheckBoxReload_->setChecked(v.ReloadCurrent);
    EditSound_->setText(QString::fromStdString(v.SoundPath));
    EditExe_->setText(QString::fromStdString(v.ProgramPath));
    ShowTypedRefusal(TypedCaption, EditTx_);
    ShowTypedRefusal(TypedSound, EditSound_);
    ShowTypedRefusal(TypedProgram, EditExe_);
    if (!failures.isEmpty())
        ShowError(failures.join(QLatin1Char('\n')));
}

void TSetForm::ShowTypedRefusal(TTypedBox box, QLineEdit* edit)
{
    // The reason stays at hand while the box's text cannot be stored.
    edit->setToolTip(QString::fromStdString(EntryForm_.TypedRefusal(box)));
}

// EditTx_ is more than a sample: StoreEntry reads the family, style and text colour back from its
// font and palette. Changing how the box looks therefore changes what the next store writes.
void TSetForm::SetCaptionFont(const QString& family, std::uint8_t style, const QColor& color)
{
    // The box always shows the caption at 12 points; the chosen size lives in
    // CaptionPoints_ and on the font button.
    EditTx_->setFont(MakeFont(family, 12, style));
    QPalette pal = EditTx_->palette();
    pal.setColor(QPalette::Text, color);
    // White text stays readable on black.
    const bool white = color.red() == 255 && color.green() == 255 && color.blue() == 255;
    pal.setColor(QPalette::Base, white ? Qt::black : Qt::white);
    EditTx_->setPalette(pal);
}

// Runs in three steps: read all controls into a view, let EntryForm_ write it into the entry, then
// put back the controls whose value was refused. The image and overlay paths come from their
// labels, so those labels must hold the bare path and nothing else.
void TSetForm::StoreEntry(int index)
{
    TWallEntry& e = Schedule_.Entries.at(static_cast<std::size_t>(index));
    TEntryView v;
    v.ImagePath = LabelN_->text().toStdString();
    v.ByFolder = CheckBoxN_->isChecked();
    for (int g = 0; g < GroupCount; ++g) {
        std::uint32_t mask = 0;
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        // The reverse of the loop in ShowEntry: boxes 0 and 2 checked give 1 | 4 = 5. The mask has
        // 32 bits, so a group can have at most 32 boxes.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                mask |= 1U << i;
        v.Masks[static_cast<std::size_t>(g)] = mask;
    }
    v.Layout = RadioGroupSw_->ItemIndex();
    v.BackColor = RefFromColor(ShapeBc_->BrushColor());
    for (std::size_t k = 0; k < 2; ++k) {
        const TOverlayControls& o = Overlays_[k];
        v.Overlays[k] = {o.Label->text().toStdString(), o.UpDownX->Position(), o.UpDownY->Position(),
                         o.Transparent->isChecked()};
    }
    v.CaptionText = EditTx_->text().toStdString();
    const QFont font = EditTx_->font();
    v.FontName = font.family().toStdString();
    v.FontColor = RefFromColor(EditTx_->palette().color(QPalette::Text));
    v.FontSize = CaptionPoints_;
    v.CaptionPos = ComboBoxTx_->currentIndex();
    // The style is a sum of bits: bold 1, italic 2, underline 4, strike-out 8. Bold with underline
    // is 1 + 4 = 5.
    v.FontStyle = static_cast<std::uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                            (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
    v.Outline = CheckBoxTx_->isChecked();
    v.OutlineColor = RefFromColor(ShapeTx_->BrushColor());
    v.CalendarOn = CheckBoxCalendar_->isChecked();
    v.CalendarPos = ComboBoxCalendar_->currentIndex();
    v.CalendarSize = ComboBoxCalendarS_->currentIndex();
    v.CalendarColors = ComboBoxCalendarC_->currentIndex();
    v.EraseOnExit = CheckBoxAdult_->isChecked();
    v.ReloadCurrent = CheckBoxReload_->isChecked();
    v.SoundPath = EditSound_->text().toStdString();
    v.ProgramPath = EditExe_->text().toStdString();

    // `e` is a reference into the schedule, so after this call it holds what was accepted, and the
    // lines below read the replacement values from it. A refused label or font would otherwise be
    // offered, and refused, again at each store.
    const TStoreOutcome outcome = EntryForm_.Store(v, e);
    if (outcome.ImagePathRefused)
        LabelN_->setText(TextOf(e.ImagePath));
    for (std::size_t k = 0; k < 2; ++k)
        if (outcome.OverlayRefused[k])
            Overlays_[k].Label->setText(TextOf(k == 0 ? e.OverlayA.Path : e.OverlayB.Path));
    if (outcome.FontRefused)
        SetCaptionFont(TextOf(e.FontName), e.FontStyle, ColorFromRef(e.FontColor));
    // Refreshed before the throw, so the tooltips match this store even when it ends in an
    // exception.
    ShowTypedRefusal(TypedCaption, EditTx_);
    ShowTypedRefusal(TypedSound, EditSound_);
    ShowTypedRefusal(TypedProgram, EditExe_);
    // Thrown last, when the other fields are stored and the controls are put right. Callers must
    // expect it: code placed after a StoreSelected call does not run when a text is refused.
    if (!outcome.Refusals.empty())
        throw TEncodingError(outcome.Message());
}

void TSetForm::StoreSelected()
{
    StoreEntry(Strip_.SelectedEntry());
}

// Both event kinds are needed because a control can be changed by keyboard or by mouse. Events of
// unbound objects, and all other event kinds, take the normal path.
bool TSetForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) &&
        std::find(Bound_.begin(), Bound_.end(), watched) != Bound_.end()) {
        // The control acts on the release first (a check box toggles on it,
        // by mouse or by the space bar), then the entry takes what it shows.
        QPointer<QObject> alive(watched);
        // Calling event() directly skips the event filters, so this does not come back here and
        // recurse. Handling the release can delete the control, hence the QPointer check before
        // storing.
        watched->event(event);
        if (alive)
            Guarded([&] { StoreSelected(); });
        // Returning true stops Qt from delivering the event again; a second delivery would make
        // the control act on the same release twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the group as a mask, lets ToggledMask work out the new one, and shows it before storing,
// because StoreEntry reads the boxes and not this local mask.
void TSetForm::ToggleGroup(int group)
{
    auto& boxes = Boxes_[static_cast<std::size_t>(group)];
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked())
            mask |= 1U << i;
    mask = ToggledMask(group, mask);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked((mask >> i) & 1U);
    StoreSelected();
}

// Refers into the schedule itself, so a later store changes what the caller sees through it.
// Callers that need the old value have to copy it.
const TWallEntry& TSetForm::Selected() const
{
    return Schedule_.Entries[static_cast<std::size_t>(Strip_.SelectedEntry())];
}

// Cancelling and a refused path both give nullopt, so callers simply leave everything unchanged;
// the refusal has been shown by then. `field` matters because RefusalOf judges the text for that
// particular field.
std::optional<QString> TSetForm::ChooseFile(QFileDialog* dialog, const QString& current, TTextField field)
{
    // `current` is the entry's own path, which may have moved on from what
    // the page shows: the preview turns the pictures of folder entries.
    if (FileExists(current))
        dialog->selectFile(current);
    const std::optional<QString> chosen = Dialogs_->ChooseFile(*dialog);
    if (!chosen)
        return std::nullopt;
    if (const std::string refusal = RefusalOf(field, chosen->toStdString()); !refusal.empty()) {
        ShowError(QString::fromStdString(refusal));
        return std::nullopt;
    }
    return chosen;
}

// The thumbnail is made before the label changes, so an exception from it leaves page and entry
// untouched. Only the selected panel gets a new picture; no full redraw is needed.
void TSetForm::ChoosePicture()
{
    const std::optional<QString> chosen =
        ChooseFile(OpenDialog1_, TextOf(Selected().ImagePath), TTextField::ImagePath);
    if (!chosen)
        return;
    // A picture that cannot be decoded is reported and not taken.
    const QImage thumb = Thumbnails_.Thumbnail(chosen->toStdString());
    LabelN_->setText(*chosen);
    Images_[static_cast<std::size_t>(Strip_.SelectedPanel())]->SetPicture(thumb);
    StoreSelected();
}

// A path that names no regular file, including an empty one, clears the picture without a message.
// Exceptions are left to the caller; ShowEntry catches them for each overlay.
void TSetForm::ShowOverlayPicture(int overlay, const QString& path)
{
    TImage* image = Overlays_[static_cast<std::size_t>(overlay)].Image;
    if (!FileExists(path)) {
        image->SetPicture({});
        return;
    }
    const QImage picture = Pictures_.LoadShown(path.toStdString());
    if (picture.isNull()) {
        image->SetPicture({});  // its error was shown when it first failed
        return;
    }
    // The picture is stretched to the control, so its own size is lost for display and has to be
    // handed over separately. PlaceOverlay needs that size: a 300 by 100 picture must be placed as
    // 300 by 100, not by the size of its preview.
    image->SetPicture(picture.scaled(image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    image->SetNaturalSize(picture.size());
}

// Clears each control StoreEntry reads for this overlay, then stores, so the path, the position
// and the transparent mark all go together.
void TSetForm::RemoveOverlay(int overlay)
{
    TOverlayControls& o = Overlays_[static_cast<std::size_t>(overlay)];
    o.Label->clear();
    o.Transparent->setChecked(false);
    o.UpDownX->SetPosition(0);
    o.UpDownY->SetPosition(0);
    o.Calculator->setCurrentIndex(0);
    o.Image->SetPicture({});
    StoreSelected();
}

// `overlay` is 0 for OverlayA and anything else for OverlayB, but it also indexes the two-element
// Overlays_, so only 0 and 1 are valid.
void TSetForm::ChooseOverlay(int overlay)
{
    TOverlayControls& o = Overlays_[static_cast<std::size_t>(overlay)];
    const TOverlay& current = overlay == 0 ? Selected().OverlayA : Selected().OverlayB;
    const std::optional<QString> chosen = ChooseFile(
        OpenDialog1_, TextOf(current.Path), overlay == 0 ? TTextField::OverlayA : TTextField::OverlayB);
    if (!chosen)
        return;
    // Decoded before anything changes, so a picture the composer could not
    // draw never reaches the entry.
    (void)Pictures_.Load(chosen->toStdString());
    o.Label->setText(*chosen);
    StoreSelected();
    ShowOverlayPicture(overlay, *chosen);
}

void TSetForm::PlaceOverlay(int overlay, int item)
{
    TOverlayControls& o = Overlays_[static_cast<std::size_t>(overlay)];
    // Without a picture the size counts as 0 by 0, so a position is still computed. The picture's
    // size is in its own pixels, which is why ScreenSize_ is kept in real pixels.
    const QSize picture = o.Image->Empty() ? QSize(0, 0) : o.Image->NaturalSize();
    const TPoint at = OverlayPosition(item, picture.width(), picture.height(), ScreenSize_.width(),
                                      ScreenSize_.height());
    o.UpDownX->SetPosition(at.X);
    o.UpDownY->SetPosition(at.Y);
    StoreSelected();
}

// The colour goes through the shape's brush, from which StoreEntry reads it. A cancelled dialog
// gives no value, and nothing is stored.
void TSetForm::ChooseBackColor()
{
    if (const auto c = Dialogs_->ChooseColor(*ColorDialog1_)) {
        ShapeBc_->SetBrushColor(*c);
        StoreSelected();
    }
}

void TSetForm::ChooseOutlineColor()
{
    if (const auto c = Dialogs_->ChooseColor(*ColorDialog1_)) {
        ShapeTx_->SetBrushColor(*c);
        StoreSelected();
    }
}

// Starts from the entry and not from EditTx_, whose font is always at 12 points and would offer
// the wrong size.
void TSetForm::ChooseCaptionFont()
{
    // The dialog opens on the caption's own font, so that OK without a
    // change keeps it as stored.
    const TWallEntry& e = Selected();
    FontDialog1_->SetChoice({TextOf(e.FontName), e.FontSize, e.FontStyle, ColorFromRef(e.FontColor)});
    const std::optional<TFontChoice> chosen = Dialogs_->ChooseFont(*FontDialog1_);
    if (!chosen)
        return;
    if (const std::string refusal = RefusalOf(TTextField::FontName, chosen->Family.toStdString());
        !refusal.empty()) {
        ShowError(QString::fromStdString(refusal));
        return;
    }
    // The same adjusted number goes to the button and to CaptionPoints_, so the size on screen is
    // the size stored. CaptionPoints_ has to be set before StoreSelected, which reads it.
    const int points = StoredFontSize(chosen->Points);
    SpeedButtonTx_->setText(QString::fromStdString(FontButtonText(points)));
    SetCaptionFont(chosen->Family, chosen->Style, chosen->Color);
    CaptionPoints_ = points;
    StoreSelected();
}

void TSetForm::ChooseSound()
{
    const std::optional<QString> chosen =
        ChooseFile(OpenDialog2_, TextOf(Selected().SoundPath), TTextField::SoundPath);
    if (!chosen)
        return;
    EditSound_->setText(*chosen);
    StoreSelected();
}

void TSetForm::ChooseProgram()
{
    const std::optional<QString> chosen =
        ChooseFile(OpenDialog3_, TextOf(Selected().ProgramPath), TTextField::ProgramPath);
    if (!chosen)
        return;
    EditExe_->setText(*chosen);
    StoreSelected();
}

// Takes the path from the entry and not from EditSound_, so text that was typed but not stored
// does not affect the sound test.
std::string TSetForm::SelectedSoundPath() const
{
    return Utf8FromCp932(Selected().SoundPath.Bytes());
}

// Does nothing when the stored path names no regular file. PlayingSound_ is non-empty from here
// until the test finishes, fails or is stopped, and StopSound and SoundFinished rely on that.
void TSetForm::PlaySound()
{
    const std::string sound = SelectedSoundPath();
    if (!IsRegularFile(sound))
        return;
    // Set first: a failure may be told while the file is being opened.
    PlayingSound_ = sound;
    (void)MediaPlayer1_.OpenAndPlay(sound, [this](TMediaPlayer::TEnd end) {
        if (!end.Failed) {
            Guarded([&] { SoundFinished(); });
            return;
        }
        MediaPlayer1_.Close();
        // Takes the name for the message and clears the state in one step, before the box opens,
        // so the test already counts as over while the user reads it.
        const std::string failed = std::exchange(PlayingSound_, {});
        std::cerr << "TokinoeEditer: " << end.Detail << '\n';
        ShowError(QString::fromStdString(JapanesePlaybackFailedText(failed, end.Detail)));
    });
}

// Clearing PlayingSound_ after closing the player makes a second stop, or a stop when nothing
// plays, return early.
void TSetForm::StopSound()
{
    if (!IsRegularFile(SelectedSoundPath()) || PlayingSound_.empty())
        return;
    MediaPlayer1_.Close();
    PlayingSound_.clear();
}

void TSetForm::SoundFinished()
{
    if (!IsRegularFile(SelectedSoundPath()) || PlayingSound_.empty())
        return;
    MediaPlayer1_.Close();
    PlayingSound_.clear();
}

void TSetForm::OpenHelp()
{
    // Folder and file name are joined without a separator, so ProgramFolder has to end with one.
    OpenWithDesktop(QUrl::fromLocalFile(QString::fromStdString(Schedule_.ProgramFolder()) + U(HelpFileName)),
                    QString::fromStdString(HelpOpenFailedText()), U(NoApplicationAdvice));
}

void TSetForm::WriteMail()
{
    // The box says what to do itself.
    OpenWithDesktop(QUrl(U("mailto:") + U(ContactAddress)), QString::fromStdString(MailFailedText()), {});
}

// Returns silently on success. On failure the technical message goes to stderr, and the box gets a
// text meant for the user.
void TSetForm::OpenWithDesktop(const QUrl& url, const QString& failed, const QString& advice)
{
    const platform::TResult opened = Dialogs_->OpenUrl(url);
    if (opened)
        return;
    std::cerr << "TokinoeEditer: " << opened.Message << '\n';
    // Said by name, so that the user knows what to install.
    const std::string missing = platform::MissingDesktopOpener();
    // A missing opener takes precedence: its name fills %1 and `advice` is left out. Otherwise
    // `advice` follows on a line of its own, or `failed` stands alone when there is none, as with
    // WriteMail.
    ShowError(missing.empty() ? (advice.isEmpty() ? failed : failed + U("\n") + advice)
                              : failed + U("\nファイルやリンクを開くプログラム %1 がインストールされていません。")
                                             .arg(QString::fromStdString(missing)));
}

// The session is prepared before the form opens. Half the form's size is taken from the centre of
// the free screen area: a centre of (960, 520) and a form of 800 by 600 give (560, 220). Without a
// primary screen the form is not moved.
void TSetForm::OpenPreview()
{
    Session_.PrepareForPreview();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        TestForm_->move(screen->availableGeometry().center() -
                        QPoint(TestForm_->width() / 2, TestForm_->height() / 2));
    TestForm_->exec();
}

// Session_.Close asks through `questions` while it runs, and its result decides: true lets the
// window close, false keeps it open with the event ignored.
void TSetForm::closeEvent(QCloseEvent* event)
{
    TCloseDialogs questions(*this);
    if (Session_.Close(questions))
        event->accept();
    else
        event->ignore();
}

}  // namespace tokinoe::editor
