// Where the running program's own files live.
#pragma once

#include <string>

namespace tokinoe::platform {

// The folder of the running executable, ending with a path separator.
// Throws std::system_error when the platform cannot tell.
std::string ExecutableFolder();

// The full path of the running executable.
std::string ExecutablePath();

// The command that starts the program at `executablePath`: `command`, a
// path relative to the program's folder (such as "../../bin/tokinoe"), when
// it leads to that very program, as the links of an install do; otherwise
// the program's own path.
std::string LaunchCommand(const std::string& executablePath, const std::string& command);

}  // namespace tokinoe::platform
