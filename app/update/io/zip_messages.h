/*
 * Holds the wording of ZIP refusals in one place, so that the code that detects a problem names a
 * constant or calls a function and throws the result. Fixed texts are inline constants, one object
 * shared by the translation units that include the header; texts with a number or name in them are
 * built by functions on each call. Constants that end in a colon are prefixes, to be followed by a
 * detail.
 */
#pragma once

#include <QString>

// The refusals of the ZIP preflight and of the safe extractor, each a format error with this text.
namespace glowmere::update::zip_message {

// Raised for a file under 22 bytes, which cannot hold the end record; a longer file in which no
// candidate fits gets the malformed text below.
inline const QString kEndMissing = QStringLiteral("ZIP end-of-central-directory is missing.");
inline const QString kEndMalformed = QStringLiteral("ZIP end-of-central-directory is malformed.");
// Shared by the end record and the central entries: a non-zero disk number in either, or entry
// counts for the disk and the archive that differ.
inline const QString kMultiDisk = QStringLiteral("Multi-disk ZIP archives are unsupported.");
inline const QString kZip64LocatorMissing = QStringLiteral("ZIP64 locator is missing.");
inline const QString kZip64LocatorMalformed = QStringLiteral("ZIP64 locator is malformed.");
// The record has to start at or after 0 and leave 56 bytes before the locator.
inline const QString kZip64RecordRange = QStringLiteral("ZIP64 directory record range is invalid.");
inline const QString kZip64RecordMalformed = QStringLiteral("ZIP64 directory record is malformed.");
inline const QString kZip64EntryCount = QStringLiteral("ZIP64 entry count is invalid.");
// A directory size or offset with its top bit set reads as a negative 64-bit number and ends here.
inline const QString kZip64DirectoryOverflow = QStringLiteral("ZIP64 directory metadata overflows.");
inline const QString kDirectoryRange = QStringLiteral("ZIP central-directory range is invalid.");
inline const QString kDirectoryTruncated = QStringLiteral("ZIP central directory is truncated.");
inline const QString kCentralHeaderMalformed = QStringLiteral("ZIP central-file header is malformed.");
inline const QString kCentralMetadataTruncated = QStringLiteral("ZIP central-file metadata is truncated.");
inline const QString kZip64EntryOverflow = QStringLiteral("ZIP64 entry metadata overflows.");
// The counted entries ended before the directory's declared size did, so bytes are left over that
// no entry accounts for.
inline const QString kDirectorySize = QStringLiteral("ZIP central-directory size is inconsistent.");
// Two entries name the same local header, or the last one points at the central directory itself.
inline const QString kOffsetsOverlap = QStringLiteral("ZIP local-file offsets overlap.");
inline const QString kLocalHeaderRange = QStringLiteral("ZIP local-file header range is invalid.");
inline const QString kLocalHeaderMalformed = QStringLiteral("ZIP local-file header is malformed.");
inline const QString kFlagsDiffer = QStringLiteral("ZIP local and central general-purpose flags differ.");
inline const QString kMethodsDiffer = QStringLiteral("ZIP local and central compression methods differ.");
inline const QString kLocalDataRange = QStringLiteral("ZIP local-file data range is invalid.");
inline const QString kNamesDiffer = QStringLiteral("ZIP local and central filenames differ.");
inline const QString kZip64LocalOverflow = QStringLiteral("ZIP64 local entry metadata overflows.");
inline const QString kCrcDiffer = QStringLiteral("ZIP local and central CRC values differ.");
inline const QString kCompressedDiffer = QStringLiteral("ZIP local and central compressed sizes differ.");
inline const QString kUncompressedDiffer = QStringLiteral("ZIP local and central uncompressed sizes differ.");
// Covers too few bytes for the shortest form, and a signature followed by too few bytes for the
// signed form.
inline const QString kDescriptorTruncated = QStringLiteral("ZIP data descriptor is truncated.");
inline const QString kZip64DescriptorOverflow = QStringLiteral("ZIP64 data descriptor metadata overflows.");
inline const QString kDescriptorDiffers = QStringLiteral("ZIP data descriptor and central metadata differ.");
inline const QString kExtraTruncated = QStringLiteral("ZIP extra field is truncated.");
inline const QString kExtraLength = QStringLiteral("ZIP extra field length is invalid.");
inline const QString kZip64UncompressedMissing = QStringLiteral("ZIP64 uncompressed size is missing.");
inline const QString kZip64CompressedMissing = QStringLiteral("ZIP64 compressed size is missing.");
inline const QString kZip64OffsetMissing = QStringLiteral("ZIP64 local-header offset is missing.");
inline const QString kZip64DiskMissing = QStringLiteral("ZIP64 disk number is missing.");
inline const QString kZip64ExtraMissing = QStringLiteral("Required ZIP64 entry metadata is missing.");
inline const QString kMetadataRange = QStringLiteral("ZIP metadata range is invalid.");
inline const QString kMetadataTruncated = QStringLiteral("ZIP metadata is truncated.");
// The file system's message follows, when a read fails after the archive was opened.
inline const QString kUnreadableMetadata = QStringLiteral("Unable to read ZIP metadata: ");
inline const QString kInvalidUtf8Name = QStringLiteral("ZIP entry name is not valid UTF-8: ");

inline const QString kCumulativeTooLarge = QStringLiteral("ZIP cumulative uncompressed size is too large.");
inline const QString kMacosArchive = QStringLiteral("macOS app zips must be extracted with /usr/bin/ditto.");

// "ZIP contains <count> entries; limit is <limit>." (the limit is 100000)
QString tooManyEntries(qint64 count, qint64 limit);
// "ZIP entry exceeds the <maxEntryBytes>-byte limit."
QString entryOverLimit(qint64 maxEntryBytes);
// "ZIP entries exceed the <maxTotalBytes>-byte cumulative limit."
QString entriesOverLimit(qint64 maxTotalBytes);
// "Decoded ZIP entry exceeds the <limit>-byte limit."
QString decodedOverLimit(qint64 limit);
// The texts that end with the entry's name or a description.
QString unsafePath(const QString& name);
QString symbolicLink(const QString& name);
QString entryTooLarge(const QString& name);
QString reservedControlFile(const QString& name);
QString escapesStagingRoot(const QString& name);
QString decodedSizeDiffers(const QString& name);
QString unsupportedEntity(const QString& description);

}  // namespace glowmere::update::zip_message
