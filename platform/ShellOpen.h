// Opening a file the way the desktop's file manager would.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// An executable program is started on its own, with no arguments, and is not
// waited for; any other file is opened with the desktop's application for
// its type. Success means the start was handed over, not that it worked;
// where the desktop says at once that nothing could open it, that is a
// failure.
TResult OpenAsShell(const std::string& path);

// A link (mailto:, https:) handed to the desktop's application for it. As
// above, success means the hand-over started.
TResult OpenLink(const std::string& url);

// What the two above need and cannot find, as a user would install it
// ("xdg-open (xdg-utils)"); empty when nothing is missing, and always where
// the system itself opens files and links.
std::string MissingDesktopOpener();

}  // namespace tokinoe::platform
