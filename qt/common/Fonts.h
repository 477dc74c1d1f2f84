// Fonts for captions, the calendar and the editor: the typefaces that
// schedule files name are mapped to installed ones, and sizes are laid out
// at 96 dots per inch whatever the desktop's scaling.
#pragma once

#include "compose/FontNames.h"
#include "compose/FontSize.h"
#include "compose/TextPainter.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

namespace tokinoe {

inline constexpr const char* FontConfigFileName = "tokinoe-fonts.conf";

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

// MakeFont for the composer's font of a schedule entry.
QFont MakeFont(const TFontSpec& font);

}  // namespace tokinoe
