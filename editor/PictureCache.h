// Decoded pictures kept for reuse by the editor and its preview, each
// checked against its file's stamp (size, time, identity) before it is
// handed out again: a picture is decoded once until its file changes.
#pragma once

#include "picture/Picture.h"
#include "platform/FileIo.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tokinoe::editor {

using platform::TFileStamp;

// A picture shown small (a strip thumbnail, an overlay's preview): square,
// stretched, 24-bit, transparent parts laid on the window's face colour; with
// the size of the picture it was made from.
struct TSmallPicture {
    std::shared_ptr<const TPicture> Picture;  // null: nothing to show
    int NaturalWidth = 0;
    int NaturalHeight = 0;
    bool Empty() const { return !Picture; }
};

std::size_t BytesOf(const std::shared_ptr<const TPicture>& picture);
std::size_t BytesOf(const TSmallPicture& small);

// Least recently used values by key, each with the stamp of the file it was
// made from, bounded in count and in bytes (`BytesOf(value)`).
template <class TValue>
class TLru {
public:
    TLru(std::size_t maxCount, std::size_t maxBytes) : MaxCount_(maxCount), MaxBytes_(maxBytes) {}
    // The value held for this version of the file, or nullptr.
    const TValue* Find(const std::string& key, const TFileStamp& stamp)
    {
        const auto found = Index_.find(key);
        if (found == Index_.end())
            return nullptr;
        if (!(found->second->Stamp == stamp)) {
            Remove(found->second);
            return nullptr;
        }
        Items_.splice(Items_.begin(), Items_, found->second);
        return &Items_.front().Value;
    }
    void Put(const std::string& key, const TFileStamp& stamp, const TValue& value)
    {
        if (const auto found = Index_.find(key); found != Index_.end())
            Remove(found->second);
        const std::size_t bytes = BytesOf(value);
        if (bytes > MaxBytes_ || MaxCount_ == 0)
            return;
        while (!Items_.empty() && (Items_.size() >= MaxCount_ || Bytes_ + bytes > MaxBytes_))
            Remove(std::prev(Items_.end()));
        Items_.push_front({key, stamp, value});
        Index_[key] = Items_.begin();
        Bytes_ += bytes;
    }
    std::size_t Count() const { return Items_.size(); }
    std::size_t Bytes() const { return Bytes_; }

private:
    struct TItem {
        std::string Key;
        TFileStamp Stamp;
        TValue Value;
    };
    void Remove(typename std::list<TItem>::iterator it)
    {
        Bytes_ -= BytesOf(it->Value);
        Index_.erase(it->Key);
        Items_.erase(it);
    }
    std::list<TItem> Items_;  // most recently used first
    std::unordered_map<std::string, typename std::list<TItem>::iterator> Index_;
    std::size_t MaxCount_;
    std::size_t MaxBytes_;
    std::size_t Bytes_ = 0;
};

class TPictureCache {
public:
    // Thumbnails need no natural size: a JPEG is decoded at the smallest
    // scale that still covers them.
    static constexpr int ThumbnailSide = 60;
    // The overlays' previews keep the natural size for the position
    // calculator, so their pictures are decoded whole.
    static constexpr int OverlaySide = 40;

    // `face`: 0x00BBGGRR under transparent parts of small pictures.
    explicit TPictureCache(std::uint32_t face = 0xC0C0C0) : Face_(face) {}
    void SetFace(std::uint32_t face);

    // The whole picture, for the preview's compositions; a picture larger
    // than the whole budget is decoded every time. Throws TPictureError (or
    // std::system_error) as LoadPicture does.
    std::shared_ptr<const TPicture> Picture(const std::string& path);

    // `path` at side x side. Empty when `path` names no regular file. Throws
    // as LoadPicture does the first time a version of the file fails; after
    // that it answers empty without a second error, so a picture shown at
    // every selection is told of once.
    TSmallPicture Small(const std::string& path, int side) { return Small(path, side, false); }
    // As Small, raising the error of a failed version every time: for a
    // picture just chosen, which is refused when it cannot be decoded.
    TSmallPicture SmallOrThrow(const std::string& path, int side) { return Small(path, side, true); }

    // Decodes the small pictures of `paths` not held yet side by side, one
    // thread a processor, so that a strip's first view waits for the
    // longest decoding rather than for all of them. A picture that fails is
    // left to Small, which tells its error.
    void Prepare(const std::vector<std::string>& paths, int side);

    std::size_t PictureCount() const { return Pictures_.Count(); }
    std::size_t SmallCount() const { return Smalls_.Count(); }

private:
    TSmallPicture Small(const std::string& path, int side, bool again);
    TSmallPicture Make(const std::string& path, int side) const;
    std::uint32_t Face_;
    TLru<std::shared_ptr<const TPicture>> Pictures_{16, std::size_t{192} << 20};
    TLru<TSmallPicture> Smalls_{512, std::size_t{16} << 20};
    std::unordered_map<std::string, TFileStamp> Failed_;
};

}  // namespace tokinoe::editor
