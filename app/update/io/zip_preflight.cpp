/*
 * Finds the central directory from the end of the file, walks it into a list of records, then
 * sorts the list by local offset and checks each record against its local header. Each stage
 * proves ranges that the next one does arithmetic with, so the order of the checks matters: the
 * entry count is capped before memory is reserved, and the directory's range is confirmed before
 * it is walked. The first problem found ends the run with an exception; no partial result is
 * returned.
 */
#include "update/io/zip_preflight.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "update/core/update_error.h"
#include "update/io/archive_path.h"
#include "update/io/file_descriptor.h"
#include "update/io/zip64_extra.h"
#include "update/io/zip_format.h"
#include "update/io/zip_local_record_check.h"
#include "update/io/zip_messages.h"
#include "update/io/zip_metadata_reader.h"

namespace glowmere::update {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr qint64 kEndBytes = 22;
// An archive comment is at most 65535 bytes, so the end record starts within the last 22 + 65535 =
// 65557 bytes.
constexpr qint64 kLargestEndWindow = kEndBytes + 0xFFFF;
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndBytesRead = 56;
constexpr qint64 kCentralHeaderBytes = 46;
constexpr qint64 kMaxEntries = 100000;
constexpr std::uint16_t kSentinel16 = 0xFFFF;

// Where the central directory lies, and what ends the room it may take.
struct DirectoryLocation {
  qint64 entries;
  qint64 size;
  qint64 offset;
  qint64 endBound;
};

// The end record is the last candidate whose comment reaches exactly the end of the file.
DirectoryLocation locateDirectory(const ZipMetadataReader& reader, qint64 fileLength) {
  if (fileLength < kEndBytes) {
    throw UpdateFormatError(zip_message::kEndMissing);
  }
  const qint64 window = std::min(fileLength, kLargestEndWindow);
  const QByteArray tail = reader.readAt(fileLength - window, window);
  qsizetype found = -1;
  // Scanning backwards with the comment length as a second test passes over a signature inside a
  // comment whose length does not fit. In a 100-byte file without a comment the match is at n =
  // 78, since 78 + 22 + 0 = 100.
  for (qsizetype n = window - kEndBytes; n >= 0; --n) {
    if (le32(tail, n) == kEndSignature && n + kEndBytes + le16(tail, n + 20) == window) {
      found = n;
      break;
    }
  }
  if (found < 0) {
    throw UpdateFormatError(zip_message::kEndMalformed);
  }
  if (le16(tail, found + 4) != 0 || le16(tail, found + 6) != 0 ||
      le16(tail, found + 8) != le16(tail, found + 10)) {
    throw UpdateFormatError(zip_message::kMultiDisk);
  }
  const qint64 endPosition = fileLength - window + found;
  const std::uint16_t entries = le16(tail, found + 10);
  const std::uint32_t size = le32(tail, found + 12);
  const std::uint32_t offset = le32(tail, found + 16);
  // One field at its sentinel is enough to go to the ZIP64 record, and then count, size and offset
  // are taken from there, including those that fitted here.
  if (entries != kSentinel16 && size != kZipSentinel32 && offset != kZipSentinel32) {
    return {entries, size, offset, endPosition};
  }

  if (endPosition < kZip64LocatorBytes) {
    throw UpdateFormatError(zip_message::kZip64LocatorMissing);
  }
  const qint64 locatorPosition = endPosition - kZip64LocatorBytes;
  const QByteArray locator = reader.readAt(locatorPosition, kZip64LocatorBytes);
  if (le32(locator, 0) != kZip64LocatorSignature || le32(locator, 4) != 0 || le32(locator, 16) != 1) {
    throw UpdateFormatError(zip_message::kZip64LocatorMalformed);
  }
  const qint64 recordPosition = le64(locator, 8);
  if (recordPosition < 0 || recordPosition > locatorPosition - kZip64EndBytesRead) {
    throw UpdateFormatError(zip_message::kZip64RecordRange);
  }
  const QByteArray record = reader.readAt(recordPosition, kZip64EndBytesRead);
  // The stored size leaves out the 4-byte signature and its own 8 bytes: 44 + 12 = 56 is the
  // smallest record, and a larger one must still end by the locator.
  const qint64 recordSize = le64(record, 4);
  if (le32(record, 0) != kZip64EndSignature || recordSize < 44 ||
      recordSize > locatorPosition - recordPosition - 12 || le32(record, 16) != 0 || le32(record, 20) != 0) {
    throw UpdateFormatError(zip_message::kZip64RecordMalformed);
  }
  const qint64 entriesOnDisk = le64(record, 24);
  const qint64 totalEntries = le64(record, 32);
  if (entriesOnDisk != totalEntries || totalEntries < 0) {
    throw UpdateFormatError(zip_message::kZip64EntryCount);
  }
  // Size and offset may still be negative here; `checkArchive` refuses that before using them. The
  // directory has to end by the start of this record, not by the classic end record.
  return {totalEntries, le64(record, 40), le64(record, 48), recordPosition};
}

struct DirectoryLimits {
  qint64 maxEntryBytes;
  qint64 maxTotalBytes;
  bool rejectSymlinks;
};

// Walks the central directory once per counted entry and keeps what each says of its local header.
std::vector<ZipLocalRecord> readCentralDirectory(const ZipMetadataReader& reader,
                                                 const DirectoryLocation& location,
                                                 const DirectoryLimits& limits) {
  const qint64 end = location.offset + location.size;
  std::vector<ZipLocalRecord> records;
  records.reserve(static_cast<std::size_t>(location.entries));
  qint64 position = location.offset;
  qint64 total = 0;
  for (qint64 index = 0; index < location.entries; ++index) {
    if (position > end - kCentralHeaderBytes) {
      throw UpdateFormatError(zip_message::kDirectoryTruncated);
    }
    const QByteArray header = reader.readAt(position, kCentralHeaderBytes);
    if (le32(header, 0) != kCentralSignature) {
      throw UpdateFormatError(zip_message::kCentralHeaderMalformed);
    }
    const qint64 nameLength = le16(header, 28);
    const qint64 extraLength = le16(header, 30);
    const qint64 commentLength = le16(header, 32);
    const qint64 next = position + kCentralHeaderBytes + nameLength + extraLength + commentLength;
    if (next > end) {
      throw UpdateFormatError(zip_message::kCentralMetadataTruncated);
    }
    const QByteArray nameAndExtra = reader.readAt(position + kCentralHeaderBytes, nameLength + extraLength);

    const std::uint32_t rawCompressed = le32(header, 20);
    const std::uint32_t rawUncompressed = le32(header, 24);
    const std::uint16_t rawDisk = le16(header, 34);
    const std::uint32_t rawOffset = le32(header, 42);
    // The extra field stores just the values whose header fields hold the sentinel, so what is
    // needed decides how its bytes are read.
    const Zip64Extra extra =
        readZip64Extra(nameAndExtra.mid(nameLength),
                       Zip64Needs{rawUncompressed == kZipSentinel32, rawCompressed == kZipSentinel32,
                                  rawOffset == kZipSentinel32, rawDisk == kSentinel16});
    if (extra.diskNumber.value_or(rawDisk) != 0) {
      throw UpdateFormatError(zip_message::kMultiDisk);
    }
    ZipLocalRecord record;
    record.uncompressedSize = extra.uncompressedSize.value_or(rawUncompressed);
    record.compressedSize = extra.compressedSize.value_or(rawCompressed);
    record.localHeaderOffset = extra.localHeaderOffset.value_or(rawOffset);
    if (record.uncompressedSize < 0 || record.compressedSize < 0 || record.localHeaderOffset < 0) {
      throw UpdateFormatError(zip_message::kZip64EntryOverflow);
    }
    if (record.uncompressedSize > limits.maxEntryBytes) {
      throw UpdateFormatError(zip_message::entryOverLimit(limits.maxEntryBytes));
    }
    // Comparing with what is left avoids a sum that could overflow: with a limit of 100 and 70
    // used, an entry of 31 is refused.
    if (record.uncompressedSize > limits.maxTotalBytes - total) {
      throw UpdateFormatError(zip_message::entriesOverLimit(limits.maxTotalBytes));
    }
    total += record.uncompressedSize;

    record.flags = le16(header, 8);
    record.method = le16(header, 10);
    record.crc32 = le32(header, 16);
    record.rawName = nameAndExtra.left(nameLength);
    record.zip64 = rawCompressed == kZipSentinel32 || rawUncompressed == kZipSentinel32;
    const QString name = decodeZipEntryName(record.rawName, record.flags & kZipUtf8NameFlag);
    // Called for the names it refuses; the record keeps the raw bytes, because those are what the
    // local header is compared with.
    normalizeArchivePath(name);
    // The high byte names the system that made the entry, and the mode sits in the upper half of
    // the attributes. A mode of 0xA1FF masked with 0xF000 gives 0xA000, a link.
    const int host = le16(header, 4) >> 8;
    const std::uint32_t unixMode = le32(header, 38) >> 16;
    if (limits.rejectSymlinks && host == kZipUnixHost &&
        (unixMode & kZipFileTypeMask) == kZipSymbolicLinkType) {
      throw UpdateFormatError(zip_message::symbolicLink(name));
    }
    records.push_back(std::move(record));
    position = next;
  }
  // The count and the size must describe the same directory: with a count too low, bytes remain
  // after the last header.
  if (position != end) {
    throw UpdateFormatError(zip_message::kDirectorySize);
  }
  return records;
}

void checkArchive(const ZipMetadataReader& reader, qint64 fileLength, const DirectoryLimits& limits) {
  const DirectoryLocation location = locateDirectory(reader, fileLength);
  if (location.entries > kMaxEntries) {
    throw UpdateFormatError(zip_message::tooManyEntries(location.entries, kMaxEntries));
  }
  if (location.offset < 0 || location.size < 0) {
    throw UpdateFormatError(zip_message::kZip64DirectoryOverflow);
  }
  // Once this holds, offset + size is at most `endBound`, so the walk can add them without
  // overflow. An offset past the bound makes the difference negative, and it is refused too.
  if (location.size > location.endBound - location.offset) {
    throw UpdateFormatError(zip_message::kDirectoryRange);
  }
  std::vector<ZipLocalRecord> records = readCentralDirectory(reader, location, limits);
  // Once sorted, an entry's neighbour marks where its bytes must end, and equal offsets stand side
  // by side, where the loop sees them as an empty range.
  std::stable_sort(records.begin(), records.end(), [](const ZipLocalRecord& a, const ZipLocalRecord& b) {
    return a.localHeaderOffset < b.localHeaderOffset;
  });
  for (std::size_t i = 0; i < records.size(); ++i) {
    const qint64 bound = i + 1 < records.size() ? records[i + 1].localHeaderOffset : location.offset;
    if (bound == records[i].localHeaderOffset) {
      throw UpdateFormatError(zip_message::kOffsetsOverlap);
    }
    checkZipLocalRecord(reader, records[i], bound);
  }
}

}  // namespace

void preflightZipArchive(const QString& file, qint64 maxEntryBytes, qint64 maxTotalBytes,
                         bool rejectSymlinks) {
  const FileDescriptor archive = openFile(file, O_RDONLY);
  const qint64 fileLength = identityOf(archive, file).size;
  const ZipMetadataReader reader(archive, file);
  // A read failure during the checks becomes a format error; a failure to open the file or get its
  // size is outside the `try` and passes through unchanged.
  try {
    checkArchive(reader, fileLength, DirectoryLimits{maxEntryBytes, maxTotalBytes, rejectSymlinks});
  } catch (const UpdateFileSystemError& error) {
    throw UpdateFormatError(zip_message::kUnreadableMetadata + error.message());
  }
}

}  // namespace glowmere::update
