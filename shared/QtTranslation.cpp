#include "shared/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace tokinoe {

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
    QCoreApplication* app = QCoreApplication::instance();
    const QString file = FindQtTranslation(folder);
    if (!app || file.isEmpty())
        return false;
    // Owned by the application, so it outlives every dialog.
    auto* translator = new QTranslator(app);
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace tokinoe
