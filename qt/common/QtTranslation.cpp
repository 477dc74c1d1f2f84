#include "qt/common/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace tokinoe {

namespace {

// Qt 6 asks for the type names of the file dialog's list ("Folder",
// "Drive", "%1 File", ...) under a context of their own, which catalogues
// made for Qt 5 do not have; they hold the same texts under the file
// dialog's context, where Qt 5 asked for them.
class TQtCatalogue : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isNull() && context && std::strcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
        return text;
    }
};

}  // namespace

QString FindQtTranslation(const std::string& folder)
{
    QStringList places;
    if (!folder.empty())
        places << QString::fromStdString(folder);
    places << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& place : places) {
        const QString file = QDir(place).filePath(QString::fromUtf8(QtTranslationFileName));
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool InstallQtTranslation(const std::string& folder)
{
    // Texts Qt takes from the system by language, such as the names of
    // file types, come in Japanese too where the system has them.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCoreApplication* app = QCoreApplication::instance();
    const QString file = FindQtTranslation(folder);
    if (!app || file.isEmpty())
        return false;
    // Owned by the application, so it outlives every dialog.
    auto* translator = new TQtCatalogue(app);
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace tokinoe
