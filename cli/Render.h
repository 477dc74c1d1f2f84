// The commands of tokinoe-cli that need Qt: they run in tokinoe-cli-qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tokinoe::cli {

// Without FILE, `defaultFile` names the one to render from.
int Render(const std::vector<std::string>& args, const std::string& programFolder,
           const std::function<std::string()>& defaultFile);
// resample IN WxH OUT.bmp for a picture of any kind.
int ResampleWithQt(const std::vector<std::string>& args);

}  // namespace tokinoe::cli
