/*
 * Copies a staged identity marker into an install directory that lacks one, and verifies the
 * marker that ends up there. The staged text is read once, and those same bytes are validated,
 * hashed, matched with the provenance and written. The target is opened only after these checks,
 * so a refused stage leaves it untouched. From then on the work goes through one handle to the
 * install directory, and each successful path ends with the same verification.
 */
#include "trust/install_identity_marker_adoption.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/native_install_authorization_error.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "trust/helper_policy_services.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::trust {
namespace {

namespace message {
constexpr std::string_view kStagedDigestMismatch = "staged install identity marker digest mismatch";
constexpr std::string_view kNotProvenanceBound = "staged install identity marker is not provenance-bound";
constexpr std::string_view kNotUniquelyBound =
    "staged install identity marker is not uniquely provenance-bound";
constexpr std::string_view kRootUnavailable = "portable install root is unavailable for identity adoption";
constexpr std::string_view kRootNotDirectory = "portable install root identity is not a directory";
constexpr std::string_view kWriteFailed = "portable install identity marker write failed";
}  // namespace message

constexpr unsigned kMarkerMode = 0644;

// Needs exactly one provenance entry for the marker: none or two is "not uniquely bound". An entry
// with the marker's name but another kind, a link target, or a different length or digest is
// refused at once, even if a correct entry exists as well.
void RequireProvenanceBound(const core::StageProvenance& provenance, std::string_view text,
                            std::string_view digest) {
  if (provenance.entries.empty()) {
    core::ThrowNativeInstallAuthorizationError(message::kNotUniquelyBound);
  }
  std::size_t bound = 0;
  for (const core::StageProvenanceEntry& entry : provenance.entries) {
    if (entry.path != kInstallIdentityMarkerName) {
      continue;
    }
    if (entry.kind != "file" || !entry.target.empty() ||
        entry.length != static_cast<std::int64_t>(text.size()) || entry.sha256 != digest) {
      core::ThrowNativeInstallAuthorizationError(message::kNotProvenanceBound);
    }
    ++bound;
  }
  if (bound != 1) {
    core::ThrowNativeInstallAuthorizationError(message::kNotUniquelyBound);
  }
}

// Returns the handle that the later lookups, the rename and the flushes are relative to, so they
// all act on the directory opened here even if its path is changed meanwhile.
platform::FileHandle OpenInstallRoot(std::string_view target) {
  platform::OwnedHandle directory;
  if (platform::OpenDirectoryWithoutLinks(std::string(target), directory) != 0) {
    core::ThrowNativeInstallAuthorizationError(message::kRootUnavailable);
  }
  platform::FileHandle root(std::move(directory));
  if (!transactions::QueryFileIdentityRejectingLinks(root).directory) {
    core::ThrowNativeInstallAuthorizationError(message::kRootNotDirectory);
  }
  return root;
}

// The temporary marker with the whole text, flushed; removed again when either fails.
platform::FileHandle WriteTemporaryMarker(const platform::FileHandle& root, const std::string& name,
                                          std::string_view text) {
  // If this open fails, for instance because the name is already taken, the error leaves before
  // the cleanup below, so a file that this call did not create is not deleted.
  platform::FileHandle temporary =
      transactions::OpenRelativeNt(root, name,
                                   {.access = platform::OpenAccess::readWrite,
                                    .kind = platform::OpenKind::nonDirectory,
                                    .disposition = platform::OpenDisposition::createNew,
                                    .mode = kMarkerMode});
  // The flush comes before the rename, so the marker name is not given to a file whose content may
  // not have reached the disk.
  if (platform::WriteAllAt(temporary.descriptor(), 0, text) != 0 ||
      platform::SyncDescriptor(temporary.descriptor()) != 0) {
    transactions::DeleteExactHandle(temporary);
    core::ThrowNativeInstallAuthorizationError(message::kWriteFailed);
  }
  return temporary;
}

}  // namespace

void VerifyAdoptedInstallIdentityMarker(const platform::FileHandle& directory, std::string_view packageId,
                                        std::string_view expectedSha256) {
  // The read goes through the directory handle and is bounded by the marker limit. Form and
  // package are checked before the digest.
  const std::string text = transactions::ReadRelativeFileBounded(directory, kInstallIdentityMarkerName,
                                                                 kInstallIdentityMarkerLimit);
  ValidateInstallIdentityMarker(text, packageId);
  if (Sha256Hex(text) != expectedSha256) {
    core::ThrowNativeInstallAuthorizationError(install_request_message::kMarkerMismatch);
  }
}

void AdoptInstallIdentityMarker(std::string_view target, std::string_view stage, std::string_view packageId,
                                std::string_view expectedSha256, std::string_view transactionId,
                                const core::StageProvenance& provenance) {
  const std::string text = ReadHelperMetadataFile(
      (std::filesystem::path(std::string(stage)) / kInstallIdentityMarkerName).string(),
      kInstallIdentityMarkerLimit);
  ValidateInstallIdentityMarker(text, packageId);
  const std::string digest = Sha256Hex(text);
  if (digest != expectedSha256) {
    core::ThrowNativeInstallAuthorizationError(message::kStagedDigestMismatch);
  }
  RequireProvenanceBound(provenance, text, digest);

  const platform::FileHandle root = OpenInstallRoot(target);
  // With a marker already present nothing is written; a wrong one raises an error and is left as
  // it is.
  if (transactions::OpenRelativeChecked(root, kInstallIdentityMarkerName)) {
    VerifyAdoptedInstallIdentityMarker(root, packageId, expectedSha256);
    return;
  }
  // The transaction ID keeps the temporary names of different transactions apart. An empty ID, or
  // one with a NUL, is refused here before a file is created.
  const std::string temporaryName = std::string(kInstallIdentityMarkerName) + "." +
                                    AuthorizerUtf8ToWide(transactionId, "transaction ID") + ".next";
  platform::FileHandle temporary = WriteTemporaryMarker(root, temporaryName, text);
  try {
    // The false argument forbids replacing, so a marker that appeared since the check above makes
    // the rename fail instead of being overwritten.
    transactions::RenameRelativeByHandle(temporary, root, kInstallIdentityMarkerName, false,
                                         platform::SystemEntryRenamer(), platform::SystemClock());
  } catch (const std::exception&) {
    // The temporary file is deleted and its handle closed before the directory is flushed, so the
    // flush covers the removal whether the call then succeeds or rethrows.
    transactions::DeleteExactHandle(temporary);
    temporary.reset();
    transactions::FlushHandle(root);
    // Another helper adopted the marker first: it only has to be the right one.
    if (transactions::OpenRelativeChecked(root, kInstallIdentityMarkerName)) {
      VerifyAdoptedInstallIdentityMarker(root, packageId, expectedSha256);
      return;
    }
    // No marker appeared, so the rename failed for another reason and its own error goes on to the
    // caller.
    throw;
  }
  // The flush makes the new name durable. The marker is then read back through the directory,
  // which proves what is stored there and not just what was sent.
  temporary.reset();
  transactions::FlushHandle(root);
  VerifyAdoptedInstallIdentityMarker(root, packageId, expectedSha256);
}

}  // namespace hoistwarden::trust
