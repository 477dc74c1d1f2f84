// The memory one load of a picture may take, checked per input: a file of a
// few hundred bytes that makes a decoder fill a gigabyte is a finding even
// when it is refused in the end. The time budget is libFuzzer's -timeout
// (fuzz/run).
#pragma once

#include "picture/PictureFile.h"
#include "tests/support/PeakMemory.h"

#include <cstdio>
#include <cstdlib>

namespace tokinoe::fuzz {

inline constexpr long MemoryBudgetMb = long(SmallFileBudgetBytes >> 20);

// Ends the run (as a crash, so libFuzzer keeps the input) when the memory
// touched since `peak` started is over the budget; `what` names the step.
inline void CheckMemoryBudget(const test::TPeakMemory& peak, const char* what)
{
    const long grownMb = peak.GrownMb();
    if (grownMb > MemoryBudgetMb) {
        std::fprintf(stderr, "==budget== %s took %ld MB, over the budget of %ld MB\n", what, grownMb,
                     MemoryBudgetMb);
        std::abort();
    }
}

}  // namespace tokinoe::fuzz
