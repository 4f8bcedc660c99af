/*
 * Writes a ZIP archive field by field into a string. Each entry goes to the archive as header,
 * name and data, while its central directory record collects in a second string; the directory is
 * appended after the last entry, followed by the end record that points back to it.
 */
#include "release_vectors/release_zip_writer.h"

#include <miniz.h>
#include <cstdlib>
#include <stdexcept>

namespace glowmere_tools {

namespace {

// 2026-12-01 09:30:00 in the MS-DOS date and time fields.
constexpr std::uint16_t kDosTime = 9 << 11 | 30 << 5;
// Years count from 1980: 46 << 9 | 12 << 5 | 1 is 0x5D81.
constexpr std::uint16_t kDosDate = (2026 - 1980) << 9 | 12 << 5 | 1;
constexpr std::uint16_t kVersion = 20;
// The high byte 3 names Unix as the origin, which tells readers to take a Unix mode from the
// external attributes.
constexpr std::uint16_t kMadeByUnix = 3 << 8 | kVersion;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;

// Low byte first, whatever the machine's byte order: 0x5D81 becomes 81 5D.
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string RawDeflate(const std::string& content) {
  std::size_t size = 0;
  // Without the zlib header flag miniz gives a raw deflate stream, the form ZIP entries need.
  void* compressed =
      tdefl_compress_mem_to_heap(content.data(), content.size(), &size, TDEFL_DEFAULT_MAX_PROBES);
  if (compressed == nullptr) {
    throw std::runtime_error("cannot deflate a vector ZIP entry");
  }
  std::string bytes(static_cast<const char*>(compressed), size);
  mz_free(compressed);
  return bytes;
}

}  // namespace

std::string WriteVectorZip(const std::vector<ZipEntry>& entries) {
  std::string archive;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    const std::uint16_t method = entry.deflate ? MZ_DEFLATED : 0;
    const std::string data = entry.deflate ? RawDeflate(entry.content) : entry.content;
    // The checksum covers the content before compression.
    const auto crc = static_cast<std::uint32_t>(mz_crc32(
        MZ_CRC32_INIT, reinterpret_cast<const unsigned char*>(entry.content.data()), entry.content.size()));
    // Taken before anything of this entry is appended, so it points at its local header.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    // These fields are the same in the local header and the directory record, so they are built
    // once.
    std::string common;
    Put16(common, kVersion);
    Put16(common, 0);
    Put16(common, method);
    Put16(common, kDosTime);
    Put16(common, kDosDate);
    Put32(common, crc);
    Put32(common, static_cast<std::uint32_t>(data.size()));
    Put32(common, static_cast<std::uint32_t>(entry.content.size()));
    Put16(common, static_cast<std::uint16_t>(entry.name.size()));
    Put16(common, 0);

    Put32(archive, 0x04034b50);
    archive += common;
    archive += entry.name;
    archive += data;

    Put32(directory, 0x02014b50);
    Put16(directory, kMadeByUnix);
    directory += common;
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    // The mode fills the upper 16 bits: a file with 0644 gives 0x81A40000, a folder with 0755
    // gives 0x41ED0010.
    Put32(directory, ((folder ? kUnixDirectory : kUnixRegular) | entry.mode) << 16 |
                         (folder ? kDosDirectoryAttribute : 0));
    Put32(directory, offset);
    directory += entry.name;
  }
  // Has to be read before the directory is appended.
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<std::uint16_t>(entries.size()));
  Put16(archive, static_cast<std::uint16_t>(entries.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

}  // namespace glowmere_tools
