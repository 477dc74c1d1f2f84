#include "platform/Cp932.h"
#include "core/Schedule.h"
#include "core/Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tokinoe {

namespace {

bool EndsWithNoCase(const std::string& name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Decodes UTF-8 into code points and folds letter case the way a folder
// listing sorted without regard to case orders names: ASCII and full-width
// Latin letters compare as their capitals.
std::u32string FoldedKey(const std::string& s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0 && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = 2;
        }
        if (cp >= U'a' && cp <= U'z')
            cp -= 0x20;
        else if (cp >= 0xFF41 && cp <= 0xFF5A)
            cp -= 0x20;
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Whether the entry's path field can hold `path` whole: a path cut to fit
// would name a file that does not exist.
bool Storable(const std::string& path)
{
    try {
        return Cp932FromUtf8(path).size() <= decltype(TWallEntry::ImagePath)::Capacity;
    } catch (const TEncodingError&) {
        return false;
    }
}

}  // namespace

std::string NextFolderImage(const std::string& path)
{
    const std::string separators =
        std::string("/") + static_cast<char>(std::filesystem::path::preferred_separator);
    const auto cut = path.find_last_of(separators);
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty())
        return path;

    // Group 0: bitmaps, 1: ".jpg", 2: ".jpeg".
    std::vector<std::string> groups[3];
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".")
                                                          : PathFromUtf8(folder),
                                           ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string entryName = Utf8FromPath(it->path().filename());
        int group = -1;
        if (EndsWithNoCase(entryName, ".bmp"))
            group = 0;
        else if (EndsWithNoCase(entryName, ".jpg"))
            group = 1;
        else if (EndsWithNoCase(entryName, ".jpeg"))
            group = 2;
        // A path the data file cannot hold could never be stored as the
        // current picture, so it cannot take part in the rotation.
        if (group >= 0 && Storable(folder + entryName))
            groups[group].push_back(std::move(entryName));
    }

    std::vector<std::string> list;
    for (auto& g : groups) {
        std::vector<std::pair<std::u32string, std::string>> keyed;
        keyed.reserve(g.size());
        for (auto& n : g)
            keyed.emplace_back(FoldedKey(n), std::move(n));
        std::sort(keyed.begin(), keyed.end());
        for (auto& k : keyed)
            list.push_back(std::move(k.second));
    }

    const auto found = std::find(list.begin(), list.end(), name);
    if (found == list.end())
        return path;
    const auto next = std::next(found) == list.end() ? list.begin() : std::next(found);
    return folder + *next;
}

}  // namespace tokinoe
