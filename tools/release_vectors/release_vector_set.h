#pragma once

#include <map>
#include <string>

namespace glowmere_tools {

// Relative path below testdata/release to the exact bytes of that file.
using VectorFiles = std::map<std::string, std::string>;

// Builds every signed release descriptor vector and its manifest. Throws std::runtime_error when a
// case does not come out as the case declares, so a wrong vector is never written.
VectorFiles BuildReleaseVectorFiles();

}  // namespace glowmere_tools
