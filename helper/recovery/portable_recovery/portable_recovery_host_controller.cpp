/*
 * Registers, verifies and removes the per-user logon task of a portable recovery, and starts the
 * recovery host directly as a child process. On the starting side the readiness event comes first,
 * then the task is found or registered, verified, and the host launched and polled through its
 * event and pidfd. The host side signals from its own process, so the two meet through the event
 * name in the definition and the user's local object namespace. Removal passes the same
 * verification as starting before it deletes anything. The controller keeps no state between
 * calls.
 */
#include "recovery/portable_recovery/portable_recovery_host_controller.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "platform/child_process_handle.h"
#include "platform/clock.h"
#include "platform/detached_program_start.h"
#include "platform/executable_file_calls.h"
#include "platform/named_event.h"
#include "platform/object_namespace.h"
#include "platform/process_credentials.h"
#include "platform/process_record.h"
#include "platform/sddl.h"
#include "platform/security_descriptor.h"
#include "platform/sid.h"
#include "platform/task_store.h"
#include "platform/test_build_hooks.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/portable_recovery_process.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "recovery/tasks/recovery_task_settings.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "transactions/exact_user_security.h"

// POSIX leaves the declaration of environ to the program; HostEnvironment reads it.
extern char** environ;

namespace hoistwarden::recovery {
namespace {

using Scope = core::PortableRecoveryFailureScope;

constexpr std::string_view kAuthor = "VernaLift portable recovery host";
// Longest single wait for the event, and so roughly how late an ended child or an expired timeout
// is noticed.
constexpr int kPollMilliseconds = 25;
// Group and other permission bits, in octal: mode 0700 leaves 0 under this mask and passes the
// audit, 0750 leaves 050 and fails it.
constexpr unsigned kPrivateBits = 077;
// The full access that generic all maps to for a task.
constexpr std::uint32_t kTaskAllAccess = 0x1F01FF;

// Progress marks of the start (event id minus 1000); nothing has failed when they are reported.
constexpr std::size_t kHostStarting = 24;
constexpr std::size_t kHostStarted = 28;
constexpr std::size_t kHostExitedEarly = 30;
constexpr std::size_t kHostTimedOut = 31;

// Compares the SID of the running process with the one in the definition. start and remove both
// call it after validating the definition and before they open the task store.
void RequireTheUser(const PortableRecoveryTaskDefinition& definition) {
  const PortableProcessIdentity self = QueryCurrentProcessIdentity();
  // An effective capability does what root does: a process holding one counts as elevated.
  RequireExactNonElevatedUser(definition.userSid, self.userSidText,
                              self.elevated || platform::HoldsEffectiveCapabilities(), self.localSystem);
}

// The caller supplies the failure text, because the waiting side and the signalling side report
// the same failed open under different messages.
platform::OwnedHandle OpenLocalNamespace(std::string_view failure) {
  platform::OwnedHandle directory;
  if (platform::OpenOwnLocalObjectNamespace(directory) != 0) {
    ThrowPortableRecoveryHostError(failure);
  }
  return directory;
}

// The user's task store; empty when it does not exist and `create` is false.
platform::OwnedHandle OpenTaskRootFolder(bool create) {
  platform::OwnedHandle store;
  const int error = OpenScheduledTaskStore(TaskStoreScope::user, create, store);
  // ENOENT is tolerated just for a caller that did not ask for creation; the handle then stays
  // invalid, which remove reads as nothing to delete.
  if (error != 0 && !(error == ENOENT && !create)) {
    ThrowPortableRecoveryHostError(portable_run_message::kRootFolderUnavailable);
  }
  return store;
}

// Whether the host's readiness came within `milliseconds`; a test build stopped at the readiness point
// never sees it, and only waits.
bool AwaitSetFor(platform::NamedEvent& event, int milliseconds) {
  if (platform::StopsAtTestPoint(platform::TestStopPoint::recoveryHostReadiness)) {
    platform::SystemClock().sleepFor(std::chrono::milliseconds(milliseconds));
    return false;
  }
  bool set = false;
  // A wait that fails counts like one that runs out, so AwaitReadiness goes on to test the child
  // and the clock.
  return event.wait(milliseconds, set) == 0 && set;
}

// The event is tested first in each round, so readiness wins over an exit or a timeout seen in the
// same round. The clock is read after the wait, so the limit is rounded up to a poll: with a
// timeout of 60 ms the tests fall at about 25, 50 and 75 ms, and the throw comes at the third.
void AwaitReadiness(platform::NamedEvent& event, PortableRecoveryHostProcess& host,
                    std::uint32_t timeoutMilliseconds) {
  const platform::Clock& clock = platform::SystemClock();
  const auto started = clock.now();
  for (;;) {
    if (AwaitSetFor(event, kPollMilliseconds)) {
      return;
    }
    // A pidfd keeps naming the same process even if its number is reused. 0 means still running
    // and ESRCH ended; with another error the state is unknown, and waiting on would prove
    // nothing.
    const int running = platform::RequirePidfdRunning(host.pidfd.get());
    if (running != 0 && running != ESRCH) {
      ThrowPortableRecoveryHostError(portable_run_message::kHostStateReadFailed);
    }
    if (running == ESRCH) {
      // A host that set the event and ended between the wait and the test was ready.
      if (AwaitSetFor(event, 0)) {
        return;
      }
      // Collects the ended child so that it does not stay a zombie. Neither its exit status nor
      // the result of the wait changes the outcome: ending before readiness is a failure even with
      // status 0.
      int status = 0;
      [[maybe_unused]] const int reaped = platform::WaitForChildProgram(host.processId, status);
      core::ReportHelperProgress(kHostExitedEarly);
      ThrowPortableRecoveryHostError(portable_run_message::kHostExitedBeforeReadiness);
    }
    if (clock.now() - started >= std::chrono::milliseconds(timeoutMilliseconds)) {
      core::ReportHelperProgress(kHostTimedOut);
      ThrowPortableRecoveryHostError(portable_run_message::kHostStartupTimedOut);
    }
  }
}

// Used right after a registration, so here even ENOENT is an error, unlike in the first lookup of
// start.
platform::OwnedHandle OpenRegisteredTask(int store, const PortableRecoveryTaskDefinition& definition) {
  platform::OwnedHandle task;
  if (OpenScheduledTask(store, definition.taskPath, task) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kRegistrationIncomplete);
  }
  return task;
}

// Copies the entries into strings the vector owns. The array ends with a null pointer, and environ
// itself can be null, for example after clearenv; the result is then empty.
std::vector<std::string> HostEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace

// One account name, looked up from the SID, serves both the principal and the trigger. The
// verification compares against RecoveryTaskSettings() too, so a change of those settings makes
// tasks registered earlier fail it.
ScheduledTaskDefinition ConfigurePortableRecoveryTask(const PortableRecoveryTaskDefinition& definition) {
  const std::string account = LookupAccountNameOfSid(definition.userSid);
  return {
      .author = std::string(kAuthor),
      .principalUserId = account,
      .logonType = definition.logonType,
      .runLevel = definition.runLevel,
      .settings = RecoveryTaskSettings(),
      .triggers = {{definition.triggerType, true, account, definition.logonDelay, "", ""}},
      .actions = {{kTaskActionExec, definition.helperPath, definition.arguments, ""}},
  };
}

void AuditPortableRecoveryTaskSecurity(int task, std::string_view userSid) {
  platform::TaskSecurity security;
  const int read = platform::ReadTaskSecurity(task, security);
  // These two codes mean an invalid readback; the general test below would report them as a failed
  // read, so it has to come second.
  if (read == ENODATA || read == EINVAL) {
    ThrowPortableRecoveryHostError(portable_run_message::kDaclReadbackInvalid);
  }
  if (read != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kDaclReadbackFailed);
  }
  const platform::SecurityDescriptor& stored = security.stored;
  // The three optional parts are dereferenced below, so their presence must be settled first.
  if (!stored.owner || !stored.group || !stored.dacl) {
    ThrowPortableRecoveryHostError(portable_run_message::kExactUserDaclChanged);
  }
  // Turns a SID that has no text form into an error, so no entry with an empty name reaches the
  // comparison.
  const auto textOf = [](const platform::Sid& sid) {
    std::optional<std::string> text = platform::SidToText(sid);
    if (!text) {
      ThrowPortableRecoveryHostError(portable_host_message::kSidConversionFailed);
    }
    return std::move(*text);
  };
  std::vector<transactions::AceEntry> entries;
  for (const platform::Ace& ace : *stored.dacl) {
    // Read back as the service reads it: generic all as the task's full access.
    const std::uint32_t mask = ace.mask == platform::kGenericAll ? kTaskAllAccess : ace.mask;
    entries.push_back({textOf(ace.sid), mask, ace.flags, ace.type == platform::AceType::accessAllowed});
  }
  // textOf can throw while the arguments are built; the first handler passes such host errors on
  // unchanged. The second turns other standard exceptions into a host error with the same text, so
  // callers meet one error type.
  try {
    transactions::VerifyExactUserAces(userSid, textOf(*stored.owner), textOf(*stored.group),
                                      stored.daclProtected, kTaskAllAccess, 0, entries);
  } catch (const WindowsPortableRecoveryHostError&) {
    throw;
  } catch (const std::exception& error) {
    ThrowPortableRecoveryHostError(error.what());
  }
  // The directory's real owner and mode must be what the kept descriptor says: the user's alone.
  const platform::Principal user = platform::PrincipalOfSid(SidFromStringChecked(userSid));
  // The SID must stand for a user before the numbers are compared: a group with id 1000 would
  // otherwise match a directory owned by uid 1000.
  if (user.kind != platform::PrincipalKind::user || security.real.uid != user.id ||
      (security.real.mode & kPrivateBits) != 0 || security.real.accessAcl) {
    ThrowPortableRecoveryHostError(portable_run_message::kExactUserDaclChanged);
  }
}

