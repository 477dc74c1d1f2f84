// The composition commands of tokinoe-cli.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tokinoe::cli {

// Without FILE, `defaultFile` names the one to render from.
int Render(const std::vector<std::string>& args, const std::string& programFolder,
           const std::function<std::string()>& defaultFile);
int Resample(const std::vector<std::string>& args, const std::string& programFolder);

}  // namespace tokinoe::cli
