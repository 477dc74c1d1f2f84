// tokinoe-cli render and resample for a picture of any kind, with no GUI
// library: tokinoe-cli-qt runs them with Qt's text on Linux, and
// tokinoe-cli itself with the system's text on Windows.
#pragma once

#include "compose/TextPainter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tokinoe::cli {

// Gives the painter the composition's text goes through; called once the
// arguments and the schedule file have been checked.
using TPainterMaker = std::function<std::unique_ptr<TTextPainter>()>;

// Without FILE, `defaultFile` names the one to render from.
int Render(const std::vector<std::string>& args, const std::function<std::string()>& defaultFile,
           const TPainterMaker& makePainter);
// resample IN WxH OUT.bmp for a picture of any kind.
int ResampleAnyPicture(const std::vector<std::string>& args);

}  // namespace tokinoe::cli
