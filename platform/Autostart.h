// Starting the program with every log-on of the user.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// Whether this system has a place for programs started at log-on.
bool CanAutostart();

// Adds `executablePath` to the programs started at log-on, shown to the user
// as `itemName`. Registering again replaces the earlier entry.
TResult RegisterAutostart(const std::string& itemName, const std::string& executablePath);

// The file that holds the entry registered as `itemName` (on Windows a
// shortcut named after the item; elsewhere one file of ours whatever the
// name), or an empty string where the entry is no file of ours.
std::string AutostartEntryPath(const std::string& itemName);

}  // namespace tokinoe::platform
