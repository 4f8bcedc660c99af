#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/owned_handle.h"
#include "recovery/portable_endpoint/portable_recovery_task_definition.h"
#include "recovery/tasks/scheduled_task.h"

namespace hoistwarden::recovery {

// Starts and removes the per-user recovery host of a portable transaction.
class PortableWindowsRecoveryHostController {
 public:
  virtual ~PortableWindowsRecoveryHostController() = default;
  // Returns once the started host set the readiness event; the task stays registered.
  virtual void start(const PortableRecoveryTaskDefinition& definition, std::uint32_t timeoutMilliseconds) = 0;
  // Deletes the task after proving it is the defined one; a task that does not exist counts as removed.
  virtual void remove(const PortableRecoveryTaskDefinition& definition) = 0;
};

// The host as a task of the user's own task store, with a logon trigger. No state. Every failure raises
// WindowsPortableRecoveryHostError.
//
// start: only the definition's user, neither elevated nor holding an effective capability, may call it.
// Creates the readiness event in the user's local namespace (failing if it exists), registers the task or
// finds it, verifies it field by field (a task that differs is neither replaced nor changed), then starts the
// stable copy as its own child (the task itself is not run) and waits 25 ms at a time for the event, testing
// the child between waits. A failure reports the phase reached: 1020 until the user is proven, 1021
// around the event and the store, 1022 while registering, 1023 while verifying and starting the host;
// progress is marked with 1024 (host about to start), 1028 (started), 1030 (ended before readiness) and 1031
// (timed out).
class TaskSchedulerPortableWindowsRecoveryHostController final
    : public PortableWindowsRecoveryHostController {
 public:
  void start(const PortableRecoveryTaskDefinition& definition, std::uint32_t timeoutMilliseconds) override;
  void remove(const PortableRecoveryTaskDefinition& definition) override;
};

// The task the definition registers: author "VernaLift portable recovery host", the user's account as
// principal with interactive logon and least privilege, enabled, demand start and start when available,
// no battery rules, new instances ignored, no time limit ("PT0S"), one enabled logon trigger of the user
// with the definition's delay and one exec action of the stable copy with its arguments. Nothing else.
ScheduledTaskDefinition ConfigurePortableRecoveryTask(const PortableRecoveryTaskDefinition& definition);

// Proves that the registered task `task` is the defined one: security, principal, trigger, semantics and
// action, each with its own message.
void VerifyRegisteredPortableRecoveryTask(int task, const PortableRecoveryTaskDefinition& definition);

// The descriptor the task keeps must be the exact-user one (owner and group the user, a protected DACL of
// full access for the user and LocalSystem alone), and its directory must really be the user's without
// group or other access or an ACL.
void AuditPortableRecoveryTaskSecurity(int task, std::string_view userSid);

// A started host: the stable copy running as a child of this process.
struct PortableRecoveryHostProcess {
  pid_t processId = 0;
  platform::OwnedHandle pidfd;
};

// Starts the stable copy from a descriptor opened without following a link, with argv {helper,
// "--portable-recover-current", txid}, this process's environment and the host directory as working
// folder, in a session of its own; reports event 1028 once it runs.
PortableRecoveryHostProcess LaunchPortableRecoveryHost(const PortableRecoveryTaskDefinition& definition);

// The host side: sets the definition's readiness event when somebody created it; an event that does not
// exist (nobody waits, as at logon) is no error.
void SignalPortableRecoveryReadiness(const PortableRecoveryTaskDefinition& definition);

}  // namespace hoistwarden::recovery
