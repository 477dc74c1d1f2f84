// A private folder for the files the fuzz targets hand to code that reads by
// path. It lives in memory where the system has /dev/shm and is removed when
// the fuzzer exits normally.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tokinoe::fuzz {

// The folder's path, ending with a separator.
inline const std::string& ScratchFolder()
{
    struct TFolder {
        std::string Path;
        TFolder()
        {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                                   : fs::temp_directory_path();
            const fs::path dir = base / ("tokinoe-fuzz-" + std::to_string(getpid()));
            fs::create_directories(dir);
            Path = dir.string() + "/";
        }
        ~TFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

// Writes `data` to `name` inside the scratch folder and returns its path.
inline std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        std::abort();
    return path;
}

}  // namespace tokinoe::fuzz
