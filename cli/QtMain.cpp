// tokinoe-cli-qt: the commands of tokinoe-cli that draw with Qt. tokinoe-cli
// runs it in its own place for them, so that its other commands (and the
// pictures it resamples itself) never pay for loading Qt.
#include "Arguments.h"
#include "Render.h"
#include "platform/CommandLine.h"
#include "platform/ExecutableFolder.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int Run(int argc, char** argv)
{
    using namespace tokinoe;
    std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
    const std::string command = args.empty() ? std::string() : args[0];
    if (!args.empty())
        args.erase(args.begin());
    if (command == "render")
        return cli::Render(args, platform::ExecutableFolder(), cli::ProgramsDataFile);
    if (command == "resample")
        return cli::ResampleWithQt(args);
    throw cli::TUsageError("tokinoe-cli-qt takes render or resample; run tokinoe-cli instead");
}

}  // namespace

int main(int argc, char** argv)
{
    tokinoe::platform::UseUtf8StandardStreams();
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // Its messages are tokinoe-cli's: the user ran that.
        std::cerr << "tokinoe-cli: " << e.what() << '\n';
        return 2;
    }
}
