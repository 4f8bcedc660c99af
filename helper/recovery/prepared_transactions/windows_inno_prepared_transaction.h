#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/native_install_request_v1.h"
#include "core/native_install_session_interfaces.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"
#include "trust/protected_helper_endpoint_record.h"
#include "trust/protected_inno_expectation.h"
#include "trust/protected_inno_restage.h"
#include "trust/protected_inno_runner.h"
#include "trust/protected_inno_verifier.h"
#include "trust/windows_helper_policy.h"
#include "trust/windows_inno_transaction_journal.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::recovery {

// The messages of the installer hand-off (WindowsInnoPolicyError) and of its relaunch (WindowsRelaunchError).
namespace protected_inno_message {
inline constexpr std::string_view kRolledBack = "protected Inno transaction rolled back";
inline constexpr std::string_view kAmbiguous = "protected Inno installed outcome is ambiguous";
inline constexpr std::string_view kCancellationAmbiguous = "protected Inno cancellation target is ambiguous";
inline constexpr std::string_view kRelaunchOwnedByAnother =
    "protected Inno relaunch is owned by another resolver";
inline constexpr std::string_view kRelaunchFailed = "protected Inno relaunch failed";
}  // namespace protected_inno_message

// Event rows of a protected installer preparation: the outer row, then one row per phase.
namespace protected_inno_row {
inline constexpr std::size_t kPreparation = 53;
inline constexpr std::size_t kJournalValidation = 54;
inline constexpr std::size_t kArtifactVerification = 55;
inline constexpr std::size_t kEndpointBinding = 56;
inline constexpr std::size_t kRecoveryStorage = 57;
inline constexpr std::size_t kRecoveryHost = 58;
inline constexpr std::size_t kActivation = 59;
}  // namespace protected_inno_row

// The installer journal of a transaction: what the request, the restaged installer and the expectation
// say of it, owned by `executor`. Raises WindowsInnoTransactionJournalError for a journal that breaks a
// rule.
trust::WindowsInnoTransactionJournal BuildInnoTransactionJournal(
    std::string_view target, const trust::ProtectedInnoRestage& restage,
    const core::NativeInstallRequestV1& request, trust::ProtectedInnoExpectation expectation,
    const ProtectedTransactionProcesses& executor);

// What a prepared installer hand-off runs, into what and for whom.
struct InnoReplacement {
  // The canonical installed application directory.
  std::string target;
  trust::ProtectedInnoRestageOwner restage;
  const core::NativeInstallRequestV1& request;
  trust::ProtectedInnoExpectation expectation;
  const trust::WindowsHelperPolicy& policy;
  // The caller's pidfd, borrowed.
  int caller;
};

// One authorized run of a restaged, verified vendor installer into an installed application directory after
// the application exited, decided afterwards from what is installed: the new version (completed), the old
// one (rolled back) or neither provably (manual action). Its journal is the installer journal kept in the
// persistent record, so the recovery host can decide the same if this helper dies. The caller's pidfd is
// borrowed.
class WindowsInnoPreparedTransaction final : public core::NativeInstallPreparedTransactionV1 {
 public:
  WindowsInnoPreparedTransaction(
      InnoReplacement replacement, trust::ProtectedHelperEndpointRecord endpoint,
      std::uint32_t hostTimeoutMilliseconds = kProtectedRecoveryHostTimeoutMilliseconds);
  WindowsInnoPreparedTransaction(const WindowsInnoPreparedTransaction&) = delete;
  WindowsInnoPreparedTransaction& operator=(const WindowsInnoPreparedTransaction&) = delete;
  ~WindowsInnoPreparedTransaction() override = default;

  const std::string& transactionId() const override { return transactionId_; }
  // The canonical installer journal text.
  std::string prepare() override;
  void acceptCommit() override;
  void commitAfterExit() override;
  void cancel() override;

 private:
  trust::InnoInstalledOutcome observeInstalledOutcome();
  void recordInstalledOutcome(trust::InnoInstalledOutcome outcome);
  void relaunchAfterOutcome(trust::InnoInstalledOutcome outcome);
  bool tryVerifyInstalledIdentity(const trust::ProtectedInnoRunRequest& request);
  void launchInstalled(const trust::ProtectedInnoRunRequest& request);

  std::string target_;
  std::string transactionId_;
  trust::ProtectedHelperEndpointRecord endpoint_;
  ProtectedRecoveryHost recoveryHost_;
  ProtectedTransactionProcesses processes_;
  bool commitAccepted_ = false;
  PersistentTransactionIndex index_;
  trust::ProtectedInnoRestageOwner restage_;
  trust::WindowsInnoTransactionJournal journal_;
  trust::AuthenticodeProtectedWindowsInnoVerifier verifier_;
  trust::CreateProcessProtectedWindowsInnoRunner runner_;
  trust::CallerTokenWindowsLauncher launcher_;
};

}  // namespace hoistwarden::recovery
