// The real pieces behind the changer's services on this desktop.
#pragma once

#include "qt/changer/Services.h"

namespace tokinoe {

// Composes one screen's wallpaper with the Qt composer.
TPicture ComposeScreenWithQt(const TWallEntry& entry, int year, int month, int day, int width,
                             int height, const std::string& previousFile);

// Requires the QApplication.
TChangerServices DesktopServices();

}  // namespace tokinoe
