// A fresh folder for one test, removed with everything in it afterwards.
// Names go in and out as UTF-8, as the programs hold them. On Windows the
// folder's own name has Japanese in it, so that every test that uses it
// also walks a path outside the ANSI code page.
#pragma once

#include "core/Utf8Path.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tokinoe::test {

class TempDir {
public:
    TempDir()
    {
#ifdef _WIN32
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; Path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                PathFromUtf8("tokinoe-テスト-" + std::to_string(stamp % 1000000007) + "-" +
                             std::to_string(counter++));
            if (std::filesystem::create_directory(candidate))
                Path_ = candidate;
            else if (attempt > 100)
                throw std::runtime_error("cannot make a temporary folder");
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "tokinoe-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        Path_ = pattern;
#endif
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(Path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
#ifdef _WIN32
        // A read-only file cannot be deleted there.
        for (const auto& e : std::filesystem::recursive_directory_iterator(Path_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
#endif
        std::filesystem::remove_all(Path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing separator, as the programs hold it.
    std::string Folder() const
    {
        return Utf8FromPath(Path_) + static_cast<char>(std::filesystem::path::preferred_separator);
    }
    std::string File(const std::string& name) const { return Utf8FromPath(Path(name)); }
    // The same as a path, for the file system library.
    std::filesystem::path Path(const std::string& name) const { return Path_ / PathFromUtf8(name); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(PathFromUtf8(File(name)), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(PathFromUtf8(File(name)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path_))
            names.push_back(Utf8FromPath(e.path().filename()));
        return names;
    }

private:
    std::filesystem::path Path_;
};

}  // namespace tokinoe::test
