#include "platform/CommandLine.h"

namespace tokinoe::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8StandardStreams() {}

}  // namespace tokinoe::platform
