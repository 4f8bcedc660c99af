/*
 * Builds small ZIP archives in memory so that tests can give a reader headers that disagree with
 * the data. Each entry is appended to the archive as local header plus data, while its directory
 * record collects in a second string. That string and the end record are added last, when the
 * offsets and the total size are known.
 */
#pragma once

#include <miniz.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hoistwarden::testing {

// One entry of a hand-built archive. Every header field a rule looks at can be set, lies included.
struct ZipFixtureEntry {
  ZipFixtureEntry(std::string entryName, std::string entryData = {}, std::uint16_t entryMethod = 0,
                  std::uint32_t attributes = 0, std::uint16_t entryFlags = 0,
                  std::optional<std::uint64_t> declaredSize = std::nullopt)
      : name(std::move(entryName)),
        data(std::move(entryData)),
        method(entryMethod),
        externalAttributes(attributes),
        flags(entryFlags),
        claimedSize(declaredSize) {}

  std::string name;
  std::string data;
  std::uint16_t method = 0;  // 0 stored, 8 deflated; anything else is written as stored bytes
  std::uint32_t externalAttributes = 0;
  std::uint16_t flags = 0;                   // bit 0: encrypted
  std::optional<std::uint64_t> claimedSize;  // the uncompressed size the headers declare
  // Not a constructor argument; a test sets it on the finished entry.
  std::optional<std::uint32_t> claimedCrc;   // the CRC-32 the headers declare
};

// A ZIP archive written byte by byte: local headers, data, central directory, end record.
inline std::string BuildZipFixture(const std::vector<ZipFixtureEntry>& entries) {
  std::string archive;
  std::string central;
  // ZIP fields are little-endian. The value 0x0314 is written as the bytes 14 03, and put32 writes
  // its low half first.
  const auto put16 = [](std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  const auto put32 = [&](std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
  };
  for (const ZipFixtureEntry& entry : entries) {
    std::string stored = entry.data;
    // Without the flag for a zlib header, miniz returns a bare deflate stream, which is what ZIP
    // stores. The heap block belongs to the caller and is freed once it is copied.
    if (entry.method == MZ_DEFLATED) {
      std::size_t length = 0;
      void* compressed =
          tdefl_compress_mem_to_heap(entry.data.data(), entry.data.size(), &length, TDEFL_DEFAULT_MAX_PROBES);
      stored.assign(static_cast<const char*>(compressed), length);
      mz_free(compressed);
    }
    // Taken over the uncompressed data, as ZIP requires, unless the entry claims another value.
    // The compressed size in the headers is not open to such a claim.
    const auto crc = entry.claimedCrc.value_or(static_cast<std::uint32_t>(mz_crc32(
        MZ_CRC32_INIT, reinterpret_cast<const unsigned char*>(entry.data.data()), entry.data.size())));
    const auto size = static_cast<std::uint32_t>(entry.claimedSize.value_or(entry.data.size()));
    // Must be read before the local header is appended, because the directory record has to point
    // at that header's first byte.
    const auto offset = static_cast<std::uint32_t>(archive.size());

    put32(archive, 0x04034b50);
    put16(archive, 20);
    put16(archive, entry.flags);
    put16(archive, entry.method);
    put32(archive, 0);  // time and date
    put32(archive, crc);
    put32(archive, static_cast<std::uint32_t>(stored.size()));
    put32(archive, size);
    put16(archive, static_cast<std::uint32_t>(entry.name.size()));
    put16(archive, 0);
    archive += entry.name;
    archive += stored;

    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 20);  // made by Unix
    put16(central, 20);
    put16(central, entry.flags);
    put16(central, entry.method);
    put32(central, 0);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(stored.size()));
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(entry.name.size()));
    put32(central, 0);  // extra and comment lengths
    put32(central, 0);  // disk and internal attributes
    put32(central, entry.externalAttributes);
    put32(central, offset);
    central += entry.name;
  }
  const auto centralOffset = static_cast<std::uint32_t>(archive.size());
  archive += central;
  put32(archive, 0x06054b50);
  // Two 16-bit disk numbers, both zero for an archive in one piece. The entry count then appears
  // twice: for this disk and in total.
  put32(archive, 0);
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put32(archive, static_cast<std::uint32_t>(central.size()));
  put32(archive, centralOffset);
  put16(archive, 0);
  return archive;
}

// Archives made by Unix keep the file mode in the upper 16 bits of the external attributes. Octal
// 0100644 is 0x81A4, which gives 0x81A40000. This fits the "made by" byte 3 written above.
inline constexpr std::uint32_t kUnixRegularFile = 0100644U << 16;
inline constexpr std::uint32_t kUnixDirectoryEntry = 040755U << 16;

}  // namespace hoistwarden::testing
