#pragma once

#include <QByteArray>
#include <cstdint>

#include "update/io/zip_metadata_reader.h"

namespace glowmere::update {

// What the central directory says of one entry, ZIP64 values resolved, for the check against its
// local header.
struct ZipLocalRecord {
  qint64 localHeaderOffset = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  qint64 compressedSize = 0;
  qint64 uncompressedSize = 0;
  QByteArray rawName;
  // The central compressed or uncompressed size held the 32-bit sentinel, so a data descriptor
  // carries 8-byte sizes.
  bool zip64 = false;
};

// Checks the entry's local header, its data range (which must end at or before `bound`, the next
// entry's local header or the central directory) and its data descriptor against the central record.
void checkZipLocalRecord(const ZipMetadataReader& reader, const ZipLocalRecord& record, qint64 bound);

}  // namespace glowmere::update
