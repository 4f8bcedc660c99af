/*
 * Checks the scheduled task that restarts a portable recovery, from its definition up to a real
 * run. The first tests work on definitions alone: how names derive from endpoint and transaction,
 * and that every operation refuses an altered definition. With test roots enabled, a fixture
 * prepares a stable helper copy for a throwaway user, and the tests start, alter, run and remove
 * the task in child processes of that user. Outcomes come back as one text of message and event
 * ids, while the registered files are read directly from the user's home.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "error_message.h"
#include "platform/named_event.h"
#include "platform/object_namespace.h"
#include "platform/sid.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/portable_recovery_task_definition.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "recovery/portable_recovery/portable_recovery_host_controller.h"
#include "recovery/tasks/scheduled_task_runner.h"
#include "recovery/tasks/scheduled_task_store.h"
#include "transactions/journal_record_samples.h"

#if HOISTWARDEN_TEST_ROOTS
#include "portable_helper_world.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "trust/helper_policy_services.h"
#endif

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using Events = std::vector<std::uint32_t>;

constexpr std::string_view kUserSid = "S-1-22-1-4242";

PortableRecoveryEndpoint SampleEndpoint() {
  return BuildPortableRecoveryEndpoint("/home/someone/.local/share", testing::PortablePolicy(),
                                       testing::kPortableHelperDigest, std::string(64, 'c'), kUserSid);
}

TEST(PortableRecoveryTaskDefinition, NamesTheTaskAndEventAfterTheEndpointAndTransaction) {
  const PortableRecoveryEndpoint endpoint = SampleEndpoint();
  const PortableRecoveryTaskDefinition definition =
      BuildPortableRecoveryTaskDefinition(endpoint, testing::kTransactionId, testing::kReadyNonce);
  // Names carry just the first 16 of the digest's 64 hex digits, so the transaction id is needed
  // to tell the tasks of one endpoint apart.
  const std::string s = endpoint.endpointSha256.substr(0, 16);
  const std::string id(testing::kTransactionId);
  EXPECT_EQ(definition.taskPath, "\\VernaLift-Portable-" + s + "-" + id);
  // The nonce appears in the event name but not in the task path. The task therefore stays the
  // same for a transaction while the event is tied to one nonce.
  EXPECT_EQ(definition.readinessEventName, "Local\\VernaLift-PortableRecoveryReady-" + s + "-" + id + "-" +
                                               std::string(testing::kReadyNonce));
  EXPECT_EQ(definition.helperPath, endpoint.helperPath);
  EXPECT_EQ(definition.arguments, "--portable-recover-current " + id);
  // Owner and group are the user, and the protected access list grants full access to that user
  // and to SYSTEM without inheriting further entries.
  EXPECT_EQ(definition.securityDescriptor,
            "O:S-1-22-1-4242G:S-1-22-1-4242D:P(A;;GA;;;S-1-22-1-4242)(A;;GA;;;SY)");
  EXPECT_EQ(definition.logonDelay, "PT0M");
  EXPECT_EQ(definition.registrationFlags, 18);
  EXPECT_EQ(definition.runFlags, 1);
  // The id is refused for its upper-case letters. Because it goes into the names verbatim, two
  // spellings of one id would otherwise name two tasks.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] {
              BuildPortableRecoveryTaskDefinition(endpoint, "0F1E2D3C-4B5A-4978-8A1B-0C2D3E4F5A6B",
                                                  testing::kReadyNonce);
            }),
            portable_run_message::kTaskAuthorityInvalid);
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { BuildPortableRecoveryTaskDefinition(endpoint, testing::kTransactionId, "short"); }),
            portable_run_message::kTaskAuthorityInvalid);
}

TEST(PortableRecoveryTaskDefinition, EveryOperationRefusesAChangedDefinition) {
  const PortableRecoveryTaskDefinition built =
      BuildPortableRecoveryTaskDefinition(SampleEndpoint(), testing::kTransactionId, testing::kReadyNonce);
  struct Row {
    const char* name;
    void (*change)(PortableRecoveryTaskDefinition&);
  };
  // Each row changes one field of a valid definition. "hoistwarden" has 11 letters, so size() - 11
  // is the position of its "h". The last digit of the arguments becomes 'b', or 'c' if it already
  // was 'b', so the id really changes and is still made of hex digits.
  const std::vector<Row> rows = {
      {"helper name in other letter case",
       [](PortableRecoveryTaskDefinition& d) { d.helperPath.replace(d.helperPath.size() - 11, 1, "H"); }},
      {"helper with an extension", [](PortableRecoveryTaskDefinition& d) { d.helperPath += ".exe"; }},
      {"arguments of another transaction",
       [](PortableRecoveryTaskDefinition& d) { d.arguments.back() = d.arguments.back() == 'b' ? 'c' : 'b'; }},
      {"event name not ending with the nonce",
       [](PortableRecoveryTaskDefinition& d) { d.readinessEventName += "x"; }},
      {"task path with a wildcard", [](PortableRecoveryTaskDefinition& d) { d.taskPath += "*"; }},
      {"another descriptor",
       [](PortableRecoveryTaskDefinition& d) { d.securityDescriptor = "O:SYG:SYD:P(A;;GA;;;SY)"; }},
      {"a delay of one minute", [](PortableRecoveryTaskDefinition& d) { d.logonDelay = "PT1M"; }},
      {"an elevated run level", [](PortableRecoveryTaskDefinition& d) { d.runLevel = 1; }},
      {"a reserved text", [](PortableRecoveryTaskDefinition& d) { d.reservedSecond = "x"; }},
  };
  TaskSchedulerPortableWindowsRecoveryHostController controller;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PortableRecoveryTaskDefinition changed = built;
    row.change(changed);
    // All four entry points must give the same refusal. The process running the test need not be
    // the user named in the definition, so the definition has to be judged before the caller's
    // identity.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { ValidatePortableRecoveryTaskDefinition(changed); },
             [&] { controller.start(changed, 1000); },
             [&] { controller.remove(changed); },
             [&] { SignalPortableRecoveryReadiness(changed); },
         }) {
      EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(operation),
                portable_run_message::kTaskDefinitionInvalid);
    }
  }
}

TEST(PortableRecoveryTaskDefinition, TaskUserNamesTheUserExactly) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root's account entry";
  }
  // A task may name its user by SID or by account name, here root for S-1-5-18. Both are compared
  // with exact letter case, so "ROOT" and a lower-case "s-" do not match.
  EXPECT_TRUE(TaskUserMatchesSid("S-1-5-18", "S-1-5-18"));
  EXPECT_TRUE(TaskUserMatchesSid("root", "S-1-5-18"));
  EXPECT_FALSE(TaskUserMatchesSid("ROOT", "S-1-5-18"));
  EXPECT_FALSE(TaskUserMatchesSid("s-1-5-18", "S-1-5-18"));
  EXPECT_EQ(LookupAccountNameOfSid("S-1-5-18"), "root");
  // Two failures are kept apart: a well-formed SID without an account name, and a text that is no
  // SID at all.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([] { LookupAccountNameOfSid("S-1-22-2-0"); }),
            portable_run_message::kAccountNameUnavailable);
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([] { LookupAccountNameOfSid("nobody"); }),
            portable_host_message::kSidInvalid);
}

#if HOISTWARDEN_TEST_ROOTS

using testing::PortableHelperWorld;

// A user with the stable copy of the probe made, who starts and removes the task of one transaction.
class PortableRecoveryTask : public ::testing::Test {
 protected:
  // Leaves a prepared stable copy, its endpoint and a definition, but no registered task. Each
  // test registers its own.
  void SetUp() override {
    if (!world_.ready()) {
      GTEST_SKIP() << PortableHelperWorld::kSkipMessage;
    }
    // The command goes through popen's shell, which replaces "$$" with its own process id before
    // the probe sees it.
    const std::string prepared = world_.runAsUser(world_.helper(), {"prepare", "$$"});
    ASSERT_TRUE(prepared.starts_with("endpoint ")) << prepared;
    const std::string sid = *platform::SidToText(platform::SidOfUser(world_.user().uid()));
    // The endpoint is computed a second time, in the test process. The policy digest is taken over
    // the text without the newline that ends the policy file; including it would give another host
    // directory.
    endpoint_ = BuildPortableRecoveryEndpoint(
        world_.localAppData().string(), LoadStableRecoveryPolicy(world_.policyText(), world_.helperDigest()),
        world_.helperDigest(), trust::Sha256Hex(world_.policyText()), sid);
    // The user's process and the test must agree on the directory. If they differed, the tests
    // would look for the task and the helper in the wrong place.
    ASSERT_EQ("endpoint " + endpoint_.hostDirectory, prepared);
    definition_ =
        BuildPortableRecoveryTaskDefinition(endpoint_, testing::kTransactionId, testing::kReadyNonce);
  }

  std::filesystem::path taskFolder() const {
    // substr(1) drops the leading backslash of the task path, which would otherwise become part of
    // the folder name. The store lies below the home folder because the session unsets
    // XDG_STATE_HOME.
    return world_.user().home() / ".local/state/verna-lift/tasks" / definition_.taskPath.substr(1);
  }

  // Runs `action` as the user in a session with the host behaving as `host`; reports its outcome ("ok" or
  // the message) and the events of this process.
  template <typename Action>
  std::string asUser(const char* host, Action&& action) const {
    // The action runs in a child process, so only the returned text reaches the test. The
    // environment set inside ends with that child and does not leak into later calls.
    return world_.runInSession([&] {
      testing::SetProbeHost(host);
      ::setenv("PORTABLE_PROBE_NONCE", definition_.readinessNonce.c_str(), 1);
      // Created in the child, so it sees the events raised there, not those of the host that the
      // child starts.
      testing::RecordingEventSink sink;
      std::string outcome = "ok";
      try {
        action();
      } catch (const std::exception& error) {
        outcome = error.what();
      }
      // The ids follow the message in the order raised, as in "ok 1024 1028". Comparing the whole
      // text therefore also rules out additional events.
      for (const testing::RecordedEvent& event : sink.events) {
        outcome += " " + std::to_string(event.id);
      }
      return outcome;
    });
  }
  std::string start(const char* host, std::uint32_t timeout = 90000) const {
    return asUser(host,
                  [&] { TaskSchedulerPortableWindowsRecoveryHostController().start(definition_, timeout); });
  }
  std::string remove() const {
    return asUser("signal",
                  [&] { TaskSchedulerPortableWindowsRecoveryHostController().remove(definition_); });
  }
  // Registers the task as the user would with `change` applied to what start registers.
  template <typename Change>
  void registerChanged(Change&& change) const {
    ASSERT_EQ(asUser("signal",
                     [&] {
                       // Starts from the task that a normal start would register, so that a row
                       // differs from it in the changed property alone.
                       ScheduledTaskDefinition task = ConfigurePortableRecoveryTask(definition_);
                       change(task);
                       platform::OwnedHandle store;
                       // The steps are chained so that registration is tried only with an opened
                       // store. The throw turns a failure into the outcome text, which then
                       // differs from "ok".
                       if (OpenScheduledTaskStore(TaskStoreScope::user, true, store) != 0 ||
                           RegisterScheduledTask(store.get(), definition_.taskPath, task,
                                                 definition_.securityDescriptor,
                                                 platform::SystemUserAccounts()) != 0) {
                         throw std::runtime_error("registration failed");
                       }
                     }),
              "ok");
  }

  PortableHelperWorld world_;
  PortableRecoveryEndpoint endpoint_;
  PortableRecoveryTaskDefinition definition_;
};

TEST_F(PortableRecoveryTask, StartsTheHostRegistersTheTaskAndRemovesItTwice) {
  EXPECT_EQ(start("signal"), "ok 1024 1028");
  // The stored file is parsed, not just checked for existence, because the logon runner works from
  // what was registered.
  const std::optional<ScheduledTaskDefinition> stored =
      ParseScheduledTask(testing::ReadText(taskFolder() / "definition.json"));
  ASSERT_TRUE(stored.has_value());
  // Principal and trigger hold the account name, although the definition was built from the SID.
  EXPECT_EQ(stored->principalUserId, world_.user().name());
  ASSERT_EQ(stored->triggers.size(), 1U);
  EXPECT_EQ(stored->triggers.front().userId, world_.user().name());
  EXPECT_EQ(stored->triggers.front().type, 9);
  ASSERT_EQ(stored->actions.size(), 1U);
  EXPECT_EQ(stored->actions.front().path, endpoint_.helperPath);

  SCOPED_TRACE("a second start finds the same task and verifies it");
  // The readiness event has the same name as in the first start. It must be gone by now, since an
  // existing event would end the start with 1021.
  EXPECT_EQ(start("signal"), "ok 1024 1028");

  SCOPED_TRACE("removal");
  EXPECT_EQ(remove(), "ok");
  EXPECT_FALSE(std::filesystem::exists(taskFolder()));
  // Removing a task that is already gone is a success, so a removal can be repeated after an
  // interruption.
  EXPECT_EQ(remove(), "ok");
}

TEST_F(PortableRecoveryTask, ReportsAHostThatNeverBecomesReady) {
  // 1024 and 1028 come as in a successful start, so the failure lies after the registration. 1030
  // then marks the early exit and 1031, below, the timeout; 1023 closes both.
  EXPECT_EQ(start("exit"),
            std::string(portable_run_message::kHostExitedBeforeReadiness) + " 1024 1028 1030 1023");
  EXPECT_TRUE(std::filesystem::exists(taskFolder())) << "the task stays for the next logon";
  // A timeout shorter than the host's own start: the start gives up before the host looks for its starter.
  EXPECT_EQ(start("hang", 1),
            std::string(portable_run_message::kHostStartupTimedOut) + " 1024 1028 1031 1023");
}

TEST_F(PortableRecoveryTask, RefusesBeforeCreatingAnything) {
  // This has to come first in the test: a start that gets as far as the task store would create
  // the state folder, and its absence could no longer be checked.
  EXPECT_EQ(start("signal", 0), std::string(portable_run_message::kStartupTimeoutInvalid) + " 1020");
  EXPECT_FALSE(std::filesystem::exists(world_.user().home() / ".local/state"));
  SCOPED_TRACE("an event of the same name exists");
  // The event is made in the same child and the same local namespace as the start, and stays open
  // while the start runs. From elsewhere it might not collide.
  const std::string outcome = asUser("signal", [&] {
    platform::OwnedHandle local;
    platform::NamedEvent squatter;
    if (platform::OpenOwnLocalObjectNamespace(local) != 0 ||
        platform::NamedEvent::create(local.get(), definition_.readinessEventName, {}, squatter) != 0) {
      throw std::runtime_error("the squatting event cannot be made");
    }
    TaskSchedulerPortableWindowsRecoveryHostController().start(definition_, 1000);
  });
  EXPECT_EQ(outcome, std::string(portable_run_message::kReadinessEventUnavailable) + " 1021");
  // The event is claimed before the task is registered, so a name conflict leaves no task behind.
  EXPECT_FALSE(std::filesystem::exists(taskFolder()));
  SCOPED_TRACE("root may neither start nor remove the user's task");
  testing::RecordingEventSink sink;
  // Called directly in the test process, which is root, instead of through the user's session.
  TaskSchedulerPortableWindowsRecoveryHostController controller;
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] { controller.start(definition_, 1000); }),
            portable_host_message::kNotExactNonElevatedUser);
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] { controller.remove(definition_); }),
            portable_host_message::kNotExactNonElevatedUser);
  // Two refusals but one event: the start reports its failure as 1020, the removal only throws.
  ASSERT_EQ(sink.events.size(), 1U);
  EXPECT_EQ(sink.events.front().id, 1020U);
}

TEST_F(PortableRecoveryTask, LeavesATaskThatDiffersInPlace) {
  struct Row {
    const char* name;
    void (*change)(ScheduledTaskDefinition&);
    std::string_view expected;  // empty: accepted
  };
  // Every difference but the last must be refused with the message for the part it touches. An
  // empty delay is accepted because it means the same as the zero delay "PT0M" of the definition.
  const std::vector<Row> rows = {
      {"other arguments", [](ScheduledTaskDefinition& t) { t.actions.front().arguments += " --more"; },
       portable_run_message::kFixedActionChanged},
      {"a working folder", [](ScheduledTaskDefinition& t) { t.actions.front().workingDirectory = "/tmp"; },
       portable_run_message::kFixedActionChanged},
      {"a delay of one minute", [](ScheduledTaskDefinition& t) { t.triggers.front().delay = "PT1M"; },
       portable_run_message::kRecoverySemanticsChanged},
      {"a time limit", [](ScheduledTaskDefinition& t) { t.settings.executionTimeLimit = "PT1H"; },
       portable_run_message::kRecoverySemanticsChanged},
      {"a second trigger", [](ScheduledTaskDefinition& t) { t.triggers.push_back(t.triggers.front()); },
       portable_run_message::kTriggerCountChanged},
      {"a boot trigger", [](ScheduledTaskDefinition& t) { t.triggers.front().type = kTaskTriggerBoot; },
       portable_run_message::kLogonTriggerAuthorityChanged},
      {"another principal", [](ScheduledTaskDefinition& t) { t.principalUserId = "root"; },
       portable_run_message::kPrincipalAuthorityChanged},
      {"the principal in other letter case",
       [](ScheduledTaskDefinition& t) {
         t.principalUserId[0] = static_cast<char>(std::toupper(t.principalUserId[0]));
       },
       portable_run_message::kPrincipalAuthorityChanged},
      {"an empty delay", [](ScheduledTaskDefinition& t) { t.triggers.front().delay.clear(); }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    registerChanged(row.change);
    // Kept as text, so that the later comparison notices any rewrite, even one with equal meaning.
    const std::string registered = testing::ReadText(taskFolder() / "definition.json");
    if (row.expected.empty()) {
      EXPECT_EQ(start("signal"), "ok 1024 1028");
      EXPECT_EQ(remove(), "ok");
      continue;
    }
    // Only 1023 is raised. 1024 and 1028 are missing, so the start stops at the differing task
    // before it reaches the host.
    EXPECT_EQ(start("signal"), std::string(row.expected) + " 1023");
    EXPECT_EQ(remove(), row.expected);
    EXPECT_EQ(testing::ReadText(taskFolder() / "definition.json"), registered)
        << "neither replaced nor changed";
    // Cleared by hand because the removal has just refused this task. Left in place, it would be
    // in the way of the next row's registration.
    std::filesystem::remove_all(taskFolder());
  }
}

TEST_F(PortableRecoveryTask, RunsTheStableCopyAtTheUsersLogon) {
  ASSERT_EQ(start("signal"), "ok 1024 1028");
  // The logon is played by the tasks program, run as the user from a copy that the user can reach.
  world_.runAsUser(world_.user().reachableCopy(VERNA_LIFT_TASKS_PROGRAM), {"logon"});
  // The supervisor runs detached: its end is awaited on the state it records, for at most a minute.
  std::optional<TaskRunState> state;
  // A steady clock keeps the limit unaffected by changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    state = ParseTaskRunState(testing::ReadText(taskFolder() / "state.json"));
    // The process id is awaited too, because it is compared with the host's log below. An empty
    // parse result simply leads to another round, and at the deadline the assertion after the loop
    // reports the failure.
    if ((state && state->status == TaskRunStatus::ended && state->processId != 0) ||
        std::chrono::steady_clock::now() > deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(state && state->status == TaskRunStatus::ended);
  EXPECT_EQ(state->failure, "") << "the runner accepted the task and started its program";
  EXPECT_EQ(state->exitStatus, 0) << "the stable copy proved itself in the test root the runner passed on";
  // The host started by `start`, then the one the task run started, both as the user for the transaction.
  const std::string run = std::to_string(world_.user().uid()) + " " + std::string(testing::kTransactionId);
  // The second line must carry the process id recorded by the runner, which shows that the task's
  // own program acted as the host, not some other process.
  const std::vector<std::string> runs = world_.hostRuns();
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_TRUE(runs[0].starts_with(run + " ")) << runs[0];
  EXPECT_EQ(runs[1], run + " " + std::to_string(state->processId));
}

TEST_F(PortableRecoveryTask, RunsRecoveryFromTheStableCopyAndKeepsTheTaskWithoutAnOutcome) {
  ASSERT_EQ(start("signal"), "ok 1024 1028");
  // Empties the log, so that what is read later comes from the recovery run and not from the
  // start.
  world_.takeEvents();
  const std::string outcome = world_.runInSession([&] {
    ::setenv("PORTABLE_PROBE_HOST", "recover", 1);
    // Runs the stable copy with the same arguments that the task's action holds, but without going
    // through the task runner.
    FILE* output = ::popen(
        (endpoint_.helperPath + " --portable-recover-current " + definition_.transactionId).c_str(), "r");
    // One line is read and its newline kept, which is why the expected text below ends in "\n".
    char line[256] = {};
    const bool read = output != nullptr && std::fgets(line, sizeof line, output) != nullptr;
    if (output != nullptr) {
      ::pclose(output);
    }
    return read ? std::string(line) : std::string("no output");
  });
  EXPECT_EQ(outcome, "endpoint helperUnavailable\n") << "no record of the transaction";
  const std::vector<std::uint32_t> proof = {1032, 1033, 1034, 1035, 1036, 1037, 1038,
                                            1039, 1040, 1042, 1043, 1044, 1045};
  std::vector<std::uint32_t> expected = proof;
  expected.push_back(1000);
  const std::vector<std::uint32_t> events = world_.takeEvents();
  // Asserted first because the range below would otherwise run past the end of a shorter list.
  ASSERT_GE(events.size(), expected.size());
  // Only the beginning is compared: the whole sequence must come first and in order, with 1000
  // directly after it, while further events may follow.
  EXPECT_EQ(std::vector<std::uint32_t>(events.begin(), events.begin() + static_cast<long>(expected.size())),
            expected);
  // The outcome helperUnavailable settles nothing, so the task must survive the run.
  EXPECT_TRUE(std::filesystem::exists(taskFolder())) << "the next logon runs it again";
}

TEST_F(PortableRecoveryTask, SignalsNobodyQuietly) {
  // No start is waiting here, so the readiness event does not exist. Signalling then neither
  // throws nor raises an event, which lets a host run from a logon without a starter.
  EXPECT_EQ(asUser("signal", [&] { SignalPortableRecoveryReadiness(definition_); }), "ok");
}

#endif

}  // namespace
}  // namespace hoistwarden::recovery
