#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace glowmere::update::testing {

// One entry of an archive written by miniz's writer. Entries made on MS-DOS; names flagged UTF-8.
struct ZipFixtureEntry {
  QByteArray name;
  QByteArray data;
  bool deflate = false;
  // Written as a stream: flag bit 3, zero sizes and CRC-32 in the local header, then a data
  // descriptor with its signature after the data.
  bool streamed = false;
  // An extra field for both headers.
  QByteArray extra{};
};

// A ZIP64 extended information block with an uncompressed and a compressed size.
QByteArray zip64SizesBlock(std::uint64_t uncompressedSize, std::uint64_t compressedSize);

// An archive as miniz's writer makes it; with `zip64`, in the ZIP64 format throughout.
QByteArray writeZipFixture(const QList<ZipFixtureEntry>& entries, bool zip64 = false);

// Where the records of a fixture lie, found by their signatures (fixture data never holds one).
struct ZipFixtureLayout {
  QList<qsizetype> local;
  QList<qsizetype> central;
  QList<qsizetype> descriptors;
  qsizetype end = -1;
  qsizetype zip64End = -1;
  qsizetype zip64Locator = -1;
};

ZipFixtureLayout layoutOf(const QByteArray& archive);

// Little-endian fields, for patches.
std::uint64_t fieldAt(const QByteArray& archive, qsizetype at, int width);
void patchField(QByteArray& archive, qsizetype at, std::uint64_t value, int width);

// The position of entry `index`'s local header, as its central header names it.
qsizetype localOf(const QByteArray& archive, const ZipFixtureLayout& layout, int index);

// Entry `index` declares `size` uncompressed bytes in both of its headers.
void declareUncompressedSize(QByteArray& archive, int index, std::uint64_t size);

// Entry `index` says it was made on `host` (3 is Unix) with these Unix mode bits.
void madeOn(QByteArray& archive, const ZipFixtureLayout& layout, int index, int host, std::uint32_t mode);

// The position of the data of the ZIP64 block (id 0x0001) in the extra field of the local or
// central header at `header`.
qsizetype zip64BlockOf(const QByteArray& archive, qsizetype header, bool central);

}  // namespace glowmere::update::testing
