/*
 * Compares one entry as the central directory describes it with the bytes at its local header, and
 * throws a format error at the first disagreement. The checks run from the fixed header to the
 * name, the sizes and, for a streamed entry, the descriptor after the data, so a later step can
 * rely on ranges an earlier one has proved. Nothing is kept between calls; the caller supplies the
 * bound that the entry's bytes may not cross.
 */
#include "update/io/zip_local_record_check.h"

#include <optional>
#include <vector>

#include "update/core/update_error.h"
#include "update/io/zip64_extra.h"
#include "update/io/zip_format.h"
#include "update/io/zip_messages.h"

namespace glowmere::update {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr qint64 kLocalHeaderBytes = 30;
constexpr std::uint16_t kDataDescriptorFlag = 1 << 3;

struct DescriptorCandidate {
  std::uint32_t crc32;
  qint64 compressedSize;
  qint64 uncompressedSize;
};

DescriptorCandidate candidateAt(const QByteArray& bytes, qsizetype at, bool zip64) {
  if (zip64) {
    return {le32(bytes, at), le64(bytes, at + 4), le64(bytes, at + 12)};
  }
  return {le32(bytes, at), le32(bytes, at + 4), le32(bytes, at + 8)};
}

// The descriptor after a streamed entry's data, at `at`, must repeat the central CRC-32 and sizes,
// with or without its optional signature.
void checkDataDescriptor(const ZipMetadataReader& reader, const ZipLocalRecord& record, qint64 at,
                         qint64 bound) {
  const qint64 available = bound - at;
  // A CRC of 4 bytes and two sizes: 4 + 4 + 4 = 12, or 4 + 8 + 8 = 20 for ZIP64.
  const qint64 unsignedSize = record.zip64 ? 20 : 12;
  const qint64 signedSize = unsignedSize + 4;
  if (available < unsignedSize) {
    throw UpdateFormatError(zip_message::kDescriptorTruncated);
  }
  const QByteArray bytes = reader.readAt(at, std::min(available, signedSize));
  const bool signaturePresent = le32(bytes, 0) == kDescriptorSignature;
  std::vector<DescriptorCandidate> candidates;
  // A CRC-32 can happen to equal the signature, so that value at the start proves nothing: both
  // readings are tried, and one match is enough even if the other gives a negative size.
  if (signaturePresent && bytes.size() == signedSize) {
    candidates.push_back(candidateAt(bytes, 4, record.zip64));
  }
  candidates.push_back(candidateAt(bytes, 0, record.zip64));
  bool negative = false;
  for (const DescriptorCandidate& candidate : candidates) {
    if (candidate.compressedSize < 0 || candidate.uncompressedSize < 0) {
      negative = true;
    } else if (candidate.crc32 == record.crc32 && candidate.compressedSize == record.compressedSize &&
               candidate.uncompressedSize == record.uncompressedSize) {
      return;
    }
  }
  if (negative) {
    throw UpdateFormatError(zip_message::kZip64DescriptorOverflow);
  }
  // With 12 to 15 bytes left (20 to 23 for ZIP64), a leading signature means the signed form was
  // cut short, unless the unsigned reading matched above.
  if (signaturePresent && bytes.size() < signedSize) {
    throw UpdateFormatError(zip_message::kDescriptorTruncated);
  }
  throw UpdateFormatError(zip_message::kDescriptorDiffers);
}

}  // namespace

void checkZipLocalRecord(const ZipMetadataReader& reader, const ZipLocalRecord& record, qint64 bound) {
  // Subtracting from the bound avoids overflow for an offset near the 64-bit maximum, and a bound
  // below 30 goes negative, which refuses even offset 0.
  if (record.localHeaderOffset > bound - kLocalHeaderBytes) {
    throw UpdateFormatError(zip_message::kLocalHeaderRange);
  }
  const QByteArray header = reader.readAt(record.localHeaderOffset, kLocalHeaderBytes);
  if (le32(header, 0) != kLocalHeaderSignature) {
    throw UpdateFormatError(zip_message::kLocalHeaderMalformed);
  }
  const std::uint16_t flags = le16(header, 6);
  if (flags != record.flags) {
    throw UpdateFormatError(zip_message::kFlagsDiffer);
  }
  if (le16(header, 8) != record.method) {
    throw UpdateFormatError(zip_message::kMethodsDiffer);
  }
  const qint64 nameLength = le16(header, 26);
  const qint64 extraLength = le16(header, 28);
  const qint64 dataStart = record.localHeaderOffset + kLocalHeaderBytes + nameLength + extraLength;
  // A name or extra field that runs past the bound makes the difference negative, which a size of
  // zero also exceeds. With the header at 100, an 8-byte name, no extra field and a bound of 200,
  // the data starts at 138 and may take 62 bytes.
  if (record.compressedSize > bound - dataStart) {
    throw UpdateFormatError(zip_message::kLocalDataRange);
  }
  const QByteArray nameAndExtra =
      reader.readAt(record.localHeaderOffset + kLocalHeaderBytes, nameLength + extraLength);
  if (nameAndExtra.left(nameLength) != record.rawName) {
    throw UpdateFormatError(zip_message::kNamesDiffer);
  }

  const std::uint32_t localCrc = le32(header, 14);
  const std::uint32_t rawCompressed = le32(header, 18);
  const std::uint32_t rawUncompressed = le32(header, 22);
  const Zip64Extra extra = readZip64Extra(nameAndExtra.mid(nameLength),
                                          Zip64Needs{.uncompressedSize = rawUncompressed == kZipSentinel32,
                                                     .compressedSize = rawCompressed == kZipSentinel32});
  const qint64 localCompressed = extra.compressedSize.value_or(rawCompressed);
  const qint64 localUncompressed = extra.uncompressedSize.value_or(rawUncompressed);
  if (localCompressed < 0 || localUncompressed < 0) {
    throw UpdateFormatError(zip_message::kZip64LocalOverflow);
  }

  // A writer that streams may leave these fields zero because the values come later, so zero
  // counts as unset here. The size tests look at the raw field: a sentinel that resolves to zero
  // through the extra field is still compared.
  if (flags & kDataDescriptorFlag) {
    if (localCrc != 0 && localCrc != record.crc32) {
      throw UpdateFormatError(zip_message::kCrcDiffer);
    }
    if (rawCompressed != 0 && localCompressed != record.compressedSize) {
      throw UpdateFormatError(zip_message::kCompressedDiffer);
    }
    if (rawUncompressed != 0 && localUncompressed != record.uncompressedSize) {
      throw UpdateFormatError(zip_message::kUncompressedDiffer);
    }
    checkDataDescriptor(reader, record, dataStart + record.compressedSize, bound);
    return;
  }
  if (localCrc != record.crc32) {
    throw UpdateFormatError(zip_message::kCrcDiffer);
  }
  if (localCompressed != record.compressedSize) {
    throw UpdateFormatError(zip_message::kCompressedDiffer);
  }
  if (localUncompressed != record.uncompressedSize) {
    throw UpdateFormatError(zip_message::kUncompressedDiffer);
  }
}

}  // namespace glowmere::update
