#pragma once

#include <miniz.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "update/io/file_descriptor.h"

namespace glowmere::update {

class LimitedOutputStream;

// One entry as the archive reader lists it.
struct ZipArchiveEntry {
  std::uint32_t index = 0;
  QString name;
  qint64 uncompressedSize = 0;
  bool directory = false;
  // Unix permission and type bits, from an entry made on Unix.
  std::uint32_t unixMode = 0;
  bool symbolicLink = false;
};

// How one entry's decoding ended: the bytes handed to the output, and whether the entry decoded to
// more than its metadata declares (then nothing past the declared size was handed over).
struct ZipEntryDecoding {
  qint64 written = 0;
  bool overran = false;
};

// miniz's archive reader over an open archive: every read goes through the descriptor, never
// through a path.
class ZipArchiveReader {
 public:
  ZipArchiveReader(const FileDescriptor& archive, const QString& path);
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  std::vector<ZipArchiveEntry> entries();
  // Decodes the entry into `output`, never handing over more than `entry.uncompressedSize` bytes.
  // Raises what the output raised, or a format error when the entry's data is damaged or cannot be
  // decoded; a decoding that ends short is reported, not raised.
  ZipEntryDecoding extract(const ZipArchiveEntry& entry, LimitedOutputStream& output);

 private:
  static std::size_t read(void* opaque, mz_uint64 offset, void* buffer, std::size_t count);
  [[noreturn]] void fail(const QString& what);

  const FileDescriptor& file_;
  const QString path_;
  mz_zip_archive archive_{};
};

}  // namespace glowmere::update
