// Qt's own texts (the buttons of message boxes, the stock file, colour and
// font dialogs) in Japanese, as the rest of the user interface is.
#pragma once

#include <QString>

#include <string>

namespace tokinoe {

// The catalogue of Qt's texts that travels beside the programs.
inline constexpr const char* QtTranslationFileName = "qtbase_ja.qm";

// Where Japanese for Qt's texts is looked for: the program's own `folder`
// first, so a copied folder carries its language along, then Qt's
// translations folder. Empty when neither holds the catalogue.
QString FindQtTranslation(const std::string& folder);

// Installs that catalogue into the running application (which must exist)
// for the rest of its life, and makes Japanese the default locale, so that
// what Qt names by language (the file types in the file dialog) is Japanese
// as well. False when no catalogue was found or it did not load; Qt's own
// texts then stay in English.
bool InstallQtTranslation(const std::string& folder);

}  // namespace tokinoe
