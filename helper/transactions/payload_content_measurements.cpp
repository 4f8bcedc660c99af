/*
 * Stores file digests by path and gives one back only while the file still matches its record.
 */
#include "transactions/payload_content_measurements.h"

#include <utility>

namespace hoistwarden::transactions {

const std::string* PayloadContentMeasurements::digestOf(std::string_view path, const FileIdentity& identity,
                                                        const platform::FileStatus& status) const {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    return nullptr;
  }
  const MeasuredPayloadFile& measured = found->second;
  const bool unchanged = measured.identity == identity && !identity.directory &&
                         measured.size == status.size &&
                         measured.changeNanoseconds == status.changeNanoseconds;
  // The pointer leads into the map entry, so a caller must copy the digest before a later record()
  // for that path or clear().
  return unchanged ? &measured.sha256 : nullptr;
}

void PayloadContentMeasurements::record(std::string path, MeasuredPayloadFile file) {
  files_.insert_or_assign(std::move(path), std::move(file));
}

}  // namespace hoistwarden::transactions
