// On Windows the log-off reaches the program as Qt's session-management
// signals; there are no termination signals to catch, and resume and clock
// changes are not watched yet.
#include "changer/SessionEvents.h"

namespace tokinoe {

struct TSessionEvents::TImpl {};

void TSessionEvents::CatchTerminationSignals() {}

bool TSessionEvents::DisplayGone() { return false; }

TSessionEvents::TSessionEvents(QObject* parent) : QObject(parent), Impl_(std::make_unique<TImpl>()) {}

TSessionEvents::~TSessionEvents() = default;

}  // namespace tokinoe
