#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "transactions/file_identity.h"

namespace hoistwarden::trust {

// The largest program the helper measures. Root hashes and verifies whatever file a caller names, so
// the size is checked before any byte is read; no signed program of this product comes near it.
inline constexpr std::uint64_t kMaxExecutableBytes = std::uint64_t{1} << 30;

// One reading of an open program's content: where it is, how long it is, when its status last changed
// and its digest. The digest is taken once; a later check that the file is still the measured one
// compares the status, which any write, link or permission change moves.
struct MeasuredExecutableContent {
  std::uint64_t volume = 0;  // f_fsid of the file's file system
  transactions::FileId fileId{};
  std::uint64_t size = 0;
  std::int64_t changeNanoseconds = 0;
  std::string sha256;  // of the whole file, 64 lower-case hex digits
};

// Checks that the open file is a regular file of at most kMaxExecutableBytes, then takes its digest
// from `digest` (64 lower-case hex digits, from a reading of the whole file that the caller does
// anyway), or hashes it here when `digest` gives none; the status read before and after must agree,
// so a file written meanwhile is not measured. Raises WindowsHelperTrustError: kSha256Failed for a file
// too large or unreadable, kFileIdQueryFailed, kReplaced.
MeasuredExecutableContent MeasureExecutableContent(int descriptor,
                                                   const std::function<std::string()>& digest);

// Whether the open file still has the measured volume, id, size and status change time. Any failure
// gives false.
bool StillMeasuredContent(int descriptor, const MeasuredExecutableContent& measured) noexcept;

}  // namespace hoistwarden::trust
