// TokinoeEditer: the settings editor of the schedule beside it.
#include "editor/EditorTexts.h"
#include "qt/editor/ErrorBox.h"
#include "qt/editor/SetForm.h"
#include "platform/ExecutableFolder.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtTranslation.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

namespace {

// Anything a handler lets escape is shown, and the program goes on.
class TEditorApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            tokinoe::editor::ShowError(tokinoe::editor::MessageOf(e));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    using namespace tokinoe;
    std::string folder;
    try {
        folder = platform::ExecutableFolder();
    } catch (const std::exception&) {
        // Without it neither the fonts nor the schedule can be found; the
        // schedule's own start-up reports the failure.
    }
    if (!folder.empty())
        PrepareFontEnvironment(folder);
    TEditorApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(editor::AppTitle));
    // Absolute layout wants the same metrics everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QString::fromUtf8(PGothicFamily));
    font.setPixelSize(12);
    QApplication::setFont(font);
    InstallQtTranslation(folder);

    std::unique_ptr<TSchedule> schedule;
    try {
        schedule = std::make_unique<TSchedule>(TSchedule::ForThisProgram());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(editor::AppTitle), editor::MessageOf(e));
        return 1;
    }
    editor::TSetForm form(*schedule, std::make_unique<editor::TEditorDialogs>());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    form.show();
    const int code = app.exec();
    // The window closes only once the schedule is on disk and synced (or the
    // user chose to leave without saving), and the changer reloads it when
    // this process has ended. What Qt would still do on the way out is its
    // own tear-down: each file dialog and the colour dialog rewrite Qt's
    // shared settings file, every time with a sync of its own, which on a
    // busy disk kept the changer waiting for more than a second. None of it
    // is the user's data, so the process ends here.
    std::fflush(nullptr);
    std::_Exit(code);
}
