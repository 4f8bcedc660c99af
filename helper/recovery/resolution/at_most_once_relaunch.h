#pragma once

#include <functional>

#include "core/native_install_wire_records.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "trust/protected_inno_expectation.h"
#include "trust/windows_helper_policy.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// What one relaunch attempt came to.
enum class RelaunchAttempt : int {
  notAttempted = 0,
  launched = 1,
  launchFailed = 2,
};

// Starts the application at most once per transaction. The callbacks, consumed by the call:
// `mayRelaunch` says whether this process may relaunch now (as a rule: it consumed the resolver claim),
// `beginAttempt` records durably that the attempt begins, `launch` starts the application (raising on
// failure), `recordOutcome` records whether it started. The attempt is recorded before anything is
// launched, so a resolver that dies during the launch leaves "launchAttempting" behind, which every
// later resolver takes as a failed relaunch. Nothing runs when a step is missing ("at-most-once
// relaunch dependency is unavailable") or `mayRelaunch` declines (notAttempted). A launch that raises
// a standard exception is recorded as failed (launchFailed); failures of the other steps propagate.
RelaunchAttempt RunAtMostOnceRelaunch(std::function<bool()> mayRelaunch, std::function<void()> beginAttempt,
                                      std::function<void()> launch,
                                      std::function<void(bool launched)> recordOutcome);

// Starts the application that the recovery `result` left in the record's target, after proving it
// belongs to that outcome. Directory replacement: the new payload, completed with "newTarget", goes
// through the verified relaunch plan; the old installation, rolled back with "oldTarget", must have
// settled as rolled back (else "recovered application topology is not relaunchable") and its program
// at the payload's executable path must be signed as the policy names the application signer, at that
// final path, unchanged ("rolled-back application relaunch identity changed"). Installer: the journal
// must ask for a relaunch ("protected Inno transaction did not request relaunch"), the pair must be
// one of those two ("protected Inno recovered outcome is not relaunchable") and the installed identity
// of that generation verified. Every program starts from the descriptor that was checked; nothing
// starts when a check fails.
void RelaunchResolvedApplication(const PersistentTransactionRecord& record,
                                 const core::NativeInstallRecoveryResultV1& result,
                                 const trust::WindowsHelperPolicy& policy,
                                 trust::WindowsProcessLauncher& launcher, const platform::SystemRoots& roots);

// Starts the program the installer run `request` installed, from a descriptor that holds the expected
// trusted build. False, starting nothing, when that program cannot be opened or is another build; errors
// of the launch itself propagate.
bool LaunchVerifiedInnoProgram(const trust::ProtectedInnoRunRequest& request,
                               trust::WindowsProcessLauncher& launcher);

}  // namespace hoistwarden::recovery
