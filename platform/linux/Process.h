// Starting other programs from an argument vector, never through a shell.
#pragma once

#include "platform/Result.h"

#include <string>
#include <vector>

namespace tokinoe::platform {

// The full path of `name` found along PATH, or empty when there is none.
// A name that contains a slash is returned as it is if it is executable.
std::string FindProgram(const std::string& name);

// Runs argv[0] (looked up along PATH) with the other elements as its
// arguments, waits for it and fails unless it exits with status 0; the
// message then carries what the program wrote to its error output. Its
// standard output goes to `output` when given. A program still running
// after `timeoutMs` is killed.
TResult RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
                   int timeoutMs = 30000);

// Starts argv[0] (an explicit path, not looked up) in a session of its own
// and does not wait for it: the process is no child of ours, so it leaves no
// zombie behind. Fails when the program cannot be executed.
TResult SpawnDetached(const std::vector<std::string>& argv);

// SpawnDetached, which also fails when the program ends with a status other
// than 0 within `watchMs` (an opener that found nothing to open with says so
// at once); one still running then is left to run. `status`, when given,
// receives that exit status (-1 for none).
TResult SpawnDetachedWatched(const std::vector<std::string>& argv, int watchMs, int* status = nullptr);

}  // namespace tokinoe::platform
