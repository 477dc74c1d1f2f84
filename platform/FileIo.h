// Whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tokinoe::platform {

// Reads at most `maxBytes` from the start of the file, opened for reading
// only. Throws std::system_error naming the file on any failure.
std::vector<unsigned char> ReadFilePrefix(const std::string& path, std::size_t maxBytes);

// Replaces `path` with `size` bytes: they are written to a temporary file in
// the same folder, flushed to disk and renamed over `path`. On any failure the
// temporary file is removed, `path` keeps its previous contents, and
// std::system_error is thrown naming the file.
void ReplaceFile(const std::string& path, const void* data, std::size_t size);

}  // namespace tokinoe::platform
