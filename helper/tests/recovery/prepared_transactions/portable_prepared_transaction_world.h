#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/sha256_hasher.h"
#include "platform/owned_handle.h"
#include "platform/process_credentials.h"
#include "platform/sid.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "recovery/portable_recovery/portable_helper_world.h"
#include "recovery/prepared_transactions/windows_portable_directory_prepared_transaction.h"
#include "recovery/tasks/task_world.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/zip_fixture.h"
#include "trust/helper_policy_services.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::testing {

// A same-user directory replacement as the portable helper runs it, all as the throwaway user of a
// portable helper world: the stable copy made by the signed probe, the installed application
// "<home>/apps/Glowmere" (a signed "glowmere", which is sleep, and its identity marker) running as the
// user as the caller, and a stage "<home>/stages/verna_lift_stage_x" holding a ZIP whose
// "glowmere" is the signed relaunch counter (each start appends "launched" to "<home>/relaunch.count").
// The executor runs in a child of the user; the recovery host its prepare starts is the stable copy in
// the mode PORTABLE_PROBE_HOST names ("recover" unless a test says otherwise).
class PortablePreparedTransactionWorld {
 public:
  static constexpr std::uint32_t kReadyHostTimeoutMilliseconds = 120000;

  PortablePreparedTransactionWorld() {
    if (!helper_.ready()) {
      return;
    }
    const std::string prepared = helper_.runAsUser(helper_.helper(), {"prepare", "$$"});
    if (!prepared.starts_with("endpoint ")) {
      ADD_FAILURE() << "the stable copy was not made: " << prepared;
      return;
    }
    policy_.emplace(recovery::LoadStableRecoveryPolicy(helper_.policyText(), helper_.helperDigest()));
    endpoint_ = endpointIn(helper_.localAppData());

    std::filesystem::create_directories(target());
    signInto(target() / "glowmere", "/bin/sleep");
    WriteText(target() / ".verna_lift_install_identity.json",
              R"({"packageId":")" + policy_->texts().applicationPackageId + R"(","schemaVersion":1})");
    const std::filesystem::path build = helper_.user().home() / "new-build";
    signInto(build, RELAUNCH_COUNTER_PROBE_PROGRAM);
    newProgram_ = ReadText(build);
    std::filesystem::remove(build);
    artifact_ = BuildZipFixture(
        {{"glowmere", newProgram_, 0, 0100755U << 16}, {"data.txt", "payload data\n", 0, kUnixRegularFile}});
    std::filesystem::create_directories(stage());
    std::ofstream(stage() / ".verna_lift_artifact.zip", std::ios::binary) << artifact_;
    helper_.handToUser();
    ready_ = startCaller();
  }

  PortablePreparedTransactionWorld(const PortablePreparedTransactionWorld&) = delete;
  PortablePreparedTransactionWorld& operator=(const PortablePreparedTransactionWorld&) = delete;
  // The user's processes end before the user goes.
  ~PortablePreparedTransactionWorld() { endCallerAndAwaitHosts(); }

  bool ready() const { return ready_; }
  const PortableHelperWorld& helper() const { return helper_; }
  const std::string& transactionId() const { return transactionId_; }
  const recovery::PortableRecoveryEndpoint& endpoint() const { return endpoint_; }
  // The stable endpoint the user would have with `localAppData` as its local application-data folder.
  recovery::PortableRecoveryEndpoint endpointIn(const std::filesystem::path& localAppData) const {
    return recovery::BuildPortableRecoveryEndpoint(
        localAppData.string(), *policy_, helper_.helperDigest(), trust::Sha256Hex(helper_.policyText()),
        *platform::SidToText(platform::SidOfUser(helper_.user().uid())));
  }
  std::filesystem::path target() const { return helper_.user().home() / "apps" / "Glowmere"; }
  std::filesystem::path stage() const { return helper_.user().home() / "stages" / "verna_lift_stage_x"; }
  std::filesystem::path relaunchCount() const { return helper_.user().home() / "relaunch.count"; }
  const std::string& newProgram() const { return newProgram_; }
  std::filesystem::path taskFolder() const {
    return helper_.user().home() / ".local/state/verna-lift/tasks" / taskPath().substr(1);
  }
  std::string taskPath() const {
    return recovery::BuildPortableRecoveryTaskDefinition(endpoint_, transactionId_, std::string(43, 'A'))
        .taskPath;
  }

