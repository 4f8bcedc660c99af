/*
 * Decides whether the process that asks for recovery runs a program entitled to it. Both checks
 * get the image path from the caller's pidfd, take the measured identity for that path from the
 * context and compare the path with it again. The first then tests only the signer, while the
 * second ties the program to one transaction record, branching on the portable policy, then the
 * Inno kind, then the rest. Success is a plain return and refusal an exception.
 */
#include "recovery/checks/recovery_caller_identity.h"

#include <filesystem>
#include <optional>
#include <string>

#include "core/helper_locator_path.h"
#include "core/text_validators.h"
#include "recovery/checks/autonomous_recovery_authority.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/portable_record_acceptance.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/transaction_journal_record.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {

namespace {

// Whether the caller's program lies at `relativePath` below the record's target.
bool IsAtTargetPath(const trust::RetainedExecutableIdentity& identity,
                    const PersistentTransactionRecord& record, const std::string& relativePath) {
  // A target "/opt/app" with "bin/run" expects "/opt/app/bin/run". Both sides go through the same
  // normalization, so spellings that normalize alike count as one place.
  const std::string expected = (std::filesystem::path(record.targetPathHint) / relativePath).native();
  return core::NormalizeHelperLocatorPath(identity.path) == core::NormalizeHelperLocatorPath(expected);
}

// The refusal of VerifyRecoveryCallerGeneration for the record's kind of transaction.
[[noreturn]] void RefuseChangedRecoveryCaller(const trust::WindowsHelperPolicy& policy,
                                              const PersistentTransactionRecord& record) {
  // The policy is asked before the record's kind, in the order of the generation check, so a
  // portable refusal keeps its own message whatever kind the record states.
  if (policy.portable()) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kPortableCallerNotGeneration);
  }
  if (record.transactionKind == transaction_kind::kWindowsInno) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kInnoCallerNotGeneration);
  }
  throw WindowsPersistentRecoveryError(recovery_check_message::kCallerNotTransactionApplication);
}

}  // namespace

bool RecoveryCallerSignerAllowed(const trust::RetainedExecutableIdentity& identity,
                                 const trust::WindowsHelperPolicy& policy) {
  // Tested ahead of both branches, so a matching digest or signer name is not enough without a
  // trusted signature.
  if (!identity.authenticodeTrusted) {
    return false;
  }
  const trust::WindowsHelperPolicyTexts& fields = policy.texts();
  if (policy.portable()) {
    return fields.applicationSignerKind == "sha256" && identity.sha256 == fields.applicationSignerValue;
  }
  // Checked before the comparison, so a malformed policy value raises its own error and does not
  // look like an ordinary signer mismatch.
  if (!core::IsStrictUtf8(fields.applicationSignerValue)) {
    throw WindowsPersistentRecoveryError(persistent_message::kUtf8ValueInvalid);
  }
  return identity.signerName == fields.applicationSignerValue;
}

void VerifyRecoveryCallerIdentity(const PersistentRecoveryContext& context) {
  if (context.callerPidfd() < 0) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerProcessInvalid);
  }
  const std::string image = QueryRecoveryCallerImagePath(context.callerPidfd());
  const std::optional<trust::RetainedExecutableIdentity> identity = context.callerProgram().identityAt(image);
  // The empty optional must be ruled out first because the other two conditions dereference it.
  if (!identity || !RecoveryCallerSignerAllowed(*identity, context.policy()) ||
      !trust::ExecutableIdentityMatchesPath(image, *identity)) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerIdentityRejected);
  }
}

void VerifyRecoveryCallerGeneration(const PersistentRecoveryContext& context,
                                    const PersistentTransactionRecord& record) {
  const std::string image = QueryRecoveryCallerImagePath(context.callerPidfd());
  const std::optional<trust::RetainedExecutableIdentity> measured = context.callerProgram().identityAt(image);
  const trust::WindowsHelperPolicy& policy = context.policy();
  if (!measured) {
    // Changed since an earlier check of this session measured it: no generation the record names.
    RefuseChangedRecoveryCaller(policy, record);
  }
  const trust::RetainedExecutableIdentity& identity = *measured;
  const bool stillAtPath = trust::ExecutableIdentityMatchesPath(image, identity);
  if (policy.portable()) {
    // Each class other than notTransactionGeneration is accepted. The classifier receives the
    // record in encoded form and the path check as a flag.
    if (ClassifyPortableRecoveryCaller(
            policy, record.transactionId, EncodePersistentTransactionRecord(record), identity, image,
            stillAtPath) == PortableRecoveryCallerClass::notTransactionGeneration) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kPortableCallerNotGeneration);
    }
    return;
  }
  if (record.transactionKind == transaction_kind::kWindowsInno) {
    const trust::WindowsInnoTransactionJournal journal =
        trust::ParseInnoTransactionJournal(record.journalCanonical);
    // Recovery can meet the target before or after the installer replaced the program, so either
    // digest passes. With current digest A and installed digest B, a caller with A or B goes on to
    // the other conditions and one with C is refused.
    const bool generation = identity.sha256 == journal.currentExecutableSha256 ||
                            identity.sha256 == journal.expectation.installedExecutableSha256;
    if (!generation || !RecoveryCallerSignerAllowed(identity, policy) ||
        !IsAtTargetPath(identity, record, journal.expectation.installedExecutableRelativePath) ||
        !stillAtPath) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kInnoCallerNotGeneration);
    }
    return;
  }
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(record.journalCanonical);
  // No digest is compared for this kind: the signer, the payload's place in the target and the
  // unchanged path decide together.
  if (!RecoveryCallerSignerAllowed(identity, policy) ||
      !IsAtTargetPath(identity, record, journal.expectedPayloadIdentity.executableRelativePath) ||
      !stillAtPath) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerNotTransactionApplication);
  }
}

}  // namespace hoistwarden::recovery
