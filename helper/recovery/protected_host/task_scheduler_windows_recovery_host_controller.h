#pragma once

#include <cstdint>

#include "platform/owned_handle.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "recovery/tasks/scheduled_task.h"

namespace hoistwarden::recovery {

// Starts and removes the protected recovery host of a transaction.
class WindowsRecoveryHostController {
 public:
  virtual ~WindowsRecoveryHostController() = default;
  // Returns once the started host set the readiness event; the task stays registered.
  virtual void start(const WindowsRecoveryTaskDefinition& definition, std::uint32_t timeoutMilliseconds) = 0;
  // Deletes the task; a task that does not exist counts as removed.
  virtual void remove(const WindowsRecoveryTaskDefinition& definition) = 0;
};

// The host as a SYSTEM task of the task store, run as verna-lift-tasks runs one: a detached supervisor
// started from this process. No state. Every failure raises WindowsRecoveryHostError.
//
// start: validates the definition; refuses a timeout of 0; creates the readiness event in the global
// namespace, which only root may set ("D:P(A;;GA;;;SY)(A;;GR;;;BA)"), failing if it exists; registers the
// task (create-only), reads it back and audits it; starts one instance; then waits 25 ms at a time for the
// event, reading the task's state between waits: a host that has ended (state ready) or whose state cannot be
// read has exited before readiness, and the wait ends with the timeout, measured on the monotonic clock.
// The event closes and its file goes on every way out.
class TaskSchedulerWindowsRecoveryHostController final : public WindowsRecoveryHostController {
 public:
  void start(const WindowsRecoveryTaskDefinition& definition, std::uint32_t timeoutMilliseconds) override;
  void remove(const WindowsRecoveryTaskDefinition& definition) override;
};

// The task the definition registers: author "VernaLift protected recovery host", the SYSTEM principal
// with its logon type and run level, enabled, demand start and start when available, no battery rules,
// new instances ignored, no time limit ("PT0S"), one enabled boot trigger and one exec action of the
// helper with its arguments. Nothing else.
ScheduledTaskDefinition RegisterRecoveryTask(const WindowsRecoveryTaskDefinition& definition);

// Audits a registered task's security: the descriptor it keeps must have owner and group LocalSystem
// and a protected DACL of exactly two allowing entries with generic all, LocalSystem and
// Administrators; its directory must really be root:root without group or other access or an ACL.
void AuditRecoveryTaskSecurity(int task);

// The host side: sets the definition's readiness event when somebody created it; an event that does not
// exist (nobody waits, as at boot) is no error.
void SignalRecoveryReadiness(const WindowsRecoveryTaskDefinition& definition);

}  // namespace hoistwarden::recovery
