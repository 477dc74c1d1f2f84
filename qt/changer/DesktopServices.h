// The real pieces behind the changer's services on this desktop.
#pragma once

#include "qt/changer/Services.h"

namespace tokinoe {

// The application title, caption of every box the changer shows.
inline constexpr const char* ApplicationTitle = "ときのえ";

// Requires the QApplication.
TChangerServices DesktopServices();

}  // namespace tokinoe
