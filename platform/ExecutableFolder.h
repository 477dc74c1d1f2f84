// Where the running program's own files live.
#pragma once

#include <string>

namespace tokinoe::platform {

// The folder of the running executable, ending with a path separator.
// Throws std::system_error when the platform cannot tell.
std::string ExecutableFolder();

// The full path of the running executable.
std::string ExecutablePath();

}  // namespace tokinoe::platform
