// Decoded pictures kept for reuse, each checked against its file's size and
// modification time before it is handed out again.
#pragma once

#include "picture/Picture.h"
#include "platform/FileIo.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace tokinoe::editor {

// What identifies one version of a file: the platform's stamp, which also
// tells a file replaced by a rename from the one it replaced.
using platform::TFileStamp;

inline std::size_t BytesOf(const QImage& image)
{
    return static_cast<std::size_t>(image.sizeInBytes());
}
inline std::size_t BytesOf(const std::shared_ptr<const TPicture>& picture)
{
    return picture ? static_cast<std::size_t>(picture->Stride()) * static_cast<std::size_t>(picture->Height()) : 0;
}

// Least recently used pictures (QImage or shared TPicture) by path, bounded
// in count and in bytes.
template <class TValue>
class TLru {
public:
    TLru(std::size_t maxCount, std::size_t maxBytes) : MaxCount_(maxCount), MaxBytes_(maxBytes) {}
    // The picture held for this version of the file, or nullptr.
    const TValue* Find(const std::string& path, const TFileStamp& stamp)
    {
        const auto found = Index_.find(path);
        if (found == Index_.end())
            return nullptr;
        if (!(found->second->Stamp == stamp)) {
            Remove(found->second);
            return nullptr;
        }
        Items_.splice(Items_.begin(), Items_, found->second);
        return &Items_.front().Value;
    }
    void Put(const std::string& path, const TFileStamp& stamp, const TValue& value)
    {
        if (const auto found = Index_.find(path); found != Index_.end())
            Remove(found->second);
        const std::size_t bytes = BytesOf(value);
        if (bytes > MaxBytes_ || MaxCount_ == 0)
            return;
        while (!Items_.empty() && (Items_.size() >= MaxCount_ || Bytes_ + bytes > MaxBytes_))
            Remove(std::prev(Items_.end()));
        Items_.push_front({path, stamp, value});
        Index_[path] = Items_.begin();
        Bytes_ += bytes;
    }
    std::size_t Count() const { return Items_.size(); }
    std::size_t Bytes() const { return Bytes_; }

private:
    struct TItem {
        std::string Path;
        TFileStamp Stamp;
        TValue Value;
    };
    void Remove(typename std::list<TItem>::iterator it)
    {
        Bytes_ -= BytesOf(it->Value);
        Index_.erase(it->Path);
        Items_.erase(it);
    }
    std::list<TItem> Items_;  // most recently used first
    std::unordered_map<std::string, typename std::list<TItem>::iterator> Index_;
    std::size_t MaxCount_;
    std::size_t MaxBytes_;
    std::size_t Bytes_ = 0;
};
using TImageLru = TLru<QImage>;

// Thumbnails of the entry strip: decoded at reduced scale and reduced to the
// thumbnail size once per file version, by rows where the picture allows.
class TThumbnailCache {
public:
    explicit TThumbnailCache(QSize size = QSize(60, 60)) : Size_(size) {}
    // A null image when `path` names no file. Throws TPictureError when the
    // file cannot be decoded, the first time that version of it is asked for;
    // after that it answers a null image without a second error.
    QImage Thumbnail(const std::string& path);

private:
    QImage Reduce(const std::string& path) const;
    QSize Size_;
    TImageLru Images_{256, 16u << 20};
    std::unordered_map<std::string, TFileStamp> Failed_;
};

// Whole decoded pictures for the preview's compositions and the overlay
// previews; a picture larger than the whole budget is decoded every time.
class TPictureCache {
public:
    TPictureCache(std::size_t maxCount = 16, std::size_t maxBytes = 192u << 20)
        : Images_(maxCount, maxBytes) {}
    // Throws TPictureError (or std::system_error) as LoadPicture does.
    std::shared_ptr<const TPicture> Picture(const std::string& path);
    // Picture as a QImage on the same rows.
    QImage Load(const std::string& path);
    // As Load for a picture shown whenever its entry is selected: a version
    // of the file that failed once answers a null image from then on, so
    // its error is raised once and not at every selection.
    QImage LoadShown(const std::string& path);
    std::size_t Count() const { return Images_.Count(); }

private:
    TLru<std::shared_ptr<const TPicture>> Images_;
    std::unordered_map<std::string, TFileStamp> Failed_;
};

}  // namespace tokinoe::editor
