// Pictures between our TPicture and Qt's QImage, and the kinds of picture
// that Qt's readers decode for us (GIF, WebP).
#pragma once

#include "picture/Picture.h"

#include <QImage>

#include <memory>
#include <string>

namespace tokinoe {

// The picture's own rows as a QImage (Format_BGR888, or
// Format_ARGB32_Premultiplied for a picture with transparency), not copied:
// what is drawn on the QImage lands in the picture, which must outlive it.
QImage ImageOnRows(TPicture& picture);

// A read-only QImage on a shared picture's rows, which it keeps alive; Qt
// copies them only if the image is written.
QImage ImageOf(std::shared_ptr<const TPicture> picture);

// A copy of a QImage as a TPicture: Bgr24, or Bgra32Premultiplied when the
// image has an alpha channel (converted as Qt converts it). Throws
// std::bad_alloc, std::invalid_argument for a null image.
TPicture PictureFromImage(const QImage& image);

// Decodes a GIF or WebP file with Qt's image plugins into a TPicture;
// `format` is "gif" or "webp". Throws TPictureError with Qt's reason.
TPicture ReadWithQt(const std::string& path, const char* format);

// Registers ReadWithQt as the decoder of GIF and WebP files for LoadPicture
// and TPictureReader. Done at the start of every program that links this
// file; call it again to restore them after a test replaced them.
void RegisterQtPictureDecoders();

}  // namespace tokinoe
