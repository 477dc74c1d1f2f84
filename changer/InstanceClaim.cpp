#include "changer/InstanceClaim.h"

#include <cstdio>
#include <exception>

namespace tokinoe {

TInstanceClaim ClaimSingleInstance(platform::TSingleInstance& marker)
{
    TInstanceClaim claim;
    try {
        claim.Run = marker.Acquire("EX_Mutex");
    } catch (const std::exception& e) {
        // (A marker folder planted by another user must not keep the
        // changer from starting.)
        claim.MarkerFailure = e.what();
        std::fprintf(stderr, "Tokinoe: %s\n", e.what());
        std::fflush(stderr);
    }
    return claim;
}

}  // namespace tokinoe
