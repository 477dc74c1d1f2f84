#include "qt/common/Fonts.h"

#include <QFile>
#include <QFontInfo>
#include <QtGlobal>

namespace tokinoe {

void PrepareFontEnvironment(const std::string& folder)
{
    const std::string file = folder + FontConfigFileName;
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE") && QFile::exists(QString::fromStdString(file)))
        qputenv("FONTCONFIG_FILE", QByteArray::fromStdString(file));
    qputenv("QT_FONT_DPI", "96");
    // Qt's FreeType engine stops emboldening faces that lack a bold style
    // from 64 pixels (48 points) up, so large bold captions in the IPA faces
    // came out regular. Without the limit the same outline emboldening, a
    // fixed share of the em, is applied at every size.
    qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
}

QFont MakeFont(const QString& family, int points, std::uint8_t style)
{
    QFont font;
    font.setFamilies({family});
    font.setPixelSize(EmPixels(points));
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    font.setStrikeOut((style & 8) != 0);
    return font;
}

QFont MakeFont(const TFontSpec& font)
{
    return MakeFont(QString::fromUtf8(font.Family.data(), qsizetype(font.Family.size())), font.Points, font.Style);
}

QString InstalledFace(const QString& family)
{
    QFont font;
    font.setFamilies({family});
    return QFontInfo(font).family();
}

}  // namespace tokinoe
