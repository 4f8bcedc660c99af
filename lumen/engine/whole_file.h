#pragma once

#include <cstddef>
#include <string>

namespace lumen {

// Writes `text` as the whole file at `path`: beside the target first, then renamed over it, so a
// failed write leaves any earlier file whole. Fails with EngineFailure (cannotWriteFile).
void writeWholeFile(const std::string& path, const std::string& text);

// Far above any record a user can make, so only a file that is not one is refused.
inline constexpr std::size_t kWholeFileLimit = 64 * 1024 * 1024;

// The whole content of the regular file at `path`, at most `limit` bytes; fails with EngineFailure
// (cannotReadFile) for anything else. A FIFO or a device is refused without waiting on it.
std::string readWholeFile(const std::string& path, std::size_t limit = kWholeFileLimit);

}  // namespace lumen
