// The composition commands of tokinoe-cli.
#pragma once

#include <string>
#include <vector>

namespace tokinoe::cli {

int Render(const std::vector<std::string>& args, const std::string& programFolder);
int Resample(const std::vector<std::string>& args, const std::string& programFolder);

}  // namespace tokinoe::cli
