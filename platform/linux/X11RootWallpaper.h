// Our own wallpaper setter for X11 sessions without a desktop that draws one.
#pragma once

#include "platform/Result.h"

#include <string>

namespace tokinoe::platform {

// Draws the 24-bit BMP `file` into a pixmap the size of the screen (the
// picture at the top left, black beyond it), makes it the background of the
// root window of `display` (empty: the default display) and publishes it
// through _XROOTPMAP_ID and ESETROOT_PMAP_ID, the properties by which
// terminals and compositors find the root picture. The pixmap outlives our
// connection; the one a previous setter left behind this way is freed.
TResult SetX11RootWallpaper(const std::string& file, const std::string& display);

}  // namespace tokinoe::platform
