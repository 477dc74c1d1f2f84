#include "editor/PictureCache.h"

#include "picture/PictureLoader.h"
#include "picture/Resample.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace tokinoe::editor {

std::size_t BytesOf(const std::shared_ptr<const TPicture>& picture)
{
    return picture ? static_cast<std::size_t>(picture->Stride()) * static_cast<std::size_t>(picture->Height())
                   : 0;
}

std::size_t BytesOf(const TSmallPicture& small)
{
    return BytesOf(small.Picture);
}

namespace {

// A premultiplied picture laid over `face`, 24-bit.
TPicture OnFace(const TPicture& picture, std::uint32_t face)
{
    TPicture opaque(picture.Width(), picture.Height(), TPixelFormat::Bgr24);
    const std::uint8_t back[3] = {static_cast<std::uint8_t>(face >> 16), static_cast<std::uint8_t>(face >> 8),
                                  static_cast<std::uint8_t>(face)};
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* in = picture.Row(y);
        std::uint8_t* out = opaque.Row(y);
        for (int x = 0; x < picture.Width(); ++x, in += 4, out += 3)
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(in[c] + MultiplyByAlpha(back[c], 255u - in[3]));
    }
    return opaque;
}

std::string KeyOf(const std::string& path, int side)
{
    return std::to_string(side) + '\n' + path;
}

}  // namespace

void TPictureCache::SetFace(std::uint32_t face)
{
    if (face == Face_)
        return;
    Face_ = face;
    Smalls_ = TLru<TSmallPicture>(512, std::size_t{16} << 20);
}

std::shared_ptr<const TPicture> TPictureCache::Picture(const std::string& path)
{
    const TFileStamp stamp = platform::StampOfFile(path);
    if (!stamp.IsFile)
        return std::make_shared<const TPicture>(LoadPicture(path));  // raises the loader's own error
    if (const auto* held = Pictures_.Find(path, stamp))
        return *held;
    auto picture = std::make_shared<const TPicture>(LoadPicture(path));
    Pictures_.Put(path, stamp, picture);
    return picture;
}

TSmallPicture TPictureCache::Make(const std::string& path, int side) const
{
    // A thumbnail may come from a reduced decode; an overlay's preview keeps
    // the picture's own sides for the position calculator.
    const int least = side == OverlaySide ? -1 : side;
    TPictureReader reader(path, least, least);
    TSmallPicture small;
    auto shown = std::make_shared<TPicture>(side, side, TPixelFormat::Bgr24);
    if (reader.Streams()) {
        // Reduced as it is decoded: a large bitmap is never held whole.
        small.NaturalWidth = reader.Width();
        small.NaturalHeight = reader.Height();
        reader.ResampleInto(shown->Bits(), side, side, shown->Stride());
    } else {
        TPicture picture = reader.Load();
        small.NaturalWidth = picture.Width();
        small.NaturalHeight = picture.Height();
        if (picture.HasAlpha())
            picture = OnFace(picture, Face_);
        ResampleRows(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), shown->Bits(), side,
                     side, shown->Stride());
    }
    small.Picture = std::move(shown);
    return small;
}

TSmallPicture TPictureCache::Small(const std::string& path, int side, bool again)
{
    if (path.empty())
        return {};
    const TFileStamp stamp = platform::StampOfFile(path);
    if (!stamp.IsFile)
        return {};
    const std::string key = KeyOf(path, side);
    if (const TSmallPicture* held = Smalls_.Find(key, stamp))
        return *held;
    if (const auto failed = Failed_.find(key); !again && failed != Failed_.end() && failed->second == stamp)
        return {};
    TSmallPicture small;
    try {
        small = Make(path, side);
    } catch (...) {
        Failed_[key] = stamp;
        throw;
    }
    Failed_.erase(key);
    Smalls_.Put(key, stamp, small);
    return small;
}

void TPictureCache::Prepare(const std::vector<std::string>& paths, int side)
{
    struct TJob {
        std::string Key;
        std::string Path;
        TFileStamp Stamp;
        std::optional<TSmallPicture> Made;
    };
    std::vector<TJob> jobs;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        const TFileStamp stamp = platform::StampOfFile(path);
        std::string key = KeyOf(path, side);
        const bool listed = std::any_of(jobs.begin(), jobs.end(), [&](const TJob& j) { return j.Key == key; });
        if (!stamp.IsFile || listed || Smalls_.Find(key, stamp))
            continue;
        if (const auto failed = Failed_.find(key); failed != Failed_.end() && failed->second == stamp)
            continue;
        jobs.push_back({std::move(key), path, stamp, std::nullopt});
    }
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(processors, jobs.size());
    if (threads < 2)
        return;  // Small decodes it as it comes
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            try {
                jobs[i].Made = Make(jobs[i].Path, side);
            } catch (...) {
                // Decoded again by Small, which tells why.
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads: this one does the rest.
    }
    work();
    for (std::thread& t : pool)
        t.join();
    for (TJob& job : jobs)
        if (job.Made)
            Smalls_.Put(job.Key, job.Stamp, *job.Made);
}

}  // namespace tokinoe::editor
