#pragma once

#include <miniz.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_handle.h"
#include "sha256/sha256_stream.h"
#include "transactions/write_behind.h"

namespace hoistwarden::transactions {

// miniz's archive reader over the restage's own copy of the archive: every read goes through the
// held descriptor (ReadRestageZipCallback), never through a path. Ending is idempotent and happens
// on destruction at the latest.
class RestageZipReader {
 public:
  // "protected signed ZIP reader initialization failed" when miniz refuses the archive.
  RestageZipReader(const platform::FileHandle& archive, std::uint64_t archiveSize);
  RestageZipReader(const RestageZipReader&) = delete;
  RestageZipReader& operator=(const RestageZipReader&) = delete;
  ~RestageZipReader();

  mz_zip_archive& archive() noexcept { return archive_; }
  void end() noexcept;

 private:
  mz_zip_archive archive_{};
  bool open_ = false;
};

// State of one extraction: the destination, what was written, what the entry declared, the digest
// of the bytes written and their write-back.
struct ExtractedEntryState {
  const platform::FileHandle* file = nullptr;
  std::uint64_t written = 0;
  std::uint64_t declaredSize = 0;
  shared::Sha256Stream digest;
  WriteBehind writeBehind;
};

// miniz callbacks. The read callback reads once at the offset and returns the count (0 on any
// failure). The write callback accepts only the next bytes in order and never more than the entry
// declared: a lying size or a stored entry whose data runs past it is refused by the chunk that
// would pass the size, before it reaches the disk.
std::size_t ReadRestageZipCallback(void* opaque, mz_uint64 offset, void* buffer, std::size_t count);
std::size_t WriteExtractedEntryCallback(void* opaque, mz_uint64 offset, const void* buffer,
                                        std::size_t count);

// Extracts entry `index` into `file`; the SHA-256 (lower-case hex) of the bytes written when miniz
// succeeded and exactly the declared size was written, nothing otherwise. Hashing as the bytes pass
// saves reading the file back; the seal of the extracted tree reads every file from disk anyway.
std::optional<std::string> ExtractEntryToFile(RestageZipReader& reader, std::uint32_t index,
                                              const platform::FileHandle& file, std::uint64_t declaredSize);

}  // namespace hoistwarden::transactions
