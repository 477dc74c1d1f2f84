// Fonts for captions, the calendar and the editor: the typefaces that
// schedule files name are mapped to installed ones, and sizes are laid out
// at 96 dots per inch whatever the desktop's scaling.
#pragma once

#include "compose/FontSize.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

namespace tokinoe {

inline constexpr const char* FontConfigFileName = "tokinoe-fonts.conf";
inline constexpr const char* GothicFamily = "ＭＳ ゴシック";
inline constexpr const char* PGothicFamily = "ＭＳ Ｐゴシック";

// The typefaces that schedule files name, spelt as the files spell them. The
// font set-up maps each to an installed face (IPA Gothic, P Gothic, Mincho,
// P Mincho); the editor offers and stores them under these names, so that
// the files stay readable by every copy of the program.
inline constexpr const char* ScheduleFamilies[] = {
    "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
    "MS Gothic",     "MS PGothic",     "MS Mincho", "MS PMincho",
};

// Call before the QGuiApplication exists: points fontconfig at our file in
// `folder` (which includes the system's configuration) unless the user chose
// another, fixes the font resolution at 96 dpi and lets faces without a bold
// style be emboldened at every size.
void PrepareFontEnvironment(const std::string& folder);

// Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. `family` is
// taken as one name, as stored, never split at commas. Bold and italic are
// drawn by the face's own styles where it has them; a face without them (the
// IPA faces have only Regular) is emboldened and slanted by the rasteriser,
// alike at every size (see PrepareFontEnvironment).
QFont MakeFont(const QString& family, int points, std::uint8_t style);

// The installed face that text in `family` is drawn with.
QString InstalledFace(const QString& family);

}  // namespace tokinoe
