#include "update/io/zip_archive_reader.h"

#include <exception>

#include "update/core/update_error.h"
#include "update/io/archive_path.h"
#include "update/io/limited_output_stream.h"
#include "update/io/zip_format.h"

namespace glowmere::update {

namespace {

// One entry's decoding: the bytes go on to the output until the declared size is reached; an error
// of the output stops miniz (exceptions must not cross its C frames). Bytes past the declared size
// are not written, only counted against the output's limit: an entry longer than its metadata says
// is refused with the limit's own message once it passes the limit, else it ends as overran.
struct Decoding {
  LimitedOutputStream& output;
  const qint64 declared;
  ZipEntryDecoding result;
  qint64 decoded = 0;
  std::exception_ptr error;
};

std::size_t writeEntry(void* opaque, mz_uint64, const void* data, std::size_t count) {
  auto* decoding = static_cast<Decoding*>(opaque);
  const auto size = static_cast<qint64>(count);
  decoding->decoded += size;
  try {
    if (decoding->result.overran || decoding->decoded > decoding->declared) {
      decoding->result.overran = true;
      decoding->output.refuseBeyondLimit(decoding->decoded);
      return count;
    }
    decoding->output.write(static_cast<const char*>(data), size);
  } catch (...) {
    decoding->error = std::current_exception();
    return 0;
  }
  decoding->result.written += size;
  return count;
}

}  // namespace

ZipArchiveReader::ZipArchiveReader(const FileDescriptor& archive, const QString& path)
    : file_(archive), path_(path) {
  archive_.m_pRead = &ZipArchiveReader::read;
  archive_.m_pIO_opaque = this;
  if (!mz_zip_reader_init(&archive_, static_cast<mz_uint64>(identityOf(file_, path_).size), 0)) {
    fail(QStringLiteral("ZIP archive cannot be read"));
  }
}

ZipArchiveReader::~ZipArchiveReader() {
  mz_zip_reader_end(&archive_);
}

// miniz's read callback: the count read at the offset; a shorter count makes miniz fail the call.
std::size_t ZipArchiveReader::read(void* opaque, mz_uint64 offset, void* buffer, std::size_t count) {
  const auto* reader = static_cast<const ZipArchiveReader*>(opaque);
  try {
    return static_cast<std::size_t>(readAt(reader->file_, static_cast<char*>(buffer),
                                           static_cast<qint64>(count), static_cast<qint64>(offset),
                                           reader->path_));
  } catch (const UpdateError&) {
    return 0;
  }
}

void ZipArchiveReader::fail(const QString& what) {
  throw UpdateFormatError(QStringLiteral("%1 (%2)").arg(
      what, QString::fromLatin1(mz_zip_get_error_string(mz_zip_get_last_error(&archive_)))));
}

std::vector<ZipArchiveEntry> ZipArchiveReader::entries() {
  std::vector<ZipArchiveEntry> entries;
  const mz_uint count = mz_zip_reader_get_num_files(&archive_);
  entries.reserve(count);
  for (mz_uint index = 0; index < count; ++index) {
    mz_zip_archive_file_stat stat{};
    if (!mz_zip_reader_file_stat(&archive_, index, &stat)) {
      fail(QStringLiteral("ZIP entry %1 cannot be read").arg(index));
    }
    // The name from its full length: the file statistics hold at most 511 bytes of it.
    const mz_uint size = mz_zip_reader_get_filename(&archive_, index, nullptr, 0);
    QByteArray raw(static_cast<qsizetype>(size), '\0');
    mz_zip_reader_get_filename(&archive_, index, raw.data(), size);
    raw.chop(1);
    ZipArchiveEntry entry;
    entry.index = index;
    entry.name = decodeZipEntryName(raw, stat.m_bit_flag & kZipUtf8NameFlag);
    entry.uncompressedSize = static_cast<qint64>(stat.m_uncomp_size);
    entry.directory = stat.m_is_directory;
    if ((stat.m_version_made_by >> 8) == kZipUnixHost) {
      entry.unixMode = stat.m_external_attr >> 16;
      entry.symbolicLink = (entry.unixMode & kZipFileTypeMask) == kZipSymbolicLinkType;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

ZipEntryDecoding ZipArchiveReader::extract(const ZipArchiveEntry& entry, LimitedOutputStream& output) {
  Decoding decoding{output, entry.uncompressedSize, {}, 0, nullptr};
  if (mz_zip_reader_extract_to_callback(&archive_, entry.index, writeEntry, &decoding, 0)) {
    return decoding.result;
  }
  if (decoding.error) {
    std::rethrow_exception(decoding.error);
  }
  if (decoding.result.overran || mz_zip_get_last_error(&archive_) == MZ_ZIP_UNEXPECTED_DECOMPRESSED_SIZE) {
    return decoding.result;
  }
  fail(QStringLiteral("ZIP entry cannot be decoded: %1").arg(entry.name));
}

}  // namespace glowmere::update
