/*
 * Loads the signing roots and the revoked thumbprints as a single all-or-nothing value. The folder
 * is opened and audited first, then both files are opened relative to that descriptor, audited and
 * read, and the texts are parsed last. A failed step yields nullopt, so a caller does not get
 * roots without the revocations that limit them.
 */
#include "trust/trust_store.h"

#include <sys/stat.h>

#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/text_validators.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "platform/system_roots.h"

namespace hoistwarden::trust {
namespace {

// The content of a file in the trust folder that only root may write, or nothing.
std::optional<std::string> ReadRootWrittenFile(int folder, std::string_view name) {
  platform::OwnedHandle file;
  if (platform::OpenBeneath(folder, std::string(name), platform::OpenAccess::read,
                            platform::OpenKind::nonDirectory, false, 0, file) != 0) {
    return std::nullopt;
  }
  platform::AuditedSecurity security;
  // Ownership, file type and content are all taken from the one open descriptor, so swapping the
  // name in the folder between the steps cannot change which file is judged.
  if (platform::ReadAuditedSecurity(file.get(), security) != 0 ||
      !platform::OnlyTrustedMayWrite(security, 0)) {
    return std::nullopt;
  }
  platform::FileStatus status;
  if (platform::StatDescriptor(file.get(), status) != 0 || !S_ISREG(status.mode)) {
    return std::nullopt;
  }
  platform::WholeFileRead read = platform::ReadWholeFile(file.get(), kMaxTrustFileBytes);
  if (read.error != 0 || read.tooLarge) {
    return std::nullopt;
  }
  return std::move(read.bytes);
}

// A bad entry gives nullopt; a JsonError raised by the helpers is left for LoadTrustStore, which
// answers nullopt as well.
std::optional<std::vector<TrustedRoot>> ParseRoots(std::string_view text) {
  const JsonValue document = ParseJson(text);
  std::vector<TrustedRoot> roots;
  for (const JsonValue& item : AsJsonArray(document)) {
    // Two members in total, both required below, leave no room for an unknown third.
    if (AsJsonObject(item).size() != 2) {
      return std::nullopt;
    }
    std::optional<Ed25519PublicKey> key =
        DecodeLowerHex<32>(AsJsonString(RequireJsonMember(item, "publicKey")));
    if (!key) {
      return std::nullopt;
    }
    roots.push_back({AsJsonString(RequireJsonMember(item, "subject")), *key});
  }
  return roots;
}

std::optional<std::vector<std::string>> ParseRevoked(std::string_view text) {
  const JsonValue document = ParseJson(text);
  std::vector<std::string> thumbprints;
  for (const JsonValue& item : AsJsonArray(document)) {
    const std::string& thumbprint = AsJsonString(item);
    // One malformed entry refuses the whole list: skipping it could leave a certificate accepted
    // that was meant to be revoked.
    if (!core::IsLowerHexSha256(thumbprint)) {
      return std::nullopt;
    }
    thumbprints.push_back(thumbprint);
  }
  return thumbprints;
}

}  // namespace

std::optional<TrustStore> LoadTrustStore() {
  platform::OwnedHandle folder;
  if (platform::OpenDirectoryWithoutLinks(platform::CurrentSystemRoots().trustStore, folder) != 0) {
    return std::nullopt;
  }
  if (!platform::AuditOwnerControlledChain(folder.get(), 0).ownerControlled) {
    return std::nullopt;
  }
  const std::optional<std::string> rootsText = ReadRootWrittenFile(folder.get(), kRootsFileName);
  const std::optional<std::string> revokedText = ReadRootWrittenFile(folder.get(), kRevokedFileName);
  // Absent is not the same as empty: a missing revoked file refuses the store, while one holding
  // [] gives an empty list.
  if (!rootsText || !revokedText) {
    return std::nullopt;
  }
  try {
    std::optional<std::vector<TrustedRoot>> roots = ParseRoots(*rootsText);
    std::optional<std::vector<std::string>> revoked = ParseRevoked(*revokedText);
    if (!roots || !revoked) {
      return std::nullopt;
    }
    return TrustStore{std::move(*roots), std::move(*revoked)};
  } catch (const JsonError&) {
    return std::nullopt;  // a malformed store trusts nothing
  }
}

}  // namespace hoistwarden::trust
