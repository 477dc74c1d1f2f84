// The real pieces behind the changer's services on this desktop.
#pragma once

#include "qt/changer/Services.h"

namespace tokinoe {

// Requires the QApplication.
TChangerServices DesktopServices();

}  // namespace tokinoe
