/*
 * Answers requests for thumbnails and whole pictures by path, decoding only when nothing is held
 * for the file's present stamp. Each lookup stamps the file first, then asks the LRU list, and
 * decodes and stores on a miss. LoadShown is a layer over Load, and Load over Picture; failed
 * versions are remembered with their stamp in Failed_, by Thumbnail and LoadShown but not by
 * Picture.
 */
#include "qt/editor/PictureCache.h"

#include "picture/PictureLoader.h"
#include "qt/common/QtPicture.h"
#include "core/Utf8Path.h"

#include <new>

namespace tokinoe::editor {

QImage TThumbnailCache::Reduce(const std::string& path) const
{
    // JPEGs decode at the smallest scale that still covers the thumbnail.
    TPictureReader picture(path, Size_.width(), Size_.height());
    if (!picture.Streams()) {
        // Stretched once here, the strip only copies the result; a picture
        // with transparency keeps it.
        return ImageOf(std::make_shared<const TPicture>(picture.Load()))
            .scaled(Size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Reduced smoothly as it is decoded: a large bitmap is never held whole.
    QImage thumb(Size_, QImage::Format_BGR888);
    // QImage reports a failed allocation by being null, and the resampler needs real rows to write
    // to.
    if (thumb.isNull())
        throw std::bad_alloc();
    // Rows are padded to 4 bytes, so the stride is passed along: 60 pixels take 180 bytes, but 61
    // take 184, not 183.
    picture.ResampleInto(thumb.bits(), Size_.width(), Size_.height(), thumb.bytesPerLine());
    return thumb;
}

QImage TThumbnailCache::Thumbnail(const std::string& path)
{
    const TFileStamp stamp = platform::StampOfFile(path);
    if (!stamp.IsFile)
        return {};
    if (const QImage* held = Images_.Find(path, stamp))
        return *held;
    if (const auto failed = Failed_.find(path); failed != Failed_.end()) {
        if (failed->second == stamp)
            return {};
        Failed_.erase(failed);
    }
    QImage thumb;
    try {
        thumb = Reduce(path);
    } catch (...) {
        Failed_[path] = stamp;
        throw;
    }
    Images_.Put(path, stamp, thumb);
    return thumb;
}

std::shared_ptr<const TPicture> TPictureCache::Picture(const std::string& path)
{
    const TFileStamp stamp = platform::StampOfFile(path);
    if (!stamp.IsFile)
        return std::make_shared<const TPicture>(LoadPicture(path));  // raises the loader's own error
    if (const auto* held = Images_.Find(path, stamp))
        return *held;
    auto picture = std::make_shared<const TPicture>(LoadPicture(path));
    Images_.Put(path, stamp, picture);
    return picture;
}

QImage TPictureCache::Load(const std::string& path)
{
    return ImageOf(Picture(path));
}

QImage TPictureCache::LoadShown(const std::string& path)
{
    const TFileStamp stamp = platform::StampOfFile(path);
    if (!stamp.IsFile)
        return Load(path);
    // Asked before the cache, and only here: Picture and Load raise the error again on each call.
    if (const auto failed = Failed_.find(path); failed != Failed_.end()) {
        if (failed->second == stamp)
            return {};
        Failed_.erase(failed);
    }
    try {
        return Load(path);
    } catch (...) {
        Failed_[path] = stamp;
        throw;
    }
}

}  // namespace tokinoe::editor
