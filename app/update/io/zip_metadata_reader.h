#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "update/io/file_descriptor.h"

namespace glowmere::update {

// Reads exact byte ranges of an archive's metadata through one descriptor (pread).
class ZipMetadataReader {
 public:
  ZipMetadataReader(const FileDescriptor& file, QString path) : file_(file), path_(std::move(path)) {}

  // Exactly `length` bytes at `offset`: "ZIP metadata range is invalid." for a negative offset or
  // length, "ZIP metadata is truncated." when the file ends first.
  QByteArray readAt(qint64 offset, qint64 length) const;

 private:
  const FileDescriptor& file_;
  QString path_;
};

// Little-endian fields of a record read into memory; the caller keeps offsets within the record.
inline std::uint16_t le16(const QByteArray& bytes, qsizetype at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

inline std::uint32_t le32(const QByteArray& bytes, qsizetype at) {
  return static_cast<std::uint32_t>(le16(bytes, at)) |
         (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16);
}

// 64-bit fields are signed: a value with the top bit set reads as negative, which the rules refuse.
inline qint64 le64(const QByteArray& bytes, qsizetype at) {
  return static_cast<qint64>(static_cast<std::uint64_t>(le32(bytes, at)) |
                             (static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32));
}

}  // namespace glowmere::update
