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

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    using namespace tokinoe;

    platform::TSingleInstance instance;
    try {
        if (!instance.Acquire("EX_Mutex"))
            return 0;  // another changer runs; it is not told
    } catch (const std::exception& e) {
        // Without the marker two changers could run; one is still better
        // than none.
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
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.SessionEnding(); }, Qt::DirectConnection);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form,
                     [&form] { form.SessionEnding(); });

    form.FormCreate();
    // A box of the start-up may have let a termination signal end us.
    if (form.Closed())
        return 0;
    return QApplication::exec();
}
