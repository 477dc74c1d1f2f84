#include "qt/editor/PictureCache.h"

#include "compose/PictureLoader.h"
#include "core/Utf8Path.h"

#include <new>

namespace tokinoe::editor {

bool StampOf(const std::string& utf8Path, TFileStamp& stamp)
{
    if (utf8Path.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    stamp.Size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    stamp.Modified = std::filesystem::last_write_time(path, ec);
    return !ec;
}

const QImage* TImageLru::Find(const std::string& path, const TFileStamp& stamp)
{
    const auto found = Index_.find(path);
    if (found == Index_.end())
        return nullptr;
    if (!(found->second->Stamp == stamp)) {
        Remove(found->second);
        return nullptr;
    }
    Items_.splice(Items_.begin(), Items_, found->second);
    return &Items_.front().Image;
}

void TImageLru::Put(const std::string& path, const TFileStamp& stamp, const QImage& image)
{
    if (const auto found = Index_.find(path); found != Index_.end())
        Remove(found->second);
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    if (bytes > MaxBytes_ || MaxCount_ == 0)
        return;
    while (!Items_.empty() && (Items_.size() >= MaxCount_ || Bytes_ + bytes > MaxBytes_))
        Remove(std::prev(Items_.end()));
    Items_.push_front({path, stamp, image});
    Index_[path] = Items_.begin();
    Bytes_ += bytes;
}

void TImageLru::Remove(std::list<TItem>::iterator it)
{
    Bytes_ -= static_cast<std::size_t>(it->Image.sizeInBytes());
    Index_.erase(it->Path);
    Items_.erase(it);
}

QImage TThumbnailCache::Reduce(const std::string& path) const
{
    // JPEGs decode at the smallest scale that still covers the thumbnail.
    TPictureReader picture(path, Size_.width(), Size_.height());
    if (!picture.Streams()) {
        // Stretched once here, the strip only copies the result; a picture
        // with transparency keeps it.
        return picture.Load().scaled(Size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Reduced smoothly as it is decoded: a large bitmap is never held whole.
    QImage thumb(Size_, QImage::Format_BGR888);
    if (thumb.isNull())
        throw std::bad_alloc();
    picture.ResampleInto(thumb.bits(), Size_.width(), Size_.height(), thumb.bytesPerLine());
    return thumb;
}

QImage TThumbnailCache::Thumbnail(const std::string& path)
{
    TFileStamp stamp;
    if (!StampOf(path, stamp))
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

QImage TPictureCache::Load(const std::string& path)
{
    TFileStamp stamp;
    if (!StampOf(path, stamp))
        return LoadPicture(path);  // raises the loader's own error
    if (const QImage* held = Images_.Find(path, stamp))
        return *held;
    QImage picture = LoadPicture(path);
    Images_.Put(path, stamp, picture);
    return picture;
}

QImage TPictureCache::LoadShown(const std::string& path)
{
    TFileStamp stamp;
    if (!StampOf(path, stamp))
        return Load(path);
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
