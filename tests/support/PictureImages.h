// Our pictures as QImages in the tests that check them against Qt's own
// drawing or build their fixtures with Qt.
#pragma once

#include "picture/PictureLoader.h"
#include "qt/common/QtPicture.h"

#include <QImage>

#include <memory>
#include <string>
#include <utility>

namespace tokinoe::test {

// A QImage on the picture's rows, which it keeps.
inline QImage ImageOfPicture(TPicture picture)
{
    return ImageOf(std::make_shared<const TPicture>(std::move(picture)));
}

// LoadPicture and LoadPictureScaled, seen as QImages.
inline QImage LoadImage(const std::string& path)
{
    return ImageOfPicture(LoadPicture(path));
}

inline QImage LoadImageScaled(const std::string& path, int minWidth, int minHeight)
{
    return ImageOfPicture(LoadPictureScaled(path, minWidth, minHeight));
}

}  // namespace tokinoe::test
