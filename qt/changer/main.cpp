// Tokinoe: the resident wallpaper changer. No window, an icon in the tray,
// a change at every five-minute boundary.
#include "changer/InstanceClaim.h"
#include "qt/changer/ChangerWindow.h"
#include "qt/changer/DesktopServices.h"
#include "qt/changer/SessionEvents.h"
#include "platform/ExecutableFolder.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtTranslation.h"
#include "core/Schedule.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

namespace {

// The form from its construction until main() returns.
tokinoe::TMainForm* LiveForm = nullptr;

// Qt's X11 platform ends the program with exit(1) from inside the event
// loop when the display server goes first (a startx session ending, a
// crashed server): no signal, no quit, only the exit handlers run. The
// schedule is saved here, and the program ends as at any other end of its
// session, with status 0. An exit for any other reason is left as it is.
void SaveWhenTheDisplayIsGone()
{
    tokinoe::TMainForm* form = std::exchange(LiveForm, nullptr);
    if (!form || form->Closed() || !tokinoe::TSessionEvents::DisplayGone())
        return;
    form->DisplayLost();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace tokinoe;

    platform::TSingleInstance instance;
    const TInstanceClaim claim = ClaimSingleInstance(instance);
    if (!claim.Run)
        return 0;
    TSessionEvents::CatchTerminationSignals();

    std::string folder;
    try {
        folder = platform::ExecutableFolder();
        PrepareFontEnvironment(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tokinoe: %s\n", e.what());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tokinoe");
    QApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle));
    // Error boxes are the only windows; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The boxes' buttons speak Japanese as their texts do.
    InstallQtTranslation(folder);

    TMainForm form(TSchedule::ForThisProgram(), DesktopServices());
    TSessionEvents events;
    LiveForm = &form;
    struct TFormGone {
        ~TFormGone() { LiveForm = nullptr; }
    } formGone;
    std::atexit(SaveWhenTheDisplayIsGone);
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

    form.FormCreate(claim.MarkerFailure);
    // A box of the start-up may have let a termination signal end us.
    if (form.Closed())
        return 0;
    return QApplication::exec();
}
