#pragma once

#include <filesystem>

namespace glowmere::update {

// Moves everything directly inside `source` into `target` by rename(2), looking at both sides
// without following links: a folder goes whole where nothing is, or is merged into a folder, or
// replaces what else is there; a file replaces a file, and is renamed over anything else (a folder
// there makes the rename fail). Anything in `source` that is neither a file nor a folder fails with
// "Unsupported extracted ZIP entity: <description>".
void mergeExtractedTree(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace glowmere::update
