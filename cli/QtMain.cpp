// tokinoe-cli-qt: the commands of tokinoe-cli that draw with Qt. tokinoe-cli
// runs it in its own place for them, so that its other commands (and the
// pictures it resamples itself) never pay for loading Qt.
#include "Arguments.h"
#include "Render.h"
#include "platform/CommandLine.h"
#include "platform/ExecutableFolder.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtTextPainter.h"

#include <QGuiApplication>

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fonts need a GUI application; a command line has no display to show on.
std::unique_ptr<QGuiApplication> StartGui(const std::string& programFolder)
{
    tokinoe::PrepareFontEnvironment(programFolder);
    // Qt's own notes (a missing runtime folder, an offscreen platform) would
    // break the one-line error contract on stderr; keep only its real errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "tokinoe-cli: %s\n", message.toLocal8Bit().constData());
    });
    // Nothing is shown: whatever platform the session names (a Wayland or X
    // display that this terminal cannot reach, say), pictures are drawn
    // offscreen, where they come out as the changer draws them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tokinoe-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int Run(int argc, char** argv)
{
    using namespace tokinoe;
    std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
    const std::string command = args.empty() ? std::string() : args[0];
    if (!args.empty())
        args.erase(args.begin());
    std::unique_ptr<QGuiApplication> gui;
    if (command == "render")
        return cli::Render(args, cli::ProgramsDataFile, [&gui]() -> std::unique_ptr<TTextPainter> {
            gui = StartGui(platform::ExecutableFolder());
            return std::make_unique<TQtTextPainter>();
        });
    // No GUI application: resampling draws no text, and starting one costs
    // more than decoding a small picture.
    if (command == "resample")
        return cli::ResampleAnyPicture(args);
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
