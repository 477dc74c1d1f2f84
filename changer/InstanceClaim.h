// At most one changer runs for a user: the marker taken at start-up.
#pragma once

#include "platform/SingleInstance.h"

#include <string>

namespace tokinoe {

struct TInstanceClaim {
    // False: another changer runs, and this one ends without a word.
    bool Run = true;
    // Why the marker could not be made; empty when it was. Without it two
    // changers could run, yet one is better than none: the changer runs and
    // TChanger::Start tells the user first.
    std::string MarkerFailure;
};

// Takes `marker` for the changer's life; a failure goes to the error output.
TInstanceClaim ClaimSingleInstance(platform::TSingleInstance& marker);

}  // namespace tokinoe
