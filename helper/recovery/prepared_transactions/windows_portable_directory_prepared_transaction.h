#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/native_install_session_interfaces.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "recovery/portable_endpoint/portable_recovery_task_definition.h"
#include "recovery/portable_recovery/portable_recovery_host_controller.h"
#include "recovery/prepared_transactions/directory_replacement.h"
#include "recovery/prepared_transactions/prepared_directory_replacement.h"
#include "trust/windows_helper_policy.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// The messages of the portable commit after exit (WindowsRelaunchError).
namespace portable_relaunch_message {
inline constexpr std::string_view kOwnedByAnotherResolver =
    "portable relaunch attempt is owned by another resolver";
inline constexpr std::string_view kClaimUnavailable = "portable relaunch attempt claim is unavailable";
inline constexpr std::string_view kAttemptFailed = "portable relaunch attempt failed";
}  // namespace portable_relaunch_message

// How long a portable prepare waits for the per-user recovery host to be ready.
inline constexpr std::uint32_t kPortableRecoveryHostTimeoutMilliseconds = 90000;

// The same-user replacement of the caller's application directory by a restaged signed payload: the
// directory transaction with its record in the user's portable store behind the transaction's locator, the
// per-user recovery task running the stable copy, and one relaunch as the same user. The caller's pidfd is
// borrowed. What prepare made durable stays for the recovery host when this object goes.
class WindowsPortableDirectoryPreparedTransaction final : public core::NativeInstallPreparedTransactionV1 {
 public:
  WindowsPortableDirectoryPreparedTransaction(
      DirectoryReplacement replacement, PortableRecoveryEndpoint endpoint,
      std::uint32_t hostTimeoutMilliseconds = kPortableRecoveryHostTimeoutMilliseconds);
  WindowsPortableDirectoryPreparedTransaction(const WindowsPortableDirectoryPreparedTransaction&) = delete;
  WindowsPortableDirectoryPreparedTransaction& operator=(const WindowsPortableDirectoryPreparedTransaction&) =
      delete;
  ~WindowsPortableDirectoryPreparedTransaction() override = default;

  const std::string& transactionId() const override { return replacement_.transactionId(); }
  // The prepared directory journal text; the session binds its digest into Ready.
  std::string prepare() override;
  void acceptCommit() override;
  void commitAfterExit() override;
  void cancel() override;

 private:
  // The steps of prepare; a failure after the record exists is rolled back by prepare().
  std::string prepareSteps();

  // Once the transaction ended: a task that cannot be removed is reported (event 1018) and stays; its next
  // run finds the terminal record and removes itself.
  void removeRecoveryTaskQuietly() noexcept;

  trust::WindowsHelperPolicy policy_;
  PortableRecoveryEndpoint endpoint_;
  std::string readinessNonce_;
  PortableRecoveryTaskDefinition task_;
  TaskSchedulerPortableWindowsRecoveryHostController recoveryHost_;
  std::uint32_t hostTimeoutMilliseconds_;
  int caller_;
  bool recoveryHostStarted_ = false;
  PreparedDirectoryReplacement replacement_;
  trust::CreateProcessWindowsLauncher launcher_;
};

// The prepared transaction the portable authorizer returns.
std::unique_ptr<core::NativeInstallPreparedTransactionV1> CreatePortableDirectoryPreparedTransaction(
    DirectoryReplacement replacement, const PortableRecoveryEndpoint& endpoint);

}  // namespace hoistwarden::recovery
