/*
 * Supplies the policy loads with file text, paths, random tokens, digests and the current time.
 * Results from the platform calls are checked before use, and a failed read, path lookup or token
 * raises WindowsHelperPolicyError. The policy text and its final path are both taken from an
 * already open handle, so they belong to the same object.
 */
#include "trust/helper_policy_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

#include "core/helper_locator_path.h"
#include "core/sha256_hasher.h"
#include "platform/clock.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/random_bytes.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {

namespace {

constexpr std::size_t kReadPieceBytes = 65536;
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kTokenLength = 43;
constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const core::Sha256FailureMessages& Sha256Messages() {
  static constexpr core::Sha256FailureMessages kMessages =
      core::Sha256FailureMessages::Uniform("Windows helper SHA-256 failed");
  return kMessages;
}

// Packs bytes into 6-bit groups, high bits first. 32 bytes are 256 bits: 42 characters take 252 of
// them, and the last 4 are shifted left by 2 to fill the 43rd. Old bits that run off the top of
// the buffer have already been written, as at most 4 wait between bytes.
std::string EncodeBase64UrlUnpadded(const std::array<std::uint8_t, kTokenBytes>& bytes) {
  std::string text;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text.push_back(kBase64UrlAlphabet[(buffer >> bits) & 0x3F]);
    }
  }
  if (bits > 0) {
    text.push_back(kBase64UrlAlphabet[(buffer << (6 - bits)) & 0x3F]);
  }
  return text;
}

}  // namespace

std::string ComparableParentPath(const std::string& path) {
  return core::NormalizeHelperLocatorPath(std::filesystem::path(path).parent_path().native());
}

std::string HelperExecutablePath() {
  std::string path;
  const int error = platform::ReadLinkText("/proc/self/exe", path);
  if (error == ENAMETOOLONG) {
    throw WindowsHelperPolicyError("helper executable path is too long");
  }
  // Linux adds this suffix to the link text once the running file has been unlinked, so the path
  // would no longer lead to this program.
  if (error != 0 || path.empty() || path.ends_with(kDeletedSuffix)) {
    throw WindowsHelperPolicyError("helper executable path is unavailable");
  }
  return path;
}

std::string ReadBoundedPolicyText(const platform::OwnedHandle& policy) {
  // The size is bounded before the buffer is allocated, and a size of at least 1 is what makes
  // text.back() valid below.
  platform::FileStatus status;
  if (platform::StatDescriptor(policy.get(), status) != 0 || !S_ISREG(status.mode) || status.size == 0 ||
      status.size > kMaximumPolicyBytes) {
    throw WindowsHelperPolicyError("protected policy is not a bounded regular file");
  }
  std::string text(status.size, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t count = 0;
    const std::size_t piece = std::min(kReadPieceBytes, text.size() - done);
    // A count of 0 means the file ended before its recorded size, and would otherwise loop
    // forever; a count above the piece would push the offset past the buffer.
    if (platform::ReadAt(policy.get(), done, text.data() + done, piece, count) != 0 || count == 0 ||
        count > piece) {
      throw WindowsHelperPolicyError("protected policy read failed");
    }
    done += count;
  }
  // One line feed is dropped, so a file holding nothing else yields an empty text.
  if (text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

std::string FinalPolicyPath(const platform::OwnedHandle& handle) {
  std::string path;
  if (platform::FinalPathOfDescriptor(handle.get(), path) != 0 || path.empty()) {
    throw WindowsHelperPolicyError("protected policy final path is unavailable");
  }
  // Objects without a path, such as pipes, are reported by names that do not start with a slash.
  if (path.ends_with(kDeletedSuffix) || path.front() != '/') {
    throw WindowsHelperPolicyError("protected policy final path changed");
  }
  return path;
}

std::string GenerateSecureReadyToken() {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  if (!platform::FillRandomBytes(bytes)) {
    throw WindowsHelperPolicyError("secure ready token generation failed");
  }
  std::string token = EncodeBase64UrlUnpadded(bytes);
  if (token.size() != kTokenLength) {
    throw WindowsHelperPolicyError("secure ready token encoding failed");
  }
  return token;
}

shared::Sha256Digest Sha256Bytes(std::string_view bytes) {
  return core::Sha256Bytes<WindowsHelperPolicyError>(bytes, Sha256Messages());
}

std::string Sha256Hex(std::string_view bytes) {
  return core::Sha256Hex<WindowsHelperPolicyError>(bytes, Sha256Messages());
}

std::int64_t CurrentUnixTimeMilliseconds() {
  return platform::SystemClock().unixMilliseconds();
}

}  // namespace hoistwarden::trust