  // Runs `steps` on a transaction made as the portable authorizer makes it, in a child of the user whose
  // recovery host acts as `host`; returns "ok" or the message raised, then the ids of the child's events.
  std::string execute(
      const std::function<void(recovery::WindowsPortableDirectoryPreparedTransaction&)>& steps,
      const char* host = "recover", std::uint32_t hostTimeout = kReadyHostTimeoutMilliseconds,
      std::optional<recovery::PortableRecoveryEndpoint> endpoint = std::nullopt) const {
    return helper_.runInSession([&] {
      SetProbeHost(host);
      RecordingEventSink sink;
      std::string outcome = "ok";
      try {
        std::unique_ptr<recovery::WindowsPortableDirectoryPreparedTransaction> transaction =
            makeTransaction(hostTimeout, endpoint.value_or(endpoint_));
        steps(*transaction);
      } catch (const std::exception& error) {
        outcome = error.what();
      }
      for (const RecordedEvent& event : sink.events) {
        outcome += " " + std::to_string(event.id);
      }
      return outcome;
    });
  }

  // Runs `steps` as `execute` does, in a child that does not report; true when the child was killed by
  // SIGKILL (as a crash checkpoint kills it).
  bool executeUntilKilled(
      const std::function<void(recovery::WindowsPortableDirectoryPreparedTransaction&)>& steps) const {
    const pid_t child = ::fork();
    if (child == 0) {
      if (dropToUser()) {
        ::setenv("XDG_RUNTIME_DIR", helper_.user().runtimeDirectory().c_str(), 1);
        ::setenv("HOME", helper_.user().home().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("PORTABLE_PROBE_HOST", "recover", 1);
        try {
          steps(*makeTransaction(kReadyHostTimeoutMilliseconds, endpoint_));
        } catch (const std::exception&) {
        }
      }
      ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
  }

  // Kills every recovery host started so far and waits until each has ended.
  void killHosts() const {
    for (const std::int64_t pid : hostProcesses()) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      TaskWorld::awaitExit(pid);
    }
  }

  // Runs the task runner as the user at logon and waits until the task is gone (its host removed it) or a
  // minute passed, then until every host has ended.
  void logOnAndAwaitTheTask() const {
    helper_.runAsUser(helper_.user().reachableCopy(VERNA_LIFT_TASKS_PROGRAM), {"logon"});
    WaitUntil([&] { return !std::filesystem::exists(taskFolder()); });
    for (const std::int64_t pid : hostProcesses()) {
      TaskWorld::awaitExit(pid);
    }
  }

  // "<record state> <verified outcome> <relaunch state>" as the user's store holds it, or "none"; read
  // without the caller, which may have ended.
  std::string record() const {
    return helper_.runInSession([&] {
      const std::optional<recovery::PersistentTransactionRecord> stored =
          recovery::PersistentTransactionIndex(*policy_, -1, false, platform::CurrentSystemRoots())
              .readRecord(transactionId_);
      return stored ? stored->recordState + " " + stored->verifiedOutcome + " " + stored->relaunchState
                    : std::string("none");
    });
  }

  // Lets the caller end, then waits until every recovery host started so far has ended.
  void endCallerAndAwaitHosts() {
    if (callerPid_ > 0) {
      ::kill(callerPid_, SIGKILL);
      ::waitpid(callerPid_, nullptr, 0);
      callerPid_ = -1;
    }
    for (const std::int64_t pid : hostProcesses()) {
      TaskWorld::awaitExit(pid);
    }
  }

 private:
  std::vector<std::int64_t> hostProcesses() const {
    std::vector<std::int64_t> pids;
    for (const std::string& run : helper_.hostRuns()) {
      pids.push_back(std::stoll(run.substr(run.rfind(' ') + 1)));
    }
    return pids;
  }

  // Runs the installed program as the user, as the application that asks for the install.
  bool startCaller() {
    const std::filesystem::path program = target() / "glowmere";
    callerPid_ = ::fork();
    if (callerPid_ == 0) {
      if (dropToUser()) {
        ::execl(program.c_str(), "glowmere", "600", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    callerPidfd_ = platform::OwnedHandle(OpenPidfd(callerPid_));
    return WaitUntil([&] {
      std::error_code error;
      return std::filesystem::read_symlink("/proc/" + std::to_string(callerPid_) + "/exe", error) == program;
    });
  }

  bool dropToUser() const {
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(helper_.user().gid(), helper_.user().gid(), helper_.user().gid()) == 0 &&
           ::setresuid(helper_.user().uid(), helper_.user().uid(), helper_.user().uid()) == 0;
  }

  void signInto(const std::filesystem::path& signedPath, const std::filesystem::path& program) const {
    EXPECT_TRUE(helper_.signing().sign(program.string(), signedPath.string())) << program;
    ::chmod(signedPath.c_str(), 0755);
  }

  static std::string Sha256(std::string_view bytes) {
    return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
  }

  // The restage of the stage and the transaction over it, as the portable authorizer makes them.
  std::unique_ptr<recovery::WindowsPortableDirectoryPreparedTransaction> makeTransaction(
      std::uint32_t hostTimeout, const recovery::PortableRecoveryEndpoint& endpoint) const {
    constexpr const char* kManifest = R"({"version":"1.5.0"})";
    core::NativeInstallRequestV1 request;
    request.transactionId = transactionId_;
    request.packageId = policy_->texts().applicationPackageId;
    request.caller.signerIdentity = kPublisher;
    request.signedDescriptor.canonicalSha256 = Sha256(kManifest);
    request.stage.provenanceSha256 = std::string(64, 'e');
    request.stage.artifactSha256 = Sha256(artifact_);
    request.stage.artifactLength = static_cast<std::int64_t>(artifact_.size());
    request.target.executableRelativePath = "glowmere";
    platform::CredentialSnapshot caller;
    if (platform::CredentialsOfProcess(callerPidfd_.get(), caller) != 0) {
      throw std::runtime_error("the caller's credentials cannot be read");
    }
    transactions::ArchiveRestageResult restage = transactions::RestageSignedArchive(
        {.stage = transactions::PinDirectoryPath(stage().string()).handle,
         .restageParent = transactions::PinDirectoryPath(target().parent_path().string()),
         .transactionId = transactionId_,
         .packageId = request.packageId,
         .descriptorSha256 = request.signedDescriptor.canonicalSha256,
         .artifactSha256 = request.stage.artifactSha256,
         .artifactLength = request.stage.artifactLength,
         .releaseManifestText = kManifest,
         .authority = transactions::RestageAuthority::portableExactCaller,
         .caller = &caller,
         .limits = transactions::kArchiveRestageHardBounds,
         .clock = platform::SystemClock()});
    transactions::PayloadIdentity expected = trust::BuildExpectedPayloadIdentity(
        request, restage.payloadSeal().seal, restage.payloadSealSha256(), *policy_);
    return std::make_unique<recovery::WindowsPortableDirectoryPreparedTransaction>(
        recovery::DirectoryReplacement{.target = target().string(),
                                       .restage = std::move(restage),
                                       .transactionId = transactionId_,
                                       .expected = std::move(expected),
                                       .policy = *policy_,
                                       .caller = callerPidfd_.get()},
        endpoint, hostTimeout);
  }

  PortableHelperWorld helper_;
  // Tests running side by side need transactions, and so recovery tasks, of their own.
  const std::string transactionId_ = RandomTransactionId();
  std::optional<trust::WindowsHelperPolicy> policy_;
  recovery::PortableRecoveryEndpoint endpoint_;
  std::string newProgram_;
  std::string artifact_;
  pid_t callerPid_ = -1;
  platform::OwnedHandle callerPidfd_;
  bool ready_ = false;
};

}  // namespace hoistwarden::testing