// Stops at the first difference. Security is audited before the definition is read, so the content
// is judged after its storage has proved to be the user's.
void VerifyRegisteredPortableRecoveryTask(int task, const PortableRecoveryTaskDefinition& definition) {
  AuditPortableRecoveryTaskSecurity(task, definition.userSid);
  ScheduledTaskDefinition found;
  if (ReadScheduledTask(task, found) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kDefinitionReadbackFailed);
  }
  if (!TaskUserMatchesSid(found.principalUserId, definition.userSid) ||
      found.logonType != definition.logonType || found.runLevel != definition.runLevel) {
    ThrowPortableRecoveryHostError(portable_run_message::kPrincipalAuthorityChanged);
  }
  // Exactly one trigger is allowed: an extra one could start the task at another time, and front()
  // below needs at least one.
  if (found.triggers.size() != 1) {
    ThrowPortableRecoveryHostError(portable_run_message::kTriggerCountChanged);
  }
  const ScheduledTaskTrigger& trigger = found.triggers.front();
  if (trigger.type != definition.triggerType || !TaskUserMatchesSid(trigger.userId, definition.userSid)) {
    ThrowPortableRecoveryHostError(portable_run_message::kLogonTriggerAuthorityChanged);
  }
  // The delay may be absent or equal to the constant. Both boundaries must be empty, as
  // ConfigurePortableRecoveryTask writes them, since a boundary would limit when the trigger
  // applies.
  const bool semantics = found.settings == RecoveryTaskSettings() && trigger.enabled &&
                         (trigger.delay.empty() || trigger.delay == kPortableTaskLogonDelay) &&
                         trigger.startBoundary.empty() && trigger.endBoundary.empty();
  if (!semantics) {
    ThrowPortableRecoveryHostError(portable_run_message::kRecoverySemanticsChanged);
  }
  if (found.actions.size() != 1) {
    ThrowPortableRecoveryHostError(portable_run_message::kActionCountChanged);
  }
  const ScheduledTaskAction& action = found.actions.front();
  // Paths are compared by SameComparablePath, but the arguments must match exactly.
  if (action.type != kTaskActionExec || !SameComparablePath(action.path, definition.helperPath) ||
      action.arguments != definition.arguments || !action.workingDirectory.empty()) {
    ThrowPortableRecoveryHostError(portable_run_message::kFixedActionChanged);
  }
}

