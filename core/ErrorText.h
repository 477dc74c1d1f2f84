// Japanese texts for the errors the system reports, for the boxes the user
// reads; the system's own wording belongs on the error output.
#pragma once

#include <exception>
#include <string>

namespace tokinoe {

// A sentence naming the file and what went wrong, for an error the file
// layer raised as std::system_error(code, path), errno values and the
// system's codes that stand for one (Win32 errors on Windows). Any other
// exception keeps its own text: ours are Japanese already.
std::string JapaneseErrorText(const std::exception& e);

// "アクセスが拒否されました" and the like for an errno value; the number
// itself for one without a text of its own.
std::string JapaneseErrnoText(int error);

// The box for a sound or video file that could not be played: the file,
// the reason as the player's front end words it (left out when empty), and
// what to do about it. The library's codes belong on the error output.
std::string JapanesePlaybackFailedText(const std::string& path, const std::string& reason);

}  // namespace tokinoe
