#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// Reading the files of the stable per-user endpoint. Refusals raise WindowsPortableRecoveryHostError;
// the file primitives' and the JSON reader's errors pass through.

inline constexpr std::uint64_t kPortablePolicyLimit = 262144;

// 64 lower-case hex digits of the whole file, read from offset 0 in 64 KiB pieces; any failing step
// raises "portable recovery retained helper SHA-256 failed".
std::string Sha256FileHex(const platform::FileHandle& file);

// The whole file from offset 0: more than `limit` bytes "portable recovery file exceeds size limit",
// a failed read "portable recovery file read failed".
std::string ReadBoundedPortableFile(const platform::FileHandle& file, std::uint64_t limit);

// The policy text of a plain single-link file of at most 262144 bytes, which must be canonical JSON.
// One final line feed is dropped first, as the portable policy load drops it, so that a policy saved
// with a final newline is the same policy here: its text, digest and comparisons are those of the text
// without it. `finalPath`, when given, receives the file's lexically normal final path.
std::string ReadPortablePolicyFromHandle(const platform::FileHandle& file, std::string* finalPath = nullptr);
// Opens the absolute `path` without following a symbolic link anywhere ("portable recovery policy
// cannot open") and reads it as above.
std::string ReadPortablePolicyFromPath(std::string_view path);

// The portable view of a stable policy text for the helper digest: "stable recovery policy is not
// portable", and "stable recovery policy is invalid" for every other refusal of the text.
trust::WindowsHelperPolicy LoadStableRecoveryPolicy(std::string_view policyText,
                                                    std::string_view helperSha256);

// Every field equal: texts byte for byte, lists in order, numbers exactly.
bool SameWindowsHelperPolicy(const trust::WindowsHelperPolicy& a,
                             const trust::WindowsHelperPolicy& b) noexcept;

}  // namespace hoistwarden::recovery
