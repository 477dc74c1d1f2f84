// JPEG, PNG and GIF files decoded by the system's Windows Imaging Component
// into our own pictures, with the limits and messages of every reader.
#pragma once

#include "picture/Picture.h"
#include "picture/PictureFile.h"

#include <string>

namespace tokinoe {

// Whether LoadWicPicture decodes pictures of this kind.
bool WicDecodes(TPictureKind kind);

// Decodes the JPEG, PNG or GIF file at the UTF-8 `path`, of the kind its
// extension names (a file whose contents are another kind is refused). The
// sides are checked from the decoder's frame before any pixel is decoded. A
// JPEG is stood upright by its EXIF orientation, read by our own code, and a
// JPEG whose markers show damage or a cut is refused even where the decoder
// would fill the gap. A picture whose file carries transparency (an alpha
// channel, a transparent palette entry) comes back as Bgra32Premultiplied,
// any other as Bgr24. A GIF gives its first frame on its logical screen
// (grown to hold the frame), the rest of the screen its background colour,
// or transparent in a GIF with transparency.
// With minWidth and minHeight (not negative), a JPEG whose decoder can scale
// in its transform comes back at the smallest halving of its sides that is
// still at least that large upright, as LoadPictureScaled gives it; any
// other picture whole.
// Throws TPictureError.
TPicture LoadWicPicture(const std::string& path, int minWidth = -1, int minHeight = -1);

// Lets the system's imaging library go until the next picture is decoded:
// a resident program calls it when its work is done, so that the library
// and what it loaded leave its memory. Not while a picture is decoded.
void ReleaseWicLibrary();

// Makes LoadWicPicture the decoder of JPEG, PNG and GIF for the picture
// loader (picture/PictureLoader.h), in place of any other; at a program's
// start, before pictures are loaded.
void RegisterWicDecoders();

}  // namespace tokinoe
