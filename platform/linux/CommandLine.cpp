/*
 * Passes on the arguments without the program's name and can replace the running process by
 * another program.
 */
#include "platform/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace tokinoe::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8StandardStreams() {}

std::string RunInstead(const std::string& program, const std::vector<std::string>& args)
{
    // Text still buffered would be lost when execv replaces the process.
    std::cout.flush();
    std::fflush(nullptr);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails.
    return std::strerror(errno);
}

}  // namespace tokinoe::platform
