#pragma once

#include "recovery/persistent_transaction_index.h"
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
// raises "recovery caller process is invalid", a program of another signer or one replaced at its path
// "recovery caller Authenticode identity is rejected"; errors of reading the program pass.
void VerifyRecoveryCallerIdentity(const PersistentRecoveryContext& context);

}  // namespace hoistwarden::recovery
