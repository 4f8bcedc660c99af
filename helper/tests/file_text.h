#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hoistwarden::testing {

// The whole content of a file, or nothing when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

}  // namespace hoistwarden::testing
