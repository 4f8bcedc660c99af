#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "child_process.h"
#include "error_message.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "recovery/tasks/task_world.h"
#include "trust/install_request_world.h"
#include "trust/protected_helper_endpoint_record.h"

namespace hoistwarden::testing {

// How long a prepare waits for a host the test signals as soon as it runs: a loaded machine may take
// longer than the production limit to start a host, which then only times the machine, not the code.
inline constexpr std::uint32_t kReadyHostTimeoutMilliseconds = 120000;

// The SYSTEM side of a protected transaction over the installed application of `world`: the task
// runner and a recovery host program below the test root. The host waits and never signals itself:
// prepareWithReadyHost sets the readiness event of the nonce the record holds. Ending, it releases the
// hosts the tasks started and waits for them.
class ProtectedHostWorld {
 public:
  ProtectedHostWorld(const InstallRequestWorld& world, std::string transactionId)
      : world_(world), transactionId_(std::move(transactionId)) {
    const std::filesystem::path runner = root() / "usr/libexec/verna-lift/verna-lift-tasks";
    makeFolders(runner.parent_path());
    std::filesystem::copy_file(VERNA_LIFT_TASKS_PROGRAM, runner);
    ::chmod(runner.c_str(), 0755);
    hostFolder_ = root() / "opt" / "verna-lift";
    makeFolders(hostFolder_);
    std::filesystem::copy_file(RECOVERY_HOST_PROBE_PROGRAM, hostFolder_ / "hoistwarden");
    ::chmod((hostFolder_ / "hoistwarden").c_str(), 0755);
    std::ofstream(hostFolder_ / "host.conf") << "wait\n" << kInstallPackage << "\n\n";
  }
  ProtectedHostWorld(const ProtectedHostWorld&) = delete;
  ProtectedHostWorld& operator=(const ProtectedHostWorld&) = delete;
  ~ProtectedHostWorld() {
    TaskWorld::release(hostFolder_);
    for (const std::string& line : TaskWorld::runs(hostFolder_)) {
      TaskWorld::awaitExit(std::stoll(line.substr(0, line.find(' '))));
    }
  }

  const std::filesystem::path& root() const { return world_.signing().systemRoot(); }

  // Serves the transaction `transactionId` from now on, in the place of the one it was made for.
  void rebind(std::string transactionId) { transactionId_ = std::move(transactionId); }

  // Lets every host, started or to come, end at once.
  void releaseHosts() const { TaskWorld::release(hostFolder_); }

  // Makes `folder` below the test root, each folder on the way mode 0755.
  void makeFolders(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (std::filesystem::path step = folder; step != root(); step = step.parent_path()) {
      ::chmod(step.c_str(), 0755);
    }
  }

  trust::ProtectedHelperEndpointRecord endpoint() const {
    const trust::WindowsHelperPolicy policy = world_.policy();
    return {1,
            policy.texts().policyId,
            policy.texts().applicationPackageId,
            policy.texts().helperServiceId,
            (hostFolder_ / "hoistwarden").string(),
            (hostFolder_ / "verna_lift_helper_policy.json").string(),
            policy.texts().helperSha256,
            std::string(64, 'b')};
  }

  std::optional<recovery::PersistentTransactionRecord> record() const {
    return recovery::PersistentTransactionIndex(world_.policy(), world_.caller(), false,
                                                platform::CurrentSystemRoots())
        .readRecord(transactionId_);
  }

  std::string taskPath() const {
    return recovery::BuildRecoveryTaskDefinition(endpoint(), transactionId_, std::string(43, 'A')).taskPath;
  }

  // Runs `prepare`, setting the readiness event of the nonce the record holds once the host runs; the
  // error `prepare` raised, or kNoError. The event is set from a forked child while `prepare` runs in
  // this process alone: a thread of the test allocating while `prepare` forks the task's supervisor could
  // leave the sanitizer's allocator locked in that supervisor for ever.
  std::string prepareWithReadyHost(const std::function<void()>& prepare) const {
    ScriptedChild signaller([&](const ScriptedChild::Control&) -> std::string {
      std::string lastRefusal = "the host never ran";
      const bool signalled = WaitUntil([&] {
        // The record and the event appear while prepare runs; until then reading or setting them fails.
        try {
          const std::optional<recovery::PersistentTransactionRecord> current = record();
          if (!current || TaskWorld::runs(hostFolder_).empty()) {
            return false;
          }
          recovery::SignalRecoveryReadiness(
              recovery::BuildRecoveryTaskDefinition(endpoint(), transactionId_, current->recoveryReadyNonce));
          return true;
        } catch (const std::exception& error) {
          lastRefusal = error.what();
          return false;
        }
      });
      return signalled ? "" : lastRefusal;
    });
    const std::string failure = ErrorMessage<std::exception>(prepare);
    if (failure == kNoError) {
      EXPECT_EQ(signaller.finish(), "");
    }
    return failure;
  }

 private:
  const InstallRequestWorld& world_;
  std::string transactionId_;
  std::filesystem::path hostFolder_;
};

}  // namespace hoistwarden::testing
