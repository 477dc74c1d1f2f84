// Windows tells a program of the session's end, of a resume and of a set
// clock through messages to its top-level windows; a hidden window of our
// own (TSessionWindow) hears them, on the thread of Qt's event loop, and
// turns them into the signals. There are no termination signals to catch,
// and no display connection that could break under the program.
#include "qt/changer/SessionEvents.h"

#include "win32/changer/SessionWindow.h"

namespace tokinoe {

struct TSessionEvents::TImpl {
    std::unique_ptr<TSessionWindow> Window;
};

void TSessionEvents::CatchTerminationSignals() {}

bool TSessionEvents::DisplayGone() { return false; }

TSessionEvents::TSessionEvents(QObject* parent) : QObject(parent), Impl_(std::make_unique<TImpl>())
{
    TSessionWindow::THandlers handlers;
    // Emitted from inside the window procedure and so handled directly: the
    // schedule is saved before the system may end the process.
    handlers.SessionEnding = [this] { Q_EMIT TerminationRequested(0); };
    handlers.Resumed = [this] { Q_EMIT Resumed(); };
    handlers.ClockJumped = [this] { Q_EMIT ClockJumped(); };
    Impl_->Window = std::make_unique<TSessionWindow>(std::move(handlers));
}

TSessionEvents::~TSessionEvents() = default;

}  // namespace tokinoe
