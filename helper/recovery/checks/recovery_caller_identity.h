#pragma once

#include "recovery/persistent_records/persistent_transaction_index.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// Whether the executable is signed the way the policy names the application's signer: a trusted
// signature always; portable, the file's digest equal to the "sha256" signer value; protected, the
// signer name equal to the signer value byte for byte (a value that is no strict UTF-8 raises
// "persistent UTF-8 value is invalid").
bool RecoveryCallerSignerAllowed(const trust::RetainedExecutableIdentity& identity,
                                 const trust::WindowsHelperPolicy& policy);

// The pipe caller of the context runs the application's signed program, still at its path. No caller
// raises "recovery caller process is invalid", a program of another signer, one replaced at its path or
// one changed since the context measured it "recovery caller Authenticode identity is rejected"; errors
// of reading the program pass. The program is measured once per context (callerProgram).
void VerifyRecoveryCallerIdentity(const PersistentRecoveryContext& context);

// The pipe caller runs a program of the record's transaction: portable, a generation the record
// freezes ("portable recovery caller is not a frozen transaction generation"); protected installer, the
// installed program of the version before or after, signed by the application signer, at its place in
// the target ("protected Inno recovery caller is not a frozen application generation"); protected
// directory, the signed program at the payload's executable path in the target ("recovery caller is not
// the transaction application"); a program changed since the context measured it is refused the same
// way. No caller raises "recovery caller process is unavailable"; errors of reading the program and the
// journal pass.
void VerifyRecoveryCallerGeneration(const PersistentRecoveryContext& context,
                                    const PersistentTransactionRecord& record);

}  // namespace hoistwarden::recovery
