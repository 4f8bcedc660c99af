/*
 * Reads and judges the files of the recovery copy: a digest over a whole file, a size-bounded
 * read, and the policy's way from path to handle to checked text to loaded view. Opening by path
 * ends in the same handle-based reader, so both routes apply the same rules. The text must pass as
 * canonical JSON there before it is returned, and loading is a separate step that takes the text
 * and a helper digest. The final comparison works on two loaded policies and touches no file.
 */
#include "recovery/portable_endpoint/portable_recovery_files.h"

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <tuple>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/sha256_hasher.h"
#include "platform/file_content_calls.h"
#include "platform/path_walk_calls.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_primitives.h"
#include "trust/helper_policy_services.h"

namespace hoistwarden::recovery {
namespace {

// A step reports failure by returning a value, so an empty optional means success.
void RequireStep(std::optional<shared::Sha256Step> failed) {
  if (failed) {
    ThrowPortableRecoveryHostError(portable_host_message::kSha256Failed);
  }
}

}  // namespace

// Each read names its offset, so the result does not depend on a current file position. Short
// reads are fine because the offset advances by the bytes received. With full reads, a file of
// 100000 bytes is read at 0, 65536 and 100000, where a count of 0 ends the loop. An empty file
// gives the digest of empty input.
std::string Sha256FileHex(const platform::FileHandle& file) {
  shared::Sha256Stream stream;
  RequireStep(stream.start());
  std::array<char, platform::kSha256FileChunkBytes> chunk{};
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t count = 0;
    if (platform::ReadAt(file.descriptor(), offset, chunk.data(), chunk.size(), count) != 0) {
      ThrowPortableRecoveryHostError(portable_host_message::kSha256Failed);
    }
    if (count == 0) {
      break;
    }
    RequireStep(stream.update(std::string_view(chunk.data(), count)));
    offset += count;
  }
  shared::Sha256Digest digest{};
  RequireStep(stream.finish(digest));
  return core::Sha256DigestHex(digest);
}

// The bytes are handed out only after both the error and the size flag are clear, so a partial
// read is never returned as content.
std::string ReadBoundedPortableFile(const platform::FileHandle& file, std::uint64_t limit) {
  platform::WholeFileRead read = platform::ReadWholeFile(file.descriptor(), limit);
  if (read.error != 0) {
    ThrowPortableRecoveryHostError(portable_host_message::kFileReadFailed);
  }
  if (read.tooLarge) {
    ThrowPortableRecoveryHostError(portable_host_message::kFileExceedsLimit);
  }
  return std::move(read.bytes);
}

std::string ReadPortablePolicyFromHandle(const platform::FileHandle& file, std::string* finalPath) {
  if (!file.valid()) {
    ThrowPortableRecoveryHostError(portable_host_message::kPolicyHandleUnavailable);
  }
  const transactions::FileIdentity identity = transactions::QueryFileIdentityRejectingLinks(file);
  // A second hard link would let the same content be changed under another name, so exactly one
  // link is required.
  if (identity.directory || identity.numberOfLinks != 1) {
    ThrowPortableRecoveryHostError(portable_host_message::kPolicyNotPlain);
  }
  // The limit applies before the line feed is dropped, so 262144 bytes of text plus a line feed
  // are already too large.
  std::string text = ReadBoundedPortableFile(file, kPortablePolicyLimit);
  // Only one line feed goes. A file holding just a line feed becomes empty and is refused below,
  // and a second trailing one stays in the text that the canonical comparison sees.
  if (text.ends_with('\n')) {
    text.pop_back();
  }
  if (text.empty()) {
    ThrowPortableRecoveryHostError(portable_host_message::kPolicyEmpty);
  }
  // Parsing and writing the text again must give the same bytes, so differences in spacing alone
  // are enough for a refusal. Parser errors leave this function unchanged.
  if (SerializeCanonicalJson(ParseJson(text)) != text) {
    ThrowPortableRecoveryHostError(portable_host_message::kPolicyNotCanonical);
  }
  // Filled in last, so the caller's string is untouched when an earlier check refuses the file.
  if (finalPath != nullptr) {
    std::string path;
    if (platform::FinalPathOfDescriptor(file.descriptor(), path) != 0 || path.empty() ||
        path.front() != '/') {
      ThrowPortableRecoveryHostError(portable_host_message::kFinalPathUnavailable);
    }
    *finalPath = std::filesystem::path(path).lexically_normal().string();
  }
  return text;
}

