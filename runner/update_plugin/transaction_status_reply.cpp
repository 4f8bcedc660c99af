/*
 * Translates the helper's transaction status from wire words into the application's state and
 * result names, and packs them into the reply map. Two tables do the ordinary translation, one for
 * states and one for results, each looked up on its own. Two combinations of state and result are
 * decided before the tables, because neither word alone tells them apart. The reply keeps the wire
 * words and a digest of the frame beside the translated names.
 */
#include "update_plugin/transaction_status_reply.h"

#include <utility>

#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

namespace wire_state = hoistwarden::core::wire_transaction_state;
namespace wire_result = hoistwarden::core::wire_result_code;

// The journal digest of a status for which the helper found no record.
const std::string kNoJournalSha256(64, '0');

// Wire states the application has no name for: the transaction is prepared and not yet final.
constexpr std::pair<std::string_view, std::string_view> kStates[] = {
    {wire_state::kPrepared, app_transaction_state::kPrepared},
    {wire_state::kBackupCreated, app_transaction_state::kPrepared},
    {wire_state::kTargetActivated, app_transaction_state::kPrepared},
    {wire_state::kManagerStarted, app_transaction_state::kPrepared},
    {wire_state::kVerificationPending, app_transaction_state::kPrepared},
    {wire_state::kCompleted, app_transaction_state::kCompleted},
    {wire_state::kRolledBack, app_transaction_state::kRolledBack},
    {wire_state::kManualActionRequired, app_transaction_state::kManualActionRequired},
};

// A rolled-back transaction also reads as succeeded: the state says which end was reached, the
// result only that it was reached. A wire result without a row becomes kRejected in
// MapHelperTransactionStatus.
constexpr std::pair<std::string_view, std::string_view> kResults[] = {
    {wire_result::kCompleted, app_transaction_result::kSucceeded},
    {wire_result::kRolledBack, app_transaction_result::kSucceeded},
    {wire_result::kRecoveryRequired, app_transaction_result::kRecoveryRequired},
    {wire_result::kTransactionBusy, app_transaction_result::kRecoveryRequired},
    {wire_result::kExternalManagerPending, app_transaction_result::kRecoveryRequired},
    {wire_result::kHelperUnavailable, app_transaction_result::kEndpointUnavailable},
    {wire_result::kHelperTrustFailure, app_transaction_result::kAuthenticationFailed},
    {wire_result::kJournalCorrupt, app_transaction_result::kInvalidResponse},
};

// Scans in table order and returns the first match. The returned view points into the table's
// constants or is `otherwise` itself, so `otherwise` must outlive the result.
template <std::size_t N>
std::string_view Lookup(const std::pair<std::string_view, std::string_view> (&table)[N], std::string_view key,
                        std::string_view otherwise) {
  for (const auto& [from, to] : table) {
    if (from == key) return to;
  }
  return otherwise;
}

}  // namespace

AppTransactionStatus MapHelperTransactionStatus(
    const hoistwarden::core::NativeInstallTransactionStatusV1& status) {
  const bool finalState = status.state == wire_state::kCompleted || status.state == wire_state::kRolledBack;
  // Must come before the tables: kRelaunchFailure has no row in kResults, so a completed install
  // would otherwise read as completed but rejected.
  if (finalState && status.resultCode == wire_result::kRelaunchFailure) {
    return {Lookup(kStates, status.state, app_transaction_state::kPrepared),
            app_transaction_result::kSucceeded};
  }
  // All three conditions are needed. The same state and result with any other journal digest goes
  // on to the tables and reads as manualActionRequired with endpointUnavailable.
  if (status.state == wire_state::kManualActionRequired &&
      status.resultCode == wire_result::kHelperUnavailable && status.journalSha256 == kNoJournalSha256) {
    return {app_transaction_state::kExpired, app_transaction_result::kSucceeded};
  }
  // Every wire state is in the table; the codec refuses any other.
  return {Lookup(kStates, status.state, app_transaction_state::kPrepared),
          Lookup(kResults, status.resultCode, app_transaction_result::kRejected)};
}

ChannelValue TransactionStatusReply(const hoistwarden::core::NativeInstallTransactionStatusV1& status,
                                    std::string_view statusFrame) {
  const AppTransactionStatus mapped = MapHelperTransactionStatus(status);
  // The digest covers the frame as passed in, not a text rebuilt from `status`, so `statusFrame`
  // must be the frame that `status` was decoded from.
  return ChannelValue::Map{
      {"transactionId", status.transactionId},
      {"state", std::string(mapped.state)},
      {"resultCode", std::string(mapped.resultCode)},
      {"detail", status.state + "/" + status.resultCode},
      {"responseDigestSha256", RunnerSha256Hex(statusFrame)},
  };
}

}  // namespace glowmere::runner
