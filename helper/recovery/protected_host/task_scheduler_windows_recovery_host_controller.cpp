/*
 * Runs the protected recovery host as a system task and waits until it reports ready. start() and
 * SignalRecoveryReadiness() are the two ends of one named event: the first creates and polls it,
 * the second sets it from the host's side. In between, the registered task is read back, compared
 * and audited before it is run. No state is kept between calls, so remove() and the signalling
 * side find the task and the event by the names in the definition, which must match those given to
 * start().
 */
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/named_event.h"
#include "platform/object_namespace.h"
#include "platform/sddl.h"
#include "platform/sid.h"
#include "platform/system_roots.h"
#include "platform/task_store.h"
#include "platform/test_build_hooks.h"
#include "recovery/protected_host/windows_recovery_host_error.h"
#include "recovery/tasks/recovery_task_settings.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::string_view kEventSddl = "D:P(A;;GA;;;SY)(A;;GR;;;BA)";
constexpr std::string_view kHostTaskAuthor = "VernaLift protected recovery host";
constexpr int kHostPollMilliseconds = 25;
// Any group or other permission bit: a mode of 0750 leaves 050 under this mask and is refused,
// 0700 leaves 0 and passes.
constexpr unsigned kHostPrivateBits = 077;

// The caller passes the message because the side that creates the event and the side that sets it
// report the same failure differently.
platform::OwnedHandle OpenGlobalNamespace(std::string_view failure) {
  platform::OwnedHandle directory;
  int error = 0;
  try {
    error = platform::OpenGlobalObjectNamespace(platform::CurrentSystemRoots(), directory);
  } catch (const std::runtime_error&) {
    // A test root that is refused names no namespace either.
    error = EINVAL;
  }
  if (error != 0) {
    ThrowRecoveryHostError(failure);
  }
  return directory;
}

// Without create, a store that does not exist comes back as an invalid handle instead of an error,
// which remove() reads as nothing to delete. With create, ENOENT is a failure like the others.
platform::OwnedHandle OpenHostTaskRootFolder(bool create) {
  platform::OwnedHandle store;
  const int error = platform::OpenSystemTaskStore(create, store);
  if (error != 0 && !(error == ENOENT && !create)) {
    ThrowRecoveryHostError(recovery_host_message::kRootFolderUnavailable);
  }
  return store;
}

// Whether the event is set now, without waiting.
bool IsHostEventSetNow(platform::NamedEvent& event) {
  bool set = false;
  return event.wait(0, set) == 0 && set;
}

// Needs a run to have been requested already: ready is the state of a task with no instance queued
// or running, so a task not yet started would look like a host that has ended.
void AwaitReadiness(platform::NamedEvent& event, int task, std::uint32_t timeoutMilliseconds) {
  const platform::Clock& clock = platform::SystemClock();
  const auto started = clock.now();
  for (;;) {
    bool set = false;
    // A wait that fails is reported like a host that ended, since readiness can no longer be
    // learned from the event.
    if (event.wait(kHostPollMilliseconds, set) != 0) {
      ThrowRecoveryHostError(recovery_host_message::kExitedBeforeReadiness);
    }
    if (set && !platform::StopsAtTestPoint(platform::TestStopPoint::recoveryHostReadiness)) {
      return;
    }
    int state = 0;
    // A host that set the event and ended between the wait and the state read was ready.
    if (QueryScheduledTaskState(task, state) != 0 || state == kTaskStateReady) {
      if (IsHostEventSetNow(event)) {
        return;
      }
      ThrowRecoveryHostError(recovery_host_message::kExitedBeforeReadiness);
    }
    // Checked after the wait and the state read, so at least one wait takes place and the limit
    // can be overrun by a poll: with a timeout of 90 ms, waits ending near 25, 50 and 75 go on and
    // the one near 100 gives up.
    if (clock.now() - started >= std::chrono::milliseconds(timeoutMilliseconds)) {
      ThrowRecoveryHostError(recovery_host_message::kStartupTimedOut);
    }
  }
}

// The audit's verdict on the descriptor the task keeps.
void AuditStoredDescriptor(const platform::SecurityDescriptor& stored) {
  // Presence is settled first because the checks below dereference these fields. A missing DACL
  // must not pass as an empty one: in Windows it means access for everyone.
  if (!stored.owner || !stored.group || !stored.dacl || !stored.daclProtected) {
    ThrowRecoveryHostError(recovery_host_message::kOwnerOrProtectedDaclMissing);
  }
  if (*stored.owner != platform::LocalSystemSid() || *stored.group != platform::LocalSystemSid()) {
    ThrowRecoveryHostError(recovery_host_message::kOwnerNotLocalSystem);
  }
  if (stored.dacl->size() != 2) {
    ThrowRecoveryHostError(recovery_host_message::kDaclCountChanged);
  }
  bool system = false;
  bool administrators = false;
  for (const platform::Ace& ace : *stored.dacl) {
    if (ace.type != platform::AceType::accessAllowed) {
      ThrowRecoveryHostError(recovery_host_message::kDaclUnsupportedAuthority);
    }
    if ((ace.mask & platform::kGenericAll) == 0) {
      ThrowRecoveryHostError(recovery_host_message::kDaclLacksGenericAll);
    }
    if (ace.sid == platform::LocalSystemSid()) {
      system = true;
    } else if (ace.sid == platform::AdministratorsSid()) {
      administrators = true;
    } else {
      ThrowRecoveryHostError(recovery_host_message::kDaclUntrustedAuthority);
    }
  }
  // The count of two does not prove that both authorities are there: two entries for LocalSystem
  // pass the loop but leave administrators false and fail here.
  if (!system || !administrators) {
    ThrowRecoveryHostError(recovery_host_message::kDaclIncomplete);
  }
}

}  // namespace

