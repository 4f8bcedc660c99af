#pragma once

#include <filesystem>
#include <string>

namespace glowmere_tools {

// The ZIP archive of every folder and regular file below `tree`, by path relative to it, deflated
// through miniz at its fastest level (the programs are large), in name order so the same tree gives the same
// entries. Anything else (a symbolic link, a device) fails: an installed tree holds neither.
std::string BuildTreeArchive(const std::filesystem::path& tree);

}  // namespace glowmere_tools
