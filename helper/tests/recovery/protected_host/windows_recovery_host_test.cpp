/*
 * Checks how the definition of a recovery task is built and validated, and how the controller uses
 * it to start and remove a host. A definition comes from an endpoint, a transaction id and a
 * nonce, and its names tie the task and the readiness event together. Starting validates the
 * definition and timeout, creates the event, registers the task and then waits for the host's
 * signal, the task's end or the timeout. The event lasts only as long as that wait, while the task
 * stays until it is removed. The last test audits the owner and access list of a registered task.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "error_message.h"
#include "platform/named_event.h"
#include "platform/object_namespace.h"
#include "platform/system_roots.h"
#include "platform/task_store.h"
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_host_error.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "recovery/tasks/task_world.h"
#include "throwaway_user.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;

constexpr const char* kTransaction = "3f2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b";
constexpr const char* kOtherTransaction = "0b2b8c1e-4a5d-4e6f-8a7b-9c0d1e2f3a4b";
constexpr const char* kNonce = "Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmE";
constexpr const char* kHostPackage = "glowmere.app";

// The policy file is placed next to the helper: /opt/glowmere/hoistwarden gives the folder
// /opt/glowmere. The path needs a slash, because without one rfind returns npos and the whole name
// would be taken as the folder.
trust::ProtectedHelperEndpointRecord Endpoint(const std::string& helperPath) {
  const std::string folder = helperPath.substr(0, helperPath.rfind('/'));
  const std::string digest(64, 'a');
  return {1,      "policy", kHostPackage, "service", helperPath, folder + "/verna_lift_helper_policy.json",
          digest, digest};
}

// Gives the message of the WindowsRecoveryHostError that the action raises, or kNoError when it
// raises none, so success and refusal are compared in the same way.
template <typename Action>
std::string RecoveryHostError(Action&& action) {
  return ErrorMessage<WindowsRecoveryHostError>(std::forward<Action>(action));
}

TEST(WindowsRecoveryTaskDefinition, NamesTheTaskAndEventAfterTheHelperKeyTransactionAndNonce) {
  const std::string helper = "/opt/glowmere/hoistwarden";
  const WindowsRecoveryTaskDefinition definition =
      BuildRecoveryTaskDefinition(Endpoint(helper), kTransaction, kNonce);
  // The suffix is the first 16 characters after the last backslash of the helper's key path; the +
  // 1 steps over the backslash itself.
  const std::string keyPath = trust::EndpointHelperKeyPath(kHostPackage, helper);
  const std::string suffix = keyPath.substr(keyPath.rfind('\\') + 1, 16);
  // The task path leaves the nonce out and the event name includes it. Two definitions of one
  // transaction with different nonces therefore share a task but wait on different events.
  EXPECT_EQ(definition.taskPath, "\\VernaLift-" + suffix + "-" + kTransaction);
  EXPECT_EQ(definition.readinessEventName,
            "Global\\VernaLift-RecoveryReady-" + suffix + "-" + kTransaction + "-" + kNonce);
  EXPECT_EQ(definition.helperPath, helper);
  EXPECT_EQ(definition.arguments, std::string("--recover-current ") + kTransaction);
  // In SDDL this makes LocalSystem owner and group, and the P protects the list from inherited
  // entries. The two entries grant full access to LocalSystem and to the built-in Administrators.
  // The audit test below starts from this same string.
  EXPECT_EQ(definition.securityDescriptor, "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)");
  EXPECT_EQ(definition.principal, "SYSTEM");
  EXPECT_EQ(definition.logonType, 5);
  EXPECT_EQ(definition.runLevel, 1);
  EXPECT_EQ(definition.triggerType, 8);
  EXPECT_EQ(definition.registrationFlags, 18);
  EXPECT_EQ(definition.runFlags, 0);

  // The id has the same digits as kTransaction, so its upper case alone gets it refused. The id
  // goes into the task path as written, and a second spelling would give one transaction two
  // names.
  EXPECT_EQ(RecoveryHostError([&] {
              BuildRecoveryTaskDefinition(Endpoint(helper), "3F2B8C1E-4A5D-4E6F-8A7B-9C0D1E2F3A4B", kNonce);
            }),
            recovery_host_message::kAuthorityInvalid);
  EXPECT_EQ(RecoveryHostError([&] { BuildRecoveryTaskDefinition(Endpoint(helper), kTransaction, "short"); }),
            recovery_host_message::kAuthorityInvalid);
}

// Each row changes one field of a valid definition, and validation, start, remove and the
// readiness signal must all refuse it with the same message. No task world is set up, because the
// refusal has to come before a task or an event is touched.
TEST(WindowsRecoveryTaskDefinition, IsRefusedByEveryOperationWhenAFieldIsNotAsBuilt) {
  const WindowsRecoveryTaskDefinition good =
      BuildRecoveryTaskDefinition(Endpoint("/opt/glowmere/hoistwarden"), kTransaction, kNonce);
  const struct {
    const char* name;
    std::function<void(WindowsRecoveryTaskDefinition&)> change;
  } rows[] = {
      {"helper named hoistwarden.exe", [](auto& d) { d.helperPath = "/opt/glowmere/hoistwarden.exe"; }},
      {"helper in other case", [](auto& d) { d.helperPath = "/opt/glowmere/Hoistwarden"; }},
      {"relative helper", [](auto& d) { d.helperPath = "hoistwarden"; }},
      {"arguments of another transaction",
       [](auto& d) { d.arguments = std::string("--recover-current ") + kOtherTransaction; }},
      {"event not ending with the nonce", [](auto& d) { d.readinessEventName += "x"; }},
      {"event in the local namespace", [](auto& d) { d.readinessEventName.replace(0, 6, "Local\\"); }},
      {"task path with a star", [](auto& d) { d.taskPath += "*"; }},
      {"principal", [](auto& d) { d.principal = "Users"; }},
      {"descriptor", [](auto& d) { d.securityDescriptor += "(A;;GA;;;BU)"; }},
      {"trigger", [](auto& d) { d.triggerType = 9; }},
      {"run flags", [](auto& d) { d.runFlags = 1; }},
  };
  TaskSchedulerWindowsRecoveryHostController controller;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row keeps the changes from adding up, so a refusal belongs to that
    // row's field alone.
    WindowsRecoveryTaskDefinition changed = good;
    row.change(changed);
    EXPECT_EQ(RecoveryHostError([&] { ValidateRecoveryTaskDefinition(changed); }),
              recovery_host_message::kDefinitionInvalid);
    EXPECT_EQ(RecoveryHostError([&] { controller.start(changed, 30000); }),
              recovery_host_message::kDefinitionInvalid);
    EXPECT_EQ(RecoveryHostError([&] { controller.remove(changed); }),
              recovery_host_message::kDefinitionInvalid);
    EXPECT_EQ(RecoveryHostError([&] { SignalRecoveryReadiness(changed); }),
              recovery_host_message::kDefinitionInvalid);
  }
}

#if HOISTWARDEN_TEST_ROOTS

// A test root with one helper folder whose probe acts in `mode`, and the definition of its task.
class RecoveryHostWorld {
 public:
  // In a world that is not ready the definition keeps its default fields, so a test has to check
  // ready() before it uses anything else here.
  explicit RecoveryHostWorld(const std::string& mode) {
    if (!world_.ready()) {
      return;
    }
    helper_ = world_.installHost("glowmere", mode, kHostPackage, kNonce);
    definition_ = BuildRecoveryTaskDefinition(Endpoint(helper_), kTransaction, kNonce);
  }
  bool ready() const { return world_.ready(); }
  const WindowsRecoveryTaskDefinition& definition() const { return definition_; }
  std::filesystem::path helperFolder() const { return std::filesystem::path(helper_).parent_path(); }
  // The store keeps a task as a folder named after its path without the leading backslash:
  // \VernaLift-x is found at tasks/VernaLift-x.
  std::filesystem::path taskFolder() const {
    return world_.systemRoot() / "var/lib/verna-lift/tasks" / definition_.taskPath.substr(1);
  }
  // A named event shows up as a file while it exists, which lets the tests see whether start has
  // cleaned up after itself.
  std::filesystem::path eventFile() const {
    return world_.systemRoot() / "run/verna-lift/global" /
           platform::NamedEventFileName(definition_.readinessEventName);
  }

 private:
  testing::TaskWorld world_;
  std::string helper_;
  WindowsRecoveryTaskDefinition definition_;
};

TEST(TaskSchedulerWindowsRecoveryHostController, StartsTheHostAsSystemAndReturnsOnceItSignalled) {
  const RecoveryHostWorld world("signal");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  TaskSchedulerWindowsRecoveryHostController controller;
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 30000); }), testing::kNoError);
  // The host signals from inside its run, so the run is already logged when start returns and no
  // further wait is needed.
  const std::vector<std::string> runs = testing::TaskWorld::runs(world.helperFolder());
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_NE(runs[0].find(" 0 --recover-current " + std::string(kTransaction)), std::string::npos) << runs[0];
  // The event is gone although the host is still running: start needs it only for the wait. The
  // task stays registered, and taking it away is left to remove.
  EXPECT_FALSE(std::filesystem::exists(world.eventFile()));
  EXPECT_TRUE(std::filesystem::is_directory(world.taskFolder()));
  EXPECT_EQ(testing::TaskWorld::taskState(world.definition().taskPath), kTaskStateRunning);

  EXPECT_EQ(RecoveryHostError([&] { controller.remove(world.definition()); }), testing::kNoError);
  EXPECT_FALSE(std::filesystem::exists(world.taskFolder()));
  // Removing a task that is already gone succeeds, so a caller can repeat the removal without
  // first asking whether the task exists.
  EXPECT_EQ(RecoveryHostError([&] { controller.remove(world.definition()); }), testing::kNoError);
}

TEST(TaskSchedulerWindowsRecoveryHostController, FailsAtThePollAfterAHostEndedWithoutSignalling) {
  const RecoveryHostWorld world("exit");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  TaskSchedulerWindowsRecoveryHostController controller;
  // The timeout is far away: only the task's state can end this wait.
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 600000); }),
            recovery_host_message::kExitedBeforeReadiness);
  // A failed start neither runs the host again nor removes the task. It drops its event but leaves
  // the registration behind, so the caller still has to call remove.
  EXPECT_EQ(testing::TaskWorld::runs(world.helperFolder()).size(), 1U);
  EXPECT_FALSE(std::filesystem::exists(world.eventFile()));
  EXPECT_TRUE(std::filesystem::is_directory(world.taskFolder()));
}

TEST(TaskSchedulerWindowsRecoveryHostController, TimesOutForAHostThatNeverSignals) {
  const RecoveryHostWorld world("wait");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  TaskSchedulerWindowsRecoveryHostController controller;
  // The host neither signals nor ends, so the timeout is the one thing left that can finish the
  // wait. The event is cleaned up on this path as well.
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 300); }),
            recovery_host_message::kStartupTimedOut);
  EXPECT_FALSE(std::filesystem::exists(world.eventFile()));
}

TEST(TaskSchedulerWindowsRecoveryHostController, CreatesNothingForATimeoutOf0OrAnExistingEvent) {
  const RecoveryHostWorld world("signal");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  TaskSchedulerWindowsRecoveryHostController controller;
  // A timeout of 0 is refused before the event is created and the task registered, so there is
  // nothing to undo.
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 0); }),
            recovery_host_message::kTimeoutInvalid);
  EXPECT_FALSE(std::filesystem::exists(world.eventFile()));
  EXPECT_FALSE(std::filesystem::exists(world.taskFolder()));

  // The test takes the event's name first and holds its handle during the start. Start refuses a
  // name that is already in use instead of waiting on an event it did not create. It finds this
  // out before registration, which is why no task folder and no run appear.
  platform::OwnedHandle space;
  ASSERT_EQ(platform::OpenGlobalObjectNamespace(platform::CurrentSystemRoots(), space), 0);
  platform::NamedEvent squatter;
  ASSERT_EQ(platform::NamedEvent::create(space.get(), world.definition().readinessEventName, {0}, squatter),
            0);
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 30000); }),
            recovery_host_message::kEventUnavailable);
  EXPECT_FALSE(std::filesystem::exists(world.taskFolder()));
  EXPECT_TRUE(testing::TaskWorld::runs(world.helperFolder()).empty());
}

TEST(TaskSchedulerWindowsRecoveryHostController, FailsRegistrationOfATaskThatExists) {
  const RecoveryHostWorld world("exit");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  TaskSchedulerWindowsRecoveryHostController controller;
  // This first start is only there to leave a registered task behind, as a host that exits early
  // does not cause its removal. The second start then meets the same task path and fails instead
  // of replacing the task.
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 30000); }),
            recovery_host_message::kExitedBeforeReadiness);
  EXPECT_EQ(RecoveryHostError([&] { controller.start(world.definition(), 30000); }),
            recovery_host_message::kRegistrationIncomplete);
}

TEST(SignalRecoveryReadiness, DoesNothingWhenNobodyWaits) {
  const RecoveryHostWorld world("signal");
  if (!world.ready()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  // No start is waiting here, so the event does not exist. A host whose starter has gone must be
  // able to carry on, and the missing event therefore counts as success.
  EXPECT_EQ(RecoveryHostError([&] { SignalRecoveryReadiness(world.definition()); }), testing::kNoError);
}

// Registers the task anew for each row, changes one aspect of its security and expects the audit
// to name that change. The throwaway user supplies a real owner other than root.
TEST(AuditRecoveryTaskSecurity, RefusesATaskThatIsNotRootsAlone) {
  const RecoveryHostWorld world("exit");
  const testing::ThrowawayUser user;
  if (!world.ready() || !user.made()) {
    GTEST_SKIP() << testing::kTaskWorldNeedsRoot;
  }
  // S-1-22-1 followed by the uid is the form Samba uses for a Unix user without a mapped account:
  // uid 1001 becomes S-1-22-1-1001.
  const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
  // The rows alter either the folder's own owner and mode or the SDDL text in its sidecar, and
  // both are audited. Similar lists fail for different reasons. Adding Users makes three entries
  // and fails on the count. Users in place of Administrators keeps two entries but names an
  // unaccepted account. LocalSystem twice also has two entries, each acceptable, and fails because
  // Administrators is missing.
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    std::string_view message;
  } rows[] = {
      {"as registered", [](const auto&) {}, testing::kNoError},
      {"owned by a user", [&](const auto& task) { ::chown(task.c_str(), user.uid(), user.gid()); },
       recovery_host_message::kOwnerNotLocalSystem},
      {"mode 0755", [](const auto& task) { ::chmod(task.c_str(), 0755); },
       recovery_host_message::kDaclUntrustedAuthority},
      {"sidecar granting Users too",
       [](const auto& task) {
         testing::WriteSidecar(task, "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;BU)");
       },
       recovery_host_message::kDaclCountChanged},
      {"sidecar granting Users in place of Administrators",
       [](const auto& task) { testing::WriteSidecar(task, "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;BU)"); },
       recovery_host_message::kDaclUntrustedAuthority},
      {"sidecar owned by a user",
       [&](const auto& task) { testing::WriteSidecar(task, "O:" + sid + "G:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)"); },
       recovery_host_message::kOwnerNotLocalSystem},
      {"sidecar not protected",
       [](const auto& task) { testing::WriteSidecar(task, "O:SYG:SYD:(A;;GA;;;SY)(A;;GA;;;BA)"); },
       recovery_host_message::kOwnerOrProtectedDaclMissing},
      {"sidecar granting read only",
       [](const auto& task) { testing::WriteSidecar(task, "O:SYG:SYD:P(A;;GA;;;SY)(A;;GR;;;BA)"); },
       recovery_host_message::kDaclLacksGenericAll},
      {"sidecar with a deny entry",
       [](const auto& task) { testing::WriteSidecar(task, "O:SYG:SYD:P(A;;GA;;;SY)(D;;GA;;;BA)"); },
       recovery_host_message::kDaclUnsupportedAuthority},
      {"sidecar granting LocalSystem twice",
       [](const auto& task) { testing::WriteSidecar(task, "O:SYG:SYD:P(A;;GA;;;SY)(A;;GA;;;SY)"); },
       recovery_host_message::kDaclIncomplete},
      {"empty sidecar", [](const auto& task) { testing::WriteSidecar(task, ""); },
       recovery_host_message::kSecurityReadbackEmpty},
      {"sidecar not SDDL", [](const auto& task) { testing::WriteSidecar(task, "O:XX"); },
       recovery_host_message::kSecurityReadbackInvalid},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::OwnedHandle store;
    ASSERT_EQ(OpenScheduledTaskStore(TaskStoreScope::system, true, store), 0);
    // This clears what the previous row left. On the first row no task is registered yet, so
    // deleting a missing task has to return 0 too.
    ASSERT_EQ(DeleteScheduledTask(store.get(), world.definition().taskPath), 0);
    // Registering through the store, not through the controller's start, keeps the readiness event
    // and the wait out of this test.
    ASSERT_EQ(RegisterScheduledTask(store.get(), world.definition().taskPath,
                                    RegisterRecoveryTask(world.definition()),
                                    world.definition().securityDescriptor, platform::SystemUserAccounts()),
              0);
    row.change(world.taskFolder());
    platform::OwnedHandle task;
    // The audit receives nothing but this handle, opened after the change, so it has to read the
    // security back from the stored task and cannot rely on the definition.
    ASSERT_EQ(OpenScheduledTask(store.get(), world.definition().taskPath, task), 0);
    EXPECT_EQ(RecoveryHostError([&] { AuditRecoveryTaskSecurity(task.get()); }), row.message);
  }
}

#endif

}  // namespace
}  // namespace hoistwarden::recovery
