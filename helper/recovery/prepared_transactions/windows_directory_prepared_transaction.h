#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/native_install_session_interfaces.h"
#include "recovery/persistent_records/protected_transaction_processes.h"
#include "recovery/prepared_transactions/directory_replacement.h"
#include "recovery/prepared_transactions/prepared_directory_replacement.h"
#include "recovery/protected_host/task_scheduler_windows_recovery_host_controller.h"
#include "recovery/protected_host/windows_recovery_task_definition.h"
#include "trust/protected_helper_endpoint_record.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// The messages of the protected commits after exit (WindowsRelaunchError).
namespace protected_relaunch_message {
inline constexpr std::string_view kOwnedByAnotherResolver =
    "protected relaunch attempt is owned by another resolver";
inline constexpr std::string_view kClaimUnavailable = "protected relaunch attempt claim is unavailable";
inline constexpr std::string_view kAttemptFailed = "protected relaunch attempt failed";
}  // namespace protected_relaunch_message

// How long a protected prepare waits for its recovery host to be ready.
inline constexpr std::uint32_t kProtectedRecoveryHostTimeoutMilliseconds = 30000;

// The recovery task of a protected transaction: started and waited for in prepare, removed once the
// transaction ended. Removal at the end never fails the install that already ended: a failure is reported
// as event 1058 and the task stays; its next run finds the terminal record and removes itself.
class ProtectedRecoveryHost {
 public:
  ProtectedRecoveryHost(const trust::ProtectedHelperEndpointRecord& endpoint, std::string_view transactionId,
                        std::uint32_t timeoutMilliseconds);

  const std::string& readinessNonce() const noexcept { return readinessNonce_; }
  bool started() const noexcept { return started_; }
  void start();
  void removeQuietly() noexcept;

 private:
  std::string readinessNonce_;
  WindowsRecoveryTaskDefinition task_;
  TaskSchedulerWindowsRecoveryHostController controller_;
  std::uint32_t timeoutMilliseconds_;
  bool started_ = false;
};

// One authorized replacement of an installed application directory by a restaged signed payload, bound to
// one transaction id, made durable so that anyone can finish or roll back an install interrupted at any
// point: the directory journal and swap, the persistent record and resolver claim, the SYSTEM recovery
// task, and the at-most-once relaunch. The caller's pidfd is borrowed. Destroying it removes neither the
// recovery task nor the record: what prepare made durable stays for the recovery host.
class WindowsDirectoryPreparedTransaction final : public core::NativeInstallPreparedTransactionV1 {
 public:
  WindowsDirectoryPreparedTransaction(
      DirectoryReplacement replacement, trust::ProtectedHelperEndpointRecord endpoint,
      std::uint32_t hostTimeoutMilliseconds = kProtectedRecoveryHostTimeoutMilliseconds);
  WindowsDirectoryPreparedTransaction(const WindowsDirectoryPreparedTransaction&) = delete;
  WindowsDirectoryPreparedTransaction& operator=(const WindowsDirectoryPreparedTransaction&) = delete;
  ~WindowsDirectoryPreparedTransaction() override = default;

  const std::string& transactionId() const override { return replacement_.transactionId(); }
  // The prepared directory journal text; the session binds its digest into Ready.
  std::string prepare() override;
  void acceptCommit() override;
  void commitAfterExit() override;
  void cancel() override;

 private:
  // The steps of prepare; a failure after the record exists is rolled back by prepare().
  std::string prepareSteps();

  trust::ProtectedHelperEndpointRecord endpoint_;
  ProtectedRecoveryHost recoveryHost_;
  // The launcher captures the caller's credentials after the replacement is set up, as it relaunches last.
  PreparedDirectoryReplacement replacement_;
  trust::CallerTokenWindowsLauncher launcher_;
};

}  // namespace hoistwarden::recovery
