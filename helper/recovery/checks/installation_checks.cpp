/*
 * Judges whether a directory holds the exact expected payload or an older installation that may
 * stand in its place. The older one needs an executable with an allowed signer plus one proof of
 * the package, either an uninstall entry or a marker file. Both checks turn a standard exception
 * into false, so a caller cannot tell a mismatch from a failed read.
 */
#include "recovery/checks/installation_checks.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "platform/process_credentials.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "transactions/secure_file_primitives.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/inno_uninstall_record.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::recovery {
namespace {

// The marker is the canonical object {"packageId": <the record's package>, "schemaVersion": 1}.
bool MarkerNamesPackage(const platform::FileHandle& parent, std::string_view targetName,
                        std::string_view packageId) {
  const std::string bytes = transactions::ReadRelativeFileBounded(
      parent, std::string(targetName) + "/" + std::string(kInstallIdentityMarkerName),
      kMaxInstallIdentityMarkerBytes);
  const JsonValue marker = ParseJson(bytes);
  const JsonObject& members = AsJsonObject(marker);
  // Comparing the re-serialized text with the bytes read refuses a marker that has the right
  // members but extra spaces. The size test is needed as well, since a third member could survive
  // that round trip.
  return members.size() == 2 && AsJsonString(RequireJsonMember(marker, "packageId")) == packageId &&
         AsJsonInteger(RequireJsonMember(marker, "schemaVersion")) == 1 &&
         SerializeCanonicalJson(marker) == bytes;
}

bool UninstallEntryNamesTarget(const PersistentTransactionRecord& record, int callerPidfd,
                               const platform::SystemRoots& roots) {
  // A negative pidfd means there is no caller, so the lookup runs on the target and package alone.
  // When a caller is given but its credentials cannot be read, the answer is false and this lookup
  // is not used instead.
  if (callerPidfd < 0) {
    return trust::FindInnoUninstallRecordForRecovery(roots.registry, record.targetPathHint, record.packageId)
        .has_value();
  }
  platform::CredentialSnapshot caller;
  if (platform::CredentialsOfProcess(callerPidfd, caller) != 0) {
    return false;
  }
  return trust::FindInnoUninstallRecordForCaller(roots.registry, record.targetPathHint, record.packageId,
                                                 caller)
      .has_value();
}

}  // namespace

bool VerifyPayloadAtName(const platform::FileHandle& directory, std::string_view name,
                         const transactions::PayloadIdentity& expected) {
  try {
    trust::AuthenticodeWindowsPayloadVerifier verifier(expected);
    // The returned identity is compared as well, so a verifier that finishes without throwing is
    // not enough.
    return verifier.verify(directory, name) == expected;
  } catch (const std::exception&) {
    return false;
  }
}

bool VerifyOldInstallation(const platform::FileHandle& parent,
                           const transactions::WindowsTransactionJournalRecord& journal,
                           const PersistentTransactionRecord& record,
                           const trust::WindowsHelperPolicy& policy, int callerPidfd,
                           const platform::SystemRoots& roots) {
  try {
    // The program is looked for at the new payload's relative path, so an old installation that
    // keeps it elsewhere does not pass.
    const std::string executable = (std::filesystem::path(record.targetPathHint) /
                                    journal.expectedPayloadIdentity.executableRelativePath)
                                       .native();
    const trust::RetainedExecutableIdentity identity = trust::OpenFixedExecutable(executable);
    if (!RecoveryCallerSignerAllowed(identity, policy) ||
        !trust::ExecutableIdentityMatchesPath(executable, identity)) {
      return false;
    }
    // The marker is read only when the lookup returns false; an exception from the lookup ends the
    // whole check without trying the marker.
    return UninstallEntryNamesTarget(record, callerPidfd, roots) ||
           MarkerNamesPackage(parent, journal.targetName, record.packageId);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace hoistwarden::recovery
