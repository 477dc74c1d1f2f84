// tokinoe-cli resample for the pictures it reads without Qt.
#pragma once

#include <string>
#include <vector>

namespace tokinoe::cli {

// Whether Resample takes these arguments itself: IN names a JPEG or a BMP.
// Other pictures are read through Qt (ResampleWithQt).
bool ResamplesWithoutQt(const std::vector<std::string>& args);

// resample IN WxH OUT.bmp
int Resample(const std::vector<std::string>& args);

}  // namespace tokinoe::cli