PortableRecoveryHostProcess LaunchPortableRecoveryHost(const PortableRecoveryTaskDefinition& definition) {
  platform::OwnedHandle executable;
  if (platform::OpenRegularFileNoFollow(definition.helperPath, executable) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kHostLaunchFailed);
  }
  // Holds the raw descriptor, not ownership, so `executable` has to stay open until
  // StartChildProgram has returned.
  const platform::DetachedProgram program{
      .executable = executable.get(),
      .path = definition.helperPath,
      .environment = HostEnvironment(),
      .credentials = std::nullopt,
      .arguments = {std::string(kPortableRecoverCurrentSwitch), definition.transactionId},
  };
  PortableRecoveryHostProcess host;
  if (platform::StartChildProgram(program, host.processId) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kHostLaunchFailed);
  }
  core::ReportHelperProgress(kHostStarted);
  // An ended child keeps its process number until it is reaped, so opening by number after the
  // start still reaches this child, even if it has already exited.
  if (platform::OpenUnreapedChild(host.processId, host.pidfd) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kHostStateReadFailed);
  }
  return host;
}

// The event has to exist before the host runs: the signalling side accepts a missing event as
// success, so a host started earlier could signal nobody and this call would time out. The checks
// of definition, timeout and user come before anything is created.
void TaskSchedulerPortableWindowsRecoveryHostController::start(
    const PortableRecoveryTaskDefinition& definition, std::uint32_t timeoutMilliseconds) {
  // Declared ahead of the first check that can throw; each later assignment moves the phase that a
  // failure from there on is reported under.
  Scope scope;
  ValidatePortableRecoveryTaskDefinition(definition);
  // Zero would expire after the first poll, so it is refused up front.
  if (timeoutMilliseconds == 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kStartupTimeoutInvalid);
  }
  RequireTheUser(definition);
  scope.phase = Scope::kSourcePhase;

  // The same SDDL text decides who may set the event and, further down, which descriptor the
  // registered task gets.
  const std::optional<platform::SecurityDescriptor> eventDescriptor =
      platform::ParseSddl(definition.securityDescriptor);
  if (!eventDescriptor) {
    ThrowPortableRecoveryHostError(portable_run_message::kReadinessDaclFailed);
  }
  const platform::OwnedHandle namespaceDirectory =
      OpenLocalNamespace(portable_run_message::kReadinessEventUnavailable);
  platform::NamedEvent event;
  if (platform::NamedEvent::create(namespaceDirectory.get(), definition.readinessEventName,
                                   platform::EventSetterUids(*eventDescriptor), event) != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kReadinessEventUnavailable);
  }
  const platform::OwnedHandle store = OpenTaskRootFolder(true);
  // Built before the lookup, so a failing account lookup still counts to the source phase, even
  // when the task turns out to be registered already.
  const ScheduledTaskDefinition task = ConfigurePortableRecoveryTask(definition);
  scope.phase = Scope::kArtifactPhase;

  platform::OwnedHandle registered;
  const int lookup = OpenScheduledTask(store.get(), definition.taskPath, registered);
  // Only a task that is surely absent is registered; another lookup error ends the start. The
  // phase returns to the artifact one afterwards, so reopening the new task is not reported as a
  // storage failure.
  if (lookup == ENOENT) {
    scope.phase = Scope::kStoragePhase;
    if (RegisterScheduledTask(store.get(), definition.taskPath, task, definition.securityDescriptor,
                              platform::SystemUserAccounts()) != 0) {
      ThrowPortableRecoveryHostError(portable_run_message::kRegistrationIncomplete);
    }
    scope.phase = Scope::kArtifactPhase;
    registered = OpenRegisteredTask(store.get(), definition);
  } else if (lookup != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kLookupFailed);
  }
  // Runs for a found task and for a new one alike, so an existing task is reused only if it
  // matches the definition.
  VerifyRegisteredPortableRecoveryTask(registered.get(), definition);

  core::ReportHelperProgress(kHostStarting);
  PortableRecoveryHostProcess host = LaunchPortableRecoveryHost(definition);
  AwaitReadiness(event, host, timeoutMilliseconds);
}

