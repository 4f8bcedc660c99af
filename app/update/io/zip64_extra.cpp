/*
 * Walks the blocks of a ZIP extra field, skips those with other ids and reads the needed values
 * from the first ZIP64 block. Malformed lengths and missing values end in format errors.
 */
#include "update/io/zip64_extra.h"

#include "update/core/update_error.h"
#include "update/io/zip_messages.h"
#include "update/io/zip_metadata_reader.h"

namespace glowmere::update {

namespace {

constexpr std::uint16_t kZip64BlockId = 0x0001;

}  // namespace

Zip64Extra readZip64Extra(const QByteArray& extra, Zip64Needs needs) {
  Zip64Extra values;
  if (!needs.uncompressedSize && !needs.compressedSize && !needs.localHeaderOffset && !needs.diskNumber) {
    return values;
  }
  for (qsizetype position = 0; position < extra.size();) {
    // A block starts with a 2-byte id and a 2-byte length, so 1 to 3 trailing bytes are an error.
    if (extra.size() - position < 4) {
      throw UpdateFormatError(zip_message::kExtraTruncated);
    }
    const std::uint16_t id = le16(extra, position);
    const qsizetype size = le16(extra, position + 2);
    const qsizetype data = position + 4;
    if (size > extra.size() - data) {
      throw UpdateFormatError(zip_message::kExtraLength);
    }
    if (id != kZip64BlockId) {
      position = data + size;
      continue;
    }
    qsizetype at = data;
    const qsizetype end = data + size;
    // Each read moves `at` on, and values not needed take no room: with only the compressed size
    // and the offset needed, they are read at bytes 0 and 8 of the block's data.
    const auto take64 = [&](const QString& missing) {
      if (end - at < 8) {
        throw UpdateFormatError(missing);
      }
      const qint64 value = le64(extra, at);
      at += 8;
      return value;
    };
    if (needs.uncompressedSize) {
      values.uncompressedSize = take64(zip_message::kZip64UncompressedMissing);
    }
    if (needs.compressedSize) {
      values.compressedSize = take64(zip_message::kZip64CompressedMissing);
    }
    if (needs.localHeaderOffset) {
      values.localHeaderOffset = take64(zip_message::kZip64OffsetMissing);
    }
    if (needs.diskNumber) {
      if (end - at < 4) {
        throw UpdateFormatError(zip_message::kZip64DiskMissing);
      }
      values.diskNumber = le32(extra, at);
    }
    // Bytes left in this block and later blocks are not looked at.
    return values;
  }
  throw UpdateFormatError(zip_message::kZip64ExtraMissing);
}

}  // namespace glowmere::update
