/*
 * Carries each user action in the settings window to the schedule and its result back to the view.
 * An edit reads the whole page as a TEntryView, replaces the field in question and hands it to
 * Store, which writes the selected entry through the entry form and shows the page again with
 * refused texts put right. A change of selection or order runs the other way, from the entries
 * through ShowStrip and ShowSelected to the view. Panels_ and Overlays_ remember what was last
 * drawn, so that later handlers need not load pictures again. Inside Guarded an exception ends the
 * handler where it stands, so checks that can fail come before the entry is touched.
 */
#include "editor/SetController.h"

#include "core/ErrorText.h"
#include "core/Utf8Path.h"
#include "core/Version.h"
#include "editor/EditorTexts.h"
#include "platform/Cp932.h"
#include "platform/ShellOpen.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

namespace tokinoe::editor {

namespace {

// Entry texts are held as code page 932 bytes, while the view, the picture cache and the paths
// here take UTF-8, so texts read straight from an entry pass through this.
template <std::size_t N>
std::string TextOf(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

// The four-iterator std::equal also compares lengths, so a name that merely begins with the other
// does not match. Only single bytes are folded, which suits an ASCII file name.
bool SameLetters(const std::string& a, const std::string& b)
{
    // The casts matter: std::tolower is undefined for negative values other than EOF, and bytes of
    // a UTF-8 name above 0x7F are negative where char is signed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& bytes)
{
    // Read as unsigned so that a byte such as 0xE3 keeps its value in the masks and comparisons
    // below.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        // `least` is the smallest code point that needs this length. Anything below it is an
        // overlong form: C0 80 decodes to 0, which is under 0x80, and is refused.
        unsigned least = 0, code = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, least = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, least = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, least = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // p already stands past the lead byte here. A text cut off inside a character fails this
        // test before p[i] could read beyond the end.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: for E3 81 82, code starts at 3, becomes 0xC1
            // and ends as 0x3042.
            code = code << 6 | (p[i] & 0x3F);
        }
        p += more;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    // Empty input comes straight here and counts as UTF-8.
    return true;
}

}  // namespace

// Walks the folder listing instead of opening the name directly, because a case-sensitive file
// system would find just one spelling. The first regular file that matches wins.
std::string ReadMeText(const std::string& folder)
{
    // With an error code the opening of a missing folder gives an empty listing rather than an
    // exception, and the text stays empty. Stepping on to the next item can still throw, so the
    // caller has to expect that; Load runs this inside Guarded.
    std::error_code ec;
    std::filesystem::path found;
    for (const auto& item : std::filesystem::directory_iterator(PathFromUtf8(folder), ec)) {
        if (SameLetters(Utf8FromPath(item.path().filename()), ReadMeFileName) && item.is_regular_file(ec)) {
            found = item.path();
            break;
        }
    }
    if (found.empty())
        return {};
    // Binary mode leaves the bytes untouched for the encoding test. A file that cannot be opened
    // yields no bytes and so an empty text.
    std::ifstream in(found, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    if (IsUtf8(bytes)) {
        // A byte-order mark is no part of the text.
        text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : std::move(bytes);
    } else {
        // Reached when the bytes break the UTF-8 rules. Plain ASCII passes the test above, and a
        // code page 932 text that happens to be valid UTF-8 would be taken as UTF-8 as well.
        text = Utf8FromCp932(bytes);
    }
    // Drops a CR that stands right before an LF and keeps a lone one: "a\r\nb" becomes "a\nb",
    // while "a\rb" stays as it is.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

// Describe is static, so the session can be given it while the controller is still being built.
TSetController::TSetController(TSchedule& schedule, TSetView& view)
    : Schedule_(schedule), View_(view), Session_(schedule, &TSetController::Describe)
{
}

void TSetController::SetScreenSize(int width, int height)
{
    // Both sizes are 0 until this is called. PlaceOverlay reads them at each placement, so a new
    // size does not move overlays already placed.
    ScreenWidth_ = width;
    ScreenHeight_ = height;
}

std::string TSetController::Describe(const std::exception& e)
{
    // The box speaks Japanese; the system's own words go to the error output.
    const std::string text = JapaneseErrorText(e);
    // Equal texts mean that nothing was put into other words, and the box already shows all there
    // is; the error output gets the original only when it differs.
    if (text != e.what())
        std::cerr << "TokinoeEditer: " << e.what() << '\n';
    return text;
}

void TSetController::TellFailure(const std::exception& e)
{
    View_.Tell(Describe(e));
}

// The reference points into the schedule's own entries, so writing to it changes the schedule at
// once. It stands for the entry selected at the time of the call: fetch it again after the strip
// moves. An index outside the entries throws from at().
TWallEntry& TSetController::Selected()
{
    return Schedule_.Entries.at(static_cast<std::size_t>(Strip_.SelectedEntry()));
}

// The steps are guarded one by one, so that a failure in one, such as a strip that cannot be
// drawn, does not keep the guide page from being filled.
void TSetController::Load()
{
    // A file that exists but cannot be read is told; the window then opens
    // on what could be set up, and the close asks before replacing it.
    Guarded([&] {
        if (const auto failed = Session_.Load())
            View_.Tell(*failed);
    });
    View_.ShowRunOptions(Schedule_.RunMode, Schedule_.CpuCheck);
    // A new strip puts scroll and selection back to their start; the bar is set to 0 to agree with
    // it before the panels are drawn.
    Strip_ = TStrip();
    View_.ShowScroll(0);
    Guarded([&] { ShowStrip(); });
    Guarded([&] { LoadGuide(); });
}

void TSetController::LoadGuide()
{
    View_.ShowGuide(ReadMeText(Schedule_.ProgramFolder()), std::string(VersionText) + Version());
}

void TSetController::ShowStrip()
{
    // All the paths are gathered first, so that the cache gets them together in Prepare before
    // Small asks for them one at a time.
    std::vector<std::string> paths;
    for (int n = 0; n < TStrip::PanelCount; ++n)
        paths.push_back(TextOf(Schedule_.Entries[static_cast<std::size_t>(Strip_.EntryOfPanel(n))].ImagePath));
    Pictures_.Prepare(paths, TPictureCache::ThumbnailSide);
    std::string failures;
    // A reference, not a copy: what is filled in here stays in Panels_, from which SelectPanel
    // redraws the frames without touching the pictures.
    TStripView& strip = Panels_;
    for (int n = 0; n < TStrip::PanelCount; ++n) {
        const int e = Strip_.EntryOfPanel(n);
        TPanelView& panel = strip[static_cast<std::size_t>(n)];
        // Emptied first, because Small may throw and the panel would then keep the picture of the
        // entry it showed before.
        panel.Thumbnail = {};
        // Entries count from 0 inside and from 1 for the user: entry 0 shows as 1.
        panel.Number = e + 1;
        panel.Selected = n == Strip_.SelectedPanel();
        try {
            panel.Thumbnail = Pictures_.Small(paths[static_cast<std::size_t>(n)], TPictureCache::ThumbnailSide);
        } catch (const std::exception& error) {
            // The strip goes on; the entry shows its number instead.
            failures += (failures.empty() ? "" : "\n") + Describe(error);
        }
    }
    // The strip and the page are drawn before the failures are told, all in one box, so the user
    // finds a finished window behind it.
    View_.ShowStrip(strip);
    ShowSelected();
    if (!failures.empty())
        View_.Tell(failures);
}

// Gives an empty picture on failure and adds the reason to `failures` on its own line, so that the
// caller can go on to the other overlay and tell both at once.
TSmallPicture TSetController::OverlayPicture(const std::string& path, std::string& failures)
{
    try {
        return Pictures_.Small(path, TPictureCache::OverlaySide);
    } catch (const std::exception& error) {
        failures += (failures.empty() ? "" : "\n") + Describe(error);
        return {};
    }
}

void TSetController::ShowSelected()
{
    const TEntryView v = EntryForm_.Show(Selected());
    View_.ShowEntry(v);
    std::string failures;
    for (int k = 0; k < 2; ++k) {
        // The result goes into Overlays_ even when it is empty. Otherwise PlaceOverlay would
        // reckon with the size of the previous entry's picture.
        auto& shown = Overlays_[static_cast<std::size_t>(k)];
        shown = OverlayPicture(v.Overlays[static_cast<std::size_t>(k)].Path, failures);
        View_.ShowOverlayPicture(k, shown);
    }
    ShowTypedRefusals();
    if (!failures.empty())
        View_.Tell(failures);
}

void TSetController::ShowTypedRefusals()
{
    // Goes through all the typed boxes, not just the refused ones, so that a box whose text is
    // accepted now is brought up to date too.
    for (int box = 0; box < TypedCount; ++box)
        View_.ShowTypedRefusal(static_cast<TTypedBox>(box), EntryForm_.TypedRefusal(static_cast<TTypedBox>(box)));
}

void TSetController::Scroll(int position)
{
    Guarded([&] {
        const int before = Strip_.Scroll();
        // At position 0 a request for -3 is clamped to 0: the bar is told to stand at 0 again, and
        // since the strip has not moved, no picture is loaded.
        Strip_.ScrollTo(std::clamp(position, 0, TStrip::LastScroll));
        if (Strip_.Scroll() != position)
            View_.ShowScroll(Strip_.Scroll());
        if (Strip_.Scroll() != before)
            ShowStrip();
    });
}

void TSetController::SelectPanel(int panel)
{
    Guarded([&] {
        if (panel < 0 || panel >= TStrip::PanelCount)
            return;
        // The panels keep their thumbnails: only the selection moves.
        Strip_.SelectPanel(panel);
        for (int n = 0; n < TStrip::PanelCount; ++n)
            Panels_[static_cast<std::size_t>(n)].Selected = n == panel;
        // This is the view's ShowStrip with the remembered panels, not the controller's own, which
        // would fetch the thumbnails again.
        View_.ShowStrip(Panels_);
        ShowSelected();
    });
}

void TSetController::MoveBack()
{
    Guarded([&] {
        // False means that nothing moved and there is nothing to draw. Otherwise the bar is set
        // from the strip's own scroll before the panels, so that the two agree.
        if (!Strip_.MoveBack(Schedule_.Entries))
            return;
        View_.ShowScroll(Strip_.Scroll());
        ShowStrip();
    });
}

void TSetController::MoveNext()
{
    Guarded([&] {
        if (!Strip_.MoveNext(Schedule_.Entries))
            return;
        View_.ShowScroll(Strip_.Scroll());
        ShowStrip();
    });
}

void TSetController::ResetSelected()
{
    Guarded([&] {
        Session_.ResetEntry(Strip_.SelectedEntry());
        // Both the thumbnail and the page come from the entry, so the whole strip is drawn again;
        // ShowStrip also refreshes the page.
        ShowStrip();
    });
}

void TSetController::ResetAll()
{
    Guarded([&] {
        if (View_.ConfirmAllClear())
            Session_.ResetAll();
        ShowStrip();
    });
}

// The form writes what it accepts into the entry and reports the refusals by field. The page is
// then shown anew in either case, because callers change their own copy of it, which the view has
// not seen yet.
void TSetController::Store(const TEntryView& shown)
{
    TWallEntry& e = Selected();
    const TStoreOutcome outcome = EntryForm_.Store(shown, e);
    // A refused text shown on a label goes back to the entry's value; a
    // typed box keeps what the user typed, with the reason on its tip.
    if (outcome.ImagePathRefused || outcome.OverlayRefused[0] || outcome.OverlayRefused[1] ||
        outcome.FontRefused) {
        // Read back after the store, so it holds the values that still stand in the entry for the
        // refused fields.
        const TEntryView stored = EntryForm_.Show(e);
        // Starts from what was shown, not from the stored values, since those would wipe out a
        // refused text that the user is still typing.
        TEntryView corrected = shown;
        if (outcome.ImagePathRefused)
            corrected.ImagePath = stored.ImagePath;
        for (std::size_t k = 0; k < 2; ++k)
            if (outcome.OverlayRefused[k])
                corrected.Overlays[k].Path = stored.Overlays[k].Path;
        // Name, style and colour go back together, so that the label does not show half of a
        // refused font.
        if (outcome.FontRefused) {
            corrected.FontName = stored.FontName;
            corrected.FontStyle = stored.FontStyle;
            corrected.FontColor = stored.FontColor;
        }
        View_.UpdateEntry(corrected);
    } else {
        View_.UpdateEntry(shown);
    }
    ShowTypedRefusals();
    // Told last, when the page behind the box is already right.
    if (!outcome.Refusals.empty())
        View_.Tell(outcome.Message());
}

void TSetController::StoreShown()
{
    Guarded([&] { Store(View_.ReadEntry()); });
}

void TSetController::ToggleGroup(int group)
{
    Guarded([&] {
        TEntryView v = View_.ReadEntry();
        // A reference into the page's copy: the entry is unchanged until Store. A group number
        // outside the masks throws here, before anything is stored.
        auto& mask = v.Masks.at(static_cast<std::size_t>(group));
        mask = ToggledMask(group, mask);
        Store(v);
    });
}

void TSetController::ChooseLayout(int item)
{
    Guarded([&] {
        // The size is cast to int so that the comparison is signed. An index outside the list,
        // such as -1, is ignored; a valid one is stored as it is, without reading the rest of the
        // page.
        if (item >= 0 && item < static_cast<int>(LayoutItems().size()))
            Selected().Layout = static_cast<std::uint8_t>(item);
    });
}

void TSetController::SetRunMode(int mode)
{
    // The run options belong to the whole schedule and not to the selected entry, so neither the
    // page nor Store is involved. Other values are ignored.
    if (mode == 0 || mode == 1)
        Schedule_.RunMode = static_cast<std::uint8_t>(mode);
}

void TSetController::SetCpuCheck(int check)
{
    if (check == 0 || check == 1)
        Schedule_.CpuCheck = static_cast<std::uint8_t>(check);
}

// An empty result stands for both a cancelled chooser and a refused file. The refusal has been
// told by then, so callers simply return. The chooser starts from `current` only while that file
// exists, and from an empty path otherwise.
std::optional<std::string> TSetController::ChooseFile(TFileKind kind, const std::string& current,
                                                      TTextField field)
{
    // `current` is the entry's own path, which may have moved on from what
    // the page shows: the preview turns the pictures of folder entries.
    const std::optional<std::string> chosen = View_.ChooseFile(kind, IsRegularFile(current) ? current : "");
    if (!chosen)
        return std::nullopt;
    // A chosen file the field cannot hold is refused before anything changes.
    if (const std::string refusal = RefusalOf(field, *chosen); !refusal.empty()) {
        View_.Tell(refusal);
        return std::nullopt;
    }
    return chosen;
}

void TSetController::ChoosePicture()
{
    Guarded([&] {
        const auto chosen = ChooseFile(TFileKind::Picture, TextOf(Selected().ImagePath), TTextField::ImagePath);
        if (!chosen)
            return;
        // A picture that cannot be decoded is told and not taken; one that
        // can is in the cache for the strip below.
        (void)Pictures_.SmallOrThrow(*chosen, TPictureCache::ThumbnailSide);
        // The page is read after the picture has proved good, so that Store takes the page's other
        // values along with the new path.
        TEntryView v = View_.ReadEntry();
        v.ImagePath = *chosen;
        Store(v);
        // Store refreshes the page alone; the new thumbnail needs the strip drawn again.
        ShowStrip();
    });
}

void TSetController::ChooseOverlay(int overlay)
{
    Guarded([&] {
        const auto k = static_cast<std::size_t>(overlay);
        const TOverlay& current = overlay == 0 ? Selected().OverlayA : Selected().OverlayB;
        const auto chosen = ChooseFile(TFileKind::Picture, TextOf(current.Path),
                                       overlay == 0 ? TTextField::OverlayA : TTextField::OverlayB);
        if (!chosen)
            return;
        // Decoded whole before anything changes, so a picture the composer
        // could not draw never reaches the entry.
        const TSmallPicture picture = Pictures_.SmallOrThrow(*chosen, TPictureCache::OverlaySide);
        TEntryView v = View_.ReadEntry();
        v.Overlays.at(k).Path = *chosen;
        Store(v);
        // Remembered after Store has gone through, because PlaceOverlay takes the natural size
        // from here.
        Overlays_.at(k) = picture;
        View_.ShowOverlayPicture(overlay, picture);
    });
}

void TSetController::RemoveOverlay(int overlay)
{
    Guarded([&] {
        const auto k = static_cast<std::size_t>(overlay);
        TEntryView v = View_.ReadEntry();
        // The overlay is replaced as a whole, so its position is reset together with its path.
        v.Overlays.at(k) = {};
        Store(v);
        Overlays_.at(k) = {};
        // Item 0 is the blank line of the position list, meaning that no placement is chosen.
        View_.ShowPositionItem(overlay, 0);
        View_.ShowOverlayPicture(overlay, {});
    });
}

void TSetController::PlaceOverlay(int overlay, int item)
{
    Guarded([&] {
        // The size of the picture file itself counts, not that of the small copy. The outcome is
        // stored as plain coordinates, without the item that led to them.
        const TSmallPicture& picture = Overlays_.at(static_cast<std::size_t>(overlay));
        const TPoint at = OverlayPosition(item, picture.NaturalWidth, picture.NaturalHeight, ScreenWidth_,
                                          ScreenHeight_);
        TEntryView v = View_.ReadEntry();
        v.Overlays.at(static_cast<std::size_t>(overlay)).X = at.X;
        v.Overlays.at(static_cast<std::size_t>(overlay)).Y = at.Y;
        Store(v);
    });
}

void TSetController::ChooseBackColor()
{
    Guarded([&] {
        // A cancelled chooser gives no colour, and the page is then neither read nor stored.
        if (const auto c = View_.ChooseColor()) {
            TEntryView v = View_.ReadEntry();
            v.BackColor = *c;
            Store(v);
        }
    });
}

void TSetController::ChooseOutlineColor()
{
    Guarded([&] {
        if (const auto c = View_.ChooseColor()) {
            TEntryView v = View_.ReadEntry();
            v.OutlineColor = *c;
            Store(v);
        }
    });
}

void TSetController::ChooseCaptionFont()
{
    Guarded([&] {
        // The chooser opens on the caption's own font, so that OK without a
        // change keeps it as stored.
        const TWallEntry& e = Selected();
        // Taken from the entry and not from the page. The family is checked before the page is
        // read, so name, style, colour and size are taken over together or not at all.
        const auto chosen = View_.ChooseFont({TextOf(e.FontName), e.FontSize, e.FontStyle, e.FontColor});
        if (!chosen)
            return;
        if (const std::string refusal = RefusalOf(TTextField::FontName, chosen->Family); !refusal.empty()) {
            View_.Tell(refusal);
            return;
        }
        TEntryView v = View_.ReadEntry();
        v.FontName = chosen->Family;
        v.FontStyle = chosen->Style;
        v.FontColor = chosen->Color;
        v.FontSize = StoredFontSize(chosen->Points);
        Store(v);
    });
}

void TSetController::ChooseSound()
{
    Guarded([&] {
        // The path is checked against its field but the file is not opened; whether it can be
        // played shows in PlaySound.
        if (const auto chosen = ChooseFile(TFileKind::Sound, TextOf(Selected().SoundPath), TTextField::SoundPath)) {
            TEntryView v = View_.ReadEntry();
            v.SoundPath = *chosen;
            Store(v);
        }
    });
}

void TSetController::ChooseProgram()
{
    Guarded([&] {
        if (const auto chosen =
                ChooseFile(TFileKind::Program, TextOf(Selected().ProgramPath), TTextField::ProgramPath)) {
            TEntryView v = View_.ReadEntry();
            v.ProgramPath = *chosen;
            Store(v);
        }
    });
}

void TSetController::PlaySound()
{
    Guarded([&] {
        const std::string sound = TextOf(Selected().SoundPath);
        if (!IsRegularFile(sound))
            return;
        // Set first: a failure may be told while the file is being opened.
        PlayingSound_ = sound;
        // A failure known at once takes the same way as one that comes during playback, so the
        // clearing and the message are in one place.
        if (const auto failure = View_.PlaySound(sound))
            SoundOver(failure);
    });
}

void TSetController::StopSound()
{
    Guarded([&] {
        if (!IsRegularFile(TextOf(Selected().SoundPath)) || PlayingSound_.empty())
            return;
        View_.StopSound();
        PlayingSound_.clear();
    });
}

void TSetController::SoundOver(const std::optional<TSoundFailure>& failure)
{
    Guarded([&] {
        if (failure) {
            View_.StopSound();
            // Takes the name for the message and clears the state in one step, so PlayingSound_ is
            // already empty while the box is up.
            const std::string failed = std::exchange(PlayingSound_, {});
            if (!failure->Detail.empty())
                std::cerr << "TokinoeEditer: " << failure->Detail << '\n';
            View_.Tell(JapanesePlaybackFailedText(failed, failure->Reason));
            return;
        }
        if (!IsRegularFile(TextOf(Selected().SoundPath)) || PlayingSound_.empty())
            return;
        View_.StopSound();
        PlayingSound_.clear();
    });
}

void TSetController::OpenWithSystem(const std::string& target, bool isLink, const std::string& failed,
                                    const std::string& advice)
{
    // Converts to true when the hand-over worked. After a failure, a missing opener is named in
    // preference to the caller's advice, since the advice would not help without it.
    const platform::TResult opened = View_.Open(target, isLink);
    if (opened)
        return;
    std::cerr << "TokinoeEditer: " << opened.Message << '\n';
    // Said by name, so that the user knows what to install.
    const std::string missing = platform::MissingDesktopOpener();
    if (!missing.empty())
        View_.Tell(failed + "\nファイルやリンクを開くプログラム " + missing + " がインストールされていません。");
    else
        View_.Tell(advice.empty() ? failed : failed + "\n" + advice);
}

void TSetController::OpenHelp()
{
    Guarded([&] {
        // The two are joined as they stand, so the separator has to come from one of them.
        OpenWithSystem(Schedule_.ProgramFolder() + HelpFileName, false, HelpOpenFailedText(),
                       NoApplicationAdvice);
    });
}

void TSetController::WriteMail()
{
    // The box says what to do itself.
    Guarded([&] { OpenWithSystem(std::string("mailto:") + ContactAddress, true, MailFailedText(), {}); });
}

// OpenWithSystem learns just whether the hand-over worked. This tells of a mail program that was
// started and then failed, in the same words.
void TSetController::LinkFailed(unsigned status)
{
    std::cerr << "TokinoeEditer: the mail program ended at once with status " << status << '\n';
    View_.Tell(MailFailedText());
}

void TSetController::OpenPreview()
{
    Guarded([&] {
        // Both calls share one guard: if the preparation throws, the preview is not opened.
        Session_.PrepareForPreview();
        View_.RunPreview();
    });
}

bool TSetController::Close()
{
    // Starts as false, so that a session that throws while closing leaves the window open with the
    // user's changes still in it.
    bool closes = false;
    Guarded([&] { closes = Session_.Close(View_); });
    return closes;
}

}  // namespace tokinoe::editor