// Can be repeated: a missing store, a missing task and a task that vanishes before the deletion
// all end as success. Verification comes before the deletion, so a different task under the same
// path raises an error and stays in place.
void TaskSchedulerPortableWindowsRecoveryHostController::remove(
    const PortableRecoveryTaskDefinition& definition) {
  ValidatePortableRecoveryTaskDefinition(definition);
  RequireTheUser(definition);
  const platform::OwnedHandle store = OpenTaskRootFolder(false);
  if (!store.valid()) {
    return;
  }
  platform::OwnedHandle task;
  const int lookup = OpenScheduledTask(store.get(), definition.taskPath, task);
  if (lookup == ENOENT) {
    return;
  }
  if (lookup != 0) {
    ThrowPortableRecoveryHostError(portable_run_message::kLookupFailed);
  }
  VerifyRegisteredPortableRecoveryTask(task.get(), definition);
  const int deleted = DeleteScheduledTask(store.get(), definition.taskPath);
  // ENOENT here means the task went away after the lookup, which is the result wanted.
  if (deleted != 0 && deleted != ENOENT) {
    ThrowPortableRecoveryHostError(portable_run_message::kRemovalFailed);
  }
}

void SignalPortableRecoveryReadiness(const PortableRecoveryTaskDefinition& definition) {
  ValidatePortableRecoveryTaskDefinition(definition);
  const platform::OwnedHandle namespaceDirectory =
      OpenLocalNamespace(portable_run_message::kReadinessEventCannotOpen);
  // ENOENT and ECONNREFUSED both end quietly, so recovery goes on when no starter is waiting.
  // EAGAIN is reported as a failure to signal, and the remaining errors as a failure to open.
  const int error = platform::SetNamedEvent(namespaceDirectory.get(), definition.readinessEventName);
  if (error == 0 || error == ENOENT || error == ECONNREFUSED) {
    return;
  }
  ThrowPortableRecoveryHostError(error == EAGAIN ? portable_run_message::kReadinessEventCannotSignal
                                                 : portable_run_message::kReadinessEventCannotOpen);
}

}  // namespace hoistwarden::recovery
