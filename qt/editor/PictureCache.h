// Decoded pictures kept for reuse, each checked against its file's size and
// modification time before it is handed out again.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <unordered_map>

namespace tokinoe::editor {

// What identifies one version of a file.
struct TFileStamp {
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Modified{};
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of an existing regular file; false when there is none.
bool StampOf(const std::string& utf8Path, TFileStamp& stamp);

// Least recently used pictures by path, bounded in count and in bytes.
class TImageLru {
public:
    TImageLru(std::size_t maxCount, std::size_t maxBytes) : MaxCount_(maxCount), MaxBytes_(maxBytes) {}
    // The picture held for this version of the file, or nullptr.
    const QImage* Find(const std::string& path, const TFileStamp& stamp);
    void Put(const std::string& path, const TFileStamp& stamp, const QImage& image);
    std::size_t Count() const { return Items_.size(); }
    std::size_t Bytes() const { return Bytes_; }

private:
    struct TItem {
        std::string Path;
        TFileStamp Stamp;
        QImage Image;
    };
    void Remove(std::list<TItem>::iterator it);
    std::list<TItem> Items_;  // most recently used first
    std::unordered_map<std::string, std::list<TItem>::iterator> Index_;
    std::size_t MaxCount_;
    std::size_t MaxBytes_;
    std::size_t Bytes_ = 0;
};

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
    QImage Load(const std::string& path);
    // As Load for a picture shown whenever its entry is selected: a version
    // of the file that failed once answers a null image from then on, so
    // its error is raised once and not at every selection.
    QImage LoadShown(const std::string& path);
    std::size_t Count() const { return Images_.Count(); }

private:
    TImageLru Images_;
    std::unordered_map<std::string, TFileStamp> Failed_;
};

}  // namespace tokinoe::editor