std::string ReadPortablePolicyFromPath(std::string_view path) {
  const std::filesystem::path location{std::string(path)};
  platform::FileHandle file;
  // Only the opening is inside the try block. Errors from reading keep their own messages, while
  // whatever goes wrong on the way to the handle becomes the one "cannot open" message.
  try {
    platform::OwnedHandle parent;
    if (!location.is_absolute() ||
        platform::OpenDirectoryWithoutLinks(location.parent_path().string(), parent) != 0) {
      ThrowPortableRecoveryHostError(portable_host_message::kPolicyCannotOpen);
    }
    file = transactions::OpenRelativeNt(
        platform::FileHandle(std::move(parent)), location.filename().string(),
        {.access = platform::OpenAccess::read, .kind = platform::OpenKind::nonDirectory});
  } catch (const std::exception&) {
    ThrowPortableRecoveryHostError(portable_host_message::kPolicyCannotOpen);
  }
  return ReadPortablePolicyFromHandle(file);
}

// The digest and package id handed to the loader are taken from the text itself, so the helper
// digest is the one expectation that comes from the caller.
trust::WindowsHelperPolicy LoadStableRecoveryPolicy(std::string_view policyText,
                                                    std::string_view helperSha256) {
  std::optional<trust::WindowsHelperPolicy> view;
  try {
    const JsonValue root = ParseJson(policyText);
    // This refers into the parsed value, so the value has to live until the loader returns.
    const std::string& packageId = AsJsonString(RequireJsonMember(root, "applicationPackageId"));
    view.emplace(trust::LoadSealedWindowsHelperPolicy(policyText, trust::Sha256Hex(policyText), packageId,
                                                      helperSha256));
  } catch (const WindowsPortableRecoveryHostError&) {
    throw;
  } catch (const std::exception&) {
    // The stable copy is either exactly a sealed portable policy or useless; why it is not does not
    // change what recovery can do.
    ThrowPortableRecoveryHostError(portable_host_message::kStablePolicyInvalid);
  }
  if (!view->portable()) {
    ThrowPortableRecoveryHostError(portable_host_message::kStablePolicyNotPortable);
  }
  return std::move(*view);
}

bool SameWindowsHelperPolicy(const trust::WindowsHelperPolicy& a,
                             const trust::WindowsHelperPolicy& b) noexcept {
  // The tuples hold references, so the strings are compared without being copied.
  const auto textsOf = [](const trust::WindowsHelperPolicy& view) {
    const trust::WindowsHelperPolicyTexts& t = view.texts();
    return std::tie(t.policyId, t.applicationPackageId, t.helperServiceId, t.applicationSignerKind,
                    t.applicationSignerValue, t.helperSignerKind, t.helperSignerValue, t.helperSha256);
  };
  const auto sameKeys = [](const core::ReleaseRootPublicKey& x, const core::ReleaseRootPublicKey& y) {
    return std::tie(x.keyId, x.algorithm, x.publicKeyBase64) ==
           std::tie(y.keyId, y.algorithm, y.publicKeyBase64);
  };
  const auto sameStrategies = [](const core::AllowedStrategy& x, const core::AllowedStrategy& y) {
    return std::tie(x.strategy, x.provider) == std::tie(y.strategy, y.provider);
  };
  // The four-iterator form of std::equal also compares lengths, so a list that is only a prefix of
  // the other is unequal. Order counts too: strategies A, B differ from B, A.
  return textsOf(a) == textsOf(b) && a.portable() == b.portable() && a.installRoots() == b.installRoots() &&
         a.allowedTargetClasses() == b.allowedTargetClasses() &&
         std::equal(a.releaseRootPublicKeys().begin(), a.releaseRootPublicKeys().end(),
                    b.releaseRootPublicKeys().begin(), b.releaseRootPublicKeys().end(), sameKeys) &&
         std::equal(a.allowedStrategies().begin(), a.allowedStrategies().end(), b.allowedStrategies().begin(),
                    b.allowedStrategies().end(), sameStrategies) &&
         a.minimumHelperProtocolVersion() == b.minimumHelperProtocolVersion();
}

}  // namespace hoistwarden::recovery
