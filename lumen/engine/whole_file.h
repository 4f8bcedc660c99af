#pragma once

#include <string>

namespace lumen {

// Writes `text` as the whole file at `path`: beside the target first, then renamed over it, so a
// failed write leaves any earlier file whole. Fails with EngineFailure (cannotWriteFile).
void writeWholeFile(const std::string& path, const std::string& text);

// The whole content of the file at `path`; fails with EngineFailure (cannotReadFile).
std::string readWholeFile(const std::string& path);

}  // namespace lumen
