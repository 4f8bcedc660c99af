#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hoistwarden::testing {

// The whole content of a file, or nothing when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace hoistwarden::testing
