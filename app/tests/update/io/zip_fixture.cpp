/*
 * Builds ZIP archives in memory with miniz and edits their header fields in place. After writing,
 * entries not meant to be streamed are turned into classic ones. The other helpers find records by
 * signature and read or overwrite little-endian fields at the offsets of the ZIP format, so a test
 * can declare sizes or modes that the data does not bear out. Patching never changes the archive's
 * length, so a layout taken earlier stays valid.
 */
#include "zip_fixture.h"

#include <miniz.h>

#include <stdexcept>

namespace glowmere::update::testing {

QByteArray writeZipFixture(const QList<ZipFixtureEntry>& entries, bool zip64) {
  mz_zip_archive writer{};
  if (!mz_zip_writer_init_heap_v2(&writer, 0, 0, zip64 ? MZ_ZIP_FLAG_WRITE_ZIP64 : 0)) {
    throw std::runtime_error("miniz writer did not start");
  }
  for (const ZipFixtureEntry& entry : entries) {
    const mz_uint level = entry.deflate ? MZ_DEFAULT_LEVEL : MZ_NO_COMPRESSION;
    // The extra block is passed twice, once for the local header and once for the central one.
    if (!mz_zip_writer_add_mem_ex_v2(&writer, entry.name.constData(), entry.data.constData(),
                                     static_cast<std::size_t>(entry.data.size()), nullptr, 0, level, 0, 0,
                                     nullptr, entry.extra.constData(),
                                     static_cast<mz_uint>(entry.extra.size()), entry.extra.constData(),
                                     static_cast<mz_uint>(entry.extra.size()))) {
      mz_zip_writer_end(&writer);
      throw std::runtime_error("miniz writer refused entry " + entry.name.toStdString());
    }
  }
  void* buffer = nullptr;
  std::size_t size = 0;
  if (!mz_zip_writer_finalize_heap_archive(&writer, &buffer, &size)) {
    mz_zip_writer_end(&writer);
    throw std::runtime_error("miniz writer did not finish");
  }
  // The array copies the bytes, so miniz's buffer, which now belongs to this function, can be
  // freed at once.
  QByteArray archive(static_cast<const char*>(buffer), static_cast<qsizetype>(size));
  mz_free(buffer);
  mz_zip_writer_end(&writer);
  // miniz streams every entry with data; the others become classic entries: flag bit 3 cleared and
  // the CRC-32 and sizes in the local header (the descriptor stays behind the data, unread).
  const ZipFixtureLayout layout = layoutOf(archive);
  // miniz lists entries in the order they were added, so central record i belongs to entries[i].
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const qsizetype central = layout.central[i];
    const auto local = static_cast<qsizetype>(fieldAt(archive, central + 42, 4));
    const std::uint64_t flags = fieldAt(archive, central + 8, 2);
    if (entries[i].streamed || !(flags & 8)) {
      continue;
    }
    // The flags sit at offset 8 in the central header and at 6 in the local one; both must agree
    // that no descriptor follows.
    patchField(archive, central + 8, flags & ~std::uint64_t{8}, 2);
    patchField(archive, local + 6, flags & ~std::uint64_t{8}, 2);
    // CRC-32, compressed size and uncompressed size: central offsets 16, 20 and 24 go to local
    // offsets 14, 18 and 22.
    for (const int field : {0, 4, 8}) {
      patchField(archive, local + 14 + field, fieldAt(archive, central + 16 + field, 4), 4);
    }
  }
  return archive;
}

// Lays out a ZIP64 extra block: id 1, a length of 16, then two 8-byte sizes, 4 + 16 = 20 bytes in
// all.
QByteArray zip64SizesBlock(std::uint64_t uncompressedSize, std::uint64_t compressedSize) {
  QByteArray block(20, '\0');
  patchField(block, 0, 1, 2);
  patchField(block, 2, 16, 2);
  patchField(block, 4, uncompressedSize, 8);
  patchField(block, 12, compressedSize, 8);
  return block;
}

// Starts at the highest byte, since the lowest is stored first: bytes 34 12 (hex) read as 0x1234.
// The width may be at most 8.
std::uint64_t fieldAt(const QByteArray& archive, qsizetype at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(archive.at(at + i));
  }
  return value;
}

// Bits of the value beyond the given width are dropped.
void patchField(QByteArray& archive, qsizetype at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    archive[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Tries every byte offset instead of walking from record to record, so names and data in a fixture
// must not contain one of these signatures. Fewer than 4 bytes give an empty layout.
ZipFixtureLayout layoutOf(const QByteArray& archive) {
  ZipFixtureLayout layout;
  for (qsizetype at = 0; at + 4 <= archive.size(); ++at) {
    switch (fieldAt(archive, at, 4)) {
      case 0x04034b50:
        layout.local.append(at);
        break;
      case 0x02014b50:
        layout.central.append(at);
        break;
      case 0x08074b50:
        layout.descriptors.append(at);
        break;
      case 0x06054b50:
        layout.end = at;
        break;
      case 0x06064b50:
        layout.zip64End = at;
        break;
      case 0x07064b50:
        layout.zip64Locator = at;
        break;
      default:
        break;
    }
  }
  return layout;
}

// Follows the offset stored in the central record, so it does not depend on the order of the local
// headers.
qsizetype localOf(const QByteArray& archive, const ZipFixtureLayout& layout, int index) {
  return static_cast<qsizetype>(fieldAt(archive, layout.central[index] + 42, 4));
}

// Changes both headers so that they agree with each other; the data, the CRC-32 and the compressed
// size stay as they were.
void declareUncompressedSize(QByteArray& archive, int index, std::uint64_t size) {
  const ZipFixtureLayout layout = layoutOf(archive);
  patchField(archive, layout.central[index] + 24, size, 4);
  patchField(archive, localOf(archive, layout, index) + 22, size, 4);
}

// The host goes in the high byte of the "made by" field, so host 3 gives (3 << 8) | 20 = 788. The
// Unix mode takes the upper 16 bits of the external attributes.
void madeOn(QByteArray& archive, const ZipFixtureLayout& layout, int index, int host, std::uint32_t mode) {
  patchField(archive, layout.central[index] + 4, (host << 8) | 20, 2);
  patchField(archive, layout.central[index] + 38, std::uint64_t{mode} << 16, 4);
}

// Returns the offset of the block's content, past its 4-byte id and length. The fixed part is 46
// bytes in a central header and 30 in a local one, and the name comes before the extra blocks.
qsizetype zip64BlockOf(const QByteArray& archive, qsizetype header, bool central) {
  const qsizetype fixed = central ? 46 : 30;
  const auto nameLength = static_cast<qsizetype>(fieldAt(archive, header + (central ? 28 : 26), 2));
  const auto extraLength = static_cast<qsizetype>(fieldAt(archive, header + (central ? 30 : 28), 2));
  for (qsizetype at = header + fixed + nameLength; at < header + fixed + nameLength + extraLength;) {
    const auto size = static_cast<qsizetype>(fieldAt(archive, at + 2, 2));
    if (fieldAt(archive, at, 2) == 1) {
      return at + 4;
    }
    // Moves on by at least 4 bytes, so a block of length 0 cannot stall the loop.
    at += 4 + size;
  }
  throw std::runtime_error("the header has no ZIP64 block");
}

}  // namespace glowmere::update::testing
