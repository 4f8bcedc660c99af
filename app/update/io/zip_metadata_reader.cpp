/*
 * Turns a positioned read into an all-or-nothing one: the caller gets the full length or an
 * exception.
 */
#include "update/io/zip_metadata_reader.h"

#include "update/core/update_error.h"
#include "update/io/zip_messages.h"

namespace glowmere::update {

QByteArray ZipMetadataReader::readAt(qint64 offset, qint64 length) const {
  if (offset < 0 || length < 0) {
    throw UpdateFormatError(zip_message::kMetadataRange);
  }
  QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
  // The qualified name is needed because the member `readAt` hides the free function.
  if (glowmere::update::readAt(file_, bytes.data(), length, offset, path_) != length) {
    throw UpdateFormatError(zip_message::kMetadataTruncated);
  }
  return bytes;
}

}  // namespace glowmere::update
