// The decoders a front end registers for the kinds that the picture library
// does not read itself on this system: on Windows the system's own (WIC)
// for JPEG, PNG and GIF, as the Windows programs do at start; on Linux the
// library reads JPEG and PNG with libjpeg-turbo and libpng, and nothing is
// registered.
#pragma once

#ifdef _WIN32
#include "win32/common/WicPicture.h"
#endif

namespace tokinoe::test {

inline void UseSystemDecoders()
{
#ifdef _WIN32
    RegisterWicDecoders();
#endif
}

}  // namespace tokinoe::test