// Only builds the value; start() does the registering. start() also compares the task it reads
// back with this value, so a field set here has to survive being stored and read unchanged.
ScheduledTaskDefinition RegisterRecoveryTask(const WindowsRecoveryTaskDefinition& definition) {
  return {
      .author = std::string(kHostTaskAuthor),
      .principalUserId = definition.principal,
      .logonType = definition.logonType,
      .runLevel = definition.runLevel,
      .settings = RecoveryTaskSettings(),
      .triggers = {{definition.triggerType, true, "", "", "", ""}},
      .actions = {{kTaskActionExec, definition.helperPath, definition.arguments, ""}},
  };
}

void AuditRecoveryTaskSecurity(int task) {
  platform::TaskSecurity security;
  const int read = platform::ReadTaskSecurity(task, security);
  if (read == ENODATA) {
    ThrowRecoveryHostError(recovery_host_message::kSecurityReadbackEmpty);
  }
  if (read == EINVAL) {
    ThrowRecoveryHostError(recovery_host_message::kSecurityReadbackInvalid);
  }
  if (read != 0) {
    ThrowRecoveryHostError(recovery_host_message::kSecurityReadbackFailed);
  }
  AuditStoredDescriptor(security.stored);
  // The directory's real owner and mode must be what the kept descriptor says: nobody but root.
  if (security.real.uid != 0 || security.real.gid != 0) {
    ThrowRecoveryHostError(recovery_host_message::kOwnerNotLocalSystem);
  }
  // An access ACL is refused whatever the mode bits say.
  if ((security.real.mode & kHostPrivateBits) != 0 || security.real.accessAcl) {
    ThrowRecoveryHostError(recovery_host_message::kDaclUntrustedAuthority);
  }
}

void TaskSchedulerWindowsRecoveryHostController::start(const WindowsRecoveryTaskDefinition& definition,
                                                       std::uint32_t timeoutMilliseconds) {
  ValidateRecoveryTaskDefinition(definition);
  if (timeoutMilliseconds == 0) {
    ThrowRecoveryHostError(recovery_host_message::kTimeoutInvalid);
  }
  const std::optional<platform::SecurityDescriptor> eventDescriptor = platform::ParseSddl(kEventSddl);
  if (!eventDescriptor) {
    ThrowRecoveryHostError(recovery_host_message::kDaclConstructionFailed);
  }
  const platform::OwnedHandle namespaceDirectory =
      OpenGlobalNamespace(recovery_host_message::kEventUnavailable);
  platform::NamedEvent event;
  // The event has to exist before the task runs. A host that signals earlier finds no event,
  // SignalRecoveryReadiness() takes that as nobody waiting, and the readiness would be lost.
  if (platform::NamedEvent::create(namespaceDirectory.get(), definition.readinessEventName,
                                   platform::EventSetterUids(*eventDescriptor), event) != 0) {
    ThrowRecoveryHostError(recovery_host_message::kEventUnavailable);
  }
  const platform::OwnedHandle store = OpenHostTaskRootFolder(true);
  const ScheduledTaskDefinition task = RegisterRecoveryTask(definition);
  platform::OwnedHandle registered;
  ScheduledTaskDefinition readBack;
  // The chain stops at the first step that fails. Once the registration has succeeded, a later
  // failure in this method leaves the task in the store, and taking it out is left to remove().
  if (RegisterScheduledTask(store.get(), definition.taskPath, task, definition.securityDescriptor,
                            platform::SystemUserAccounts()) != 0 ||
      OpenScheduledTask(store.get(), definition.taskPath, registered) != 0 ||
      ReadScheduledTask(registered.get(), readBack) != 0 || readBack != task) {
    ThrowRecoveryHostError(recovery_host_message::kRegistrationIncomplete);
  }
  // Audited before the run request, so a task whose stored or real security is wrong is not
  // started from here.
  AuditRecoveryTaskSecurity(registered.get());
  if (RequestScheduledTaskRun(TaskStoreScope::system, store.get(), definition.taskPath) != 0) {
    ThrowRecoveryHostError(recovery_host_message::kStartFailed);
  }
  AwaitReadiness(event, registered.get(), timeoutMilliseconds);
}

void TaskSchedulerWindowsRecoveryHostController::remove(const WindowsRecoveryTaskDefinition& definition) {
  ValidateRecoveryTaskDefinition(definition);
  const platform::OwnedHandle store = OpenHostTaskRootFolder(false);
  if (store.valid() && DeleteScheduledTask(store.get(), definition.taskPath) != 0) {
    ThrowRecoveryHostError(recovery_host_message::kRemovalFailed);
  }
}

void SignalRecoveryReadiness(const WindowsRecoveryTaskDefinition& definition) {
  ValidateRecoveryTaskDefinition(definition);
  const platform::OwnedHandle namespaceDirectory =
      OpenGlobalNamespace(recovery_host_message::kEventCannotBeOpened);
  const int error = platform::SetNamedEvent(namespaceDirectory.get(), definition.readinessEventName);
  // ECONNREFUSED is treated like a missing event: the host carries on without an error.
  if (error == 0 || error == ENOENT || error == ECONNREFUSED) {
    return;
  }
  // EAGAIN alone means the event was reached but could not be set; other errors count as a failure
  // to open it.
  ThrowRecoveryHostError(error == EAGAIN ? recovery_host_message::kEventCannotBeSignalled
                                         : recovery_host_message::kEventCannotBeOpened);
}

}  // namespace hoistwarden::recovery
