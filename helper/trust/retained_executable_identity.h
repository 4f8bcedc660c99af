#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transactions/file_identity.h"

namespace hoistwarden::trust {

// One captured executable: its signature verdict, content digest, final path, location verdict and
// file identity. A value; it holds no descriptor, so it means something only while a match test
// confirms it again before the file is relied on. The content is hashed once, when captured; a match
// compares the measured status (MeasuredExecutableContent) and the path, never hashes again.
struct RetainedExecutableIdentity {
  bool authenticodeTrusted = false;
  std::string signerName;               // the leaf certificate's subject; empty unless trusted
  std::string signerCertificateSha256;  // its thumbprint; empty unless trusted
  std::string sha256;                   // of the whole file, 64 lower-case hex digits
  std::string path;                     // the final path the kernel reports for the open file
  bool protectedLocation = false;
  std::uint64_t volumeSerialNumber = 0;  // f_fsid of the file's file system
  transactions::FileId fileId{};         // inode and birth time
  std::uint64_t size = 0;                // at most kMaxExecutableBytes
  std::int64_t changeNanoseconds = 0;    // status change time when measured

  friend bool operator==(const RetainedExecutableIdentity&, const RetainedExecutableIdentity&) = default;
};

// Opens the executable at `path` (O_RDONLY|O_NOFOLLOW|O_CLOEXEC: a symbolic link as the last component
// fails "cannot open fixed helper executable"), captures its identity, then proves with a second,
// independent open that the path still names the same file ("helper replaced during verification").
// No descriptor survives the call. Raises WindowsHelperTrustError.
RetainedExecutableIdentity OpenFixedExecutable(const std::string& path);

// Captures the identity of a file the caller opened, refusing one over kMaxExecutableBytes before
// reading it ("helper SHA-256 failed"); `path` is where the caller believes it is, and
// must be its final path in NormalizeTrustPath form ("retained helper path mismatch"), so a path through
// a linked directory is refused. Ends with a match test ("helper replaced during verification").
// Raises WindowsHelperTrustError.
RetainedExecutableIdentity CaptureExecutableIdentity(int descriptor, std::string_view path);

// Whether the open file is still the captured one: same volume, file id, size and status change time
// (so the same content as hashed) and the same final path. Any failure gives false.
bool ExecutableIdentityMatchesHandle(int descriptor, const RetainedExecutableIdentity& identity) noexcept;

// The content half of that test: the same volume, file id, size and status change time, whatever path
// the file now has. Any failure gives false.
bool ExecutableContentMatchesHandle(int descriptor, const RetainedExecutableIdentity& identity) noexcept;

// Opens `path` afresh as OpenFixedExecutable does and applies the handle test; false when it cannot
// be opened. The descriptor is closed before returning.
bool ExecutableIdentityMatchesPath(const std::string& path,
                                   const RetainedExecutableIdentity& identity) noexcept;

}  // namespace hoistwarden::trust
