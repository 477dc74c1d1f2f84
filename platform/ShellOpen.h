// Opening a file the way the desktop's file manager would.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// An executable program is started on its own, with no arguments, and is not
// waited for; any other file is opened with the desktop's application for
// its type. Success means the start was handed over, not that it worked.
TResult OpenAsShell(const std::string& path);

}  // namespace tokinoe::platform
