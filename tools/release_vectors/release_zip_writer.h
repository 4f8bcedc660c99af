#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glowmere_tools {

// One entry of a vector ZIP: a folder when the name ends in "/".
struct ZipEntry {
  std::string name;
  std::string content;
  // Unix permission bits; the type bits follow from the name.
  std::uint32_t mode = 0644;
  bool deflate = false;
};

// A ZIP archive that comes out byte for byte the same on every run and machine: a fixed time stamp
// (no local time zone involved), Unix modes, stored or raw-deflated entries, no extra fields.
std::string WriteVectorZip(const std::vector<ZipEntry>& entries);

}  // namespace glowmere_tools
