// Text of XDG desktop entry files.
#pragma once

#include <string>

namespace tokinoe::platform {

// One argument of an Exec key, as written in the file: always quoted, with
// the quoting rules of the Exec key ('"', '`', '$' and '\' escaped by a
// backslash), '%' doubled so it is no field code, and then the escapes of
// the string value type applied on top (so a backslash becomes four).
std::string DesktopExecArgument(const std::string& argument);

// The escapes of the string value type alone, for keys such as Name.
std::string DesktopStringValue(const std::string& value);

// A complete autostart entry that runs `executablePath` with no arguments
// (through env when the path holds a '%').
std::string AutostartEntryText(const std::string& itemName, const std::string& executablePath);

}  // namespace tokinoe::platform
