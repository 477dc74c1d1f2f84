// A command-line tool's arguments and standard streams in the UTF-8 the rest
// of the program holds text in.
#pragma once

#include <string>
#include <vector>

namespace tokinoe::platform {

// The arguments after the program's name, as UTF-8. (On Windows the narrow
// argv is in the ANSI code page, which cannot hold every file name, so they
// are read from the system as UTF-16.)
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes standard output and error carry UTF-8 bytes as they are written,
// with bare line feeds, and a console show them as UTF-8. Nothing to do
// where that is already so.
void UseUtf8StandardStreams();

// Runs `program` (a path, not looked up) with `args` in place of this
// program: it gets our standard streams, and its exit status becomes ours.
// Standard output is flushed first. Returns only when the program could not
// be started, with the system's reason.
std::string RunInstead(const std::string& program, const std::vector<std::string>& args);

}  // namespace tokinoe::platform
