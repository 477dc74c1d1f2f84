// Tokinoe: the resident wallpaper changer. No window, an icon in the tray,
// a change at every five-minute boundary.
#include "changer/DesktopServices.h"
#include "changer/MainUnit.h"
#include "changer/SessionEvents.h"
#include "platform/ExecutableFolder.h"
#include "platform/SingleInstance.h"
#include "shared/Fonts.h"
#include "shared/Schedule.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <string>

namespace {

const char* const MarkerFailed =
    "ときのえ がすでに動いているかどうかを確かめられませんでした。このまま起動します。\n"
    "ほかにも動いていれば、二つの ときのえ が壁紙を変えることになります。";

}  // namespace

int main(int argc, char* argv[])
{
    using namespace tokinoe;

    platform::TSingleInstance instance;
    std::string markerFailure;
    try {
        if (!instance.Acquire("EX_Mutex"))
            return 0;  // another changer runs; it is not told
    } catch (const std::exception& e) {
        // Without the marker two changers could run; one is still better
        // than none, so the user is told and the changer goes on. (A marker
        // folder planted by another user must not keep it from starting.)
        markerFailure = e.what();
        std::fprintf(stderr, "Tokinoe: %s\n", e.what());
    }
    TSessionEvents::CatchTerminationSignals();

    try {
        PrepareFontEnvironment(platform::ExecutableFolder());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tokinoe: %s\n", e.what());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tokinoe");
    QApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle));
    // Error boxes are the only windows; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    TMainForm form(TSchedule(), DesktopServices());
    TSessionEvents events;
    QObject::connect(&events, &TSessionEvents::TerminationRequested, &form,
                     [&form](int) { form.SessionEnding(); });
    QObject::connect(&events, &TSessionEvents::Resumed, &form, &TMainForm::ClockResumed);
    QObject::connect(&events, &TSessionEvents::ClockJumped, &form, &TMainForm::ClockResumed);
    // A session save is not the session's end: a checkpoint, or a log-out
    // that is then cancelled, leaves us running. The end comes as a quit
    // (aboutToQuit below). Depending on the save's kind the session manager
    // asks for one request or both; a second save is harmless.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.SessionSaving(); }, Qt::DirectConnection);
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &form,
                     [&form](QSessionManager&) { form.SessionSaving(); }, Qt::DirectConnection);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form,
                     [&form] { form.SessionEnding(); });

    if (!markerFailure.empty()) {
        QMessageBox::warning(nullptr, QString::fromUtf8(ApplicationTitle),
                             QString::fromUtf8(MarkerFailed) + "\n\n" +
                                 QString::fromUtf8(markerFailure.c_str()));
        // A termination signal may have come while the box was open.
        if (form.Closed())
            return 0;
    }
    form.FormCreate();
    // A box of the start-up may have let a termination signal end us.
    if (form.Closed())
        return 0;
    return QApplication::exec();
}
