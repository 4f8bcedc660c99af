#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/file_system_calls.h"
#include "transactions/file_identity.h"

namespace hoistwarden::transactions {

// One payload file as it was when its content was hashed.
struct MeasuredPayloadFile {
  FileIdentity identity;  // its volume and id
  std::uint64_t size = 0;
  std::int64_t changeNanoseconds = 0;  // its status change time
  std::string sha256;                  // of the whole content, 64 lower-case hex digits
};

// The digests a payload walk measured, by path below the payload root, so that a later walk of the
// same tree need not read its files again. Every write, truncation, link or permission change moves a
// file's status change time, which no unprivileged call can set back: a file found again as the same
// object with the same length and change time still holds the measured content. This stands in for
// the handles that keep writers out of a sealed tree on a system with sharing modes.
class PayloadContentMeasurements {
 public:
  // The digest measured for `path` when the file found there is the measured object with the same
  // length and change time; null otherwise.
  const std::string* digestOf(std::string_view path, const FileIdentity& identity,
                              const platform::FileStatus& status) const;

  // Keeps `file` as the measurement of `path`, in place of an earlier one.
  void record(std::string path, MeasuredPayloadFile file);

  void clear() noexcept { files_.clear(); }
  std::size_t size() const noexcept { return files_.size(); }

 private:
  std::map<std::string, MeasuredPayloadFile, std::less<>> files_;
};

}  // namespace hoistwarden::transactions
