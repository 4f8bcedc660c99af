/*
 * Checks the translation of a helper's status into the application's state and result code, and
 * the channel reply built from it. A local table lists wire states and results with the journal
 * digest and the pair expected for them. The last test then follows one status through encoding
 * into the full reply, including the digest of the frame.
 */
#include "verna_lift/transaction_status_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "core/native_install_wire_codec.h"
#include "support/channel_value_printer.h"
#include "verna_lift/runner_sha256.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;

constexpr const char* kTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";
const std::string kJournal(64, 'a');
// The digest takes part in the mapping: manualActionRequired with helperUnavailable gives
// endpointUnavailable under kJournal, but expired and succeeded under this one. Both strings must
// be defined ahead of kMappingRows, which copies them during initialization in order of
// definition.
const std::string kNoJournal(64, '0');

// The first three fields go into the status, the last two are what the application should see.
struct MappingRow {
  const char* state;
  const char* result;
  std::string journal;
  const char* appState;
  const char* appResult;
};

// Every wire state and every wire result, and the outcomes read as final.
const MappingRow kMappingRows[] = {
    {"prepared", "recoveryRequired", kJournal, "prepared", "recoveryRequired"},
    {"backupCreated", "recoveryRequired", kJournal, "prepared", "recoveryRequired"},
    {"targetActivated", "recoveryRequired", kJournal, "prepared", "recoveryRequired"},
    {"managerStarted", "externalManagerPending", kJournal, "prepared", "recoveryRequired"},
    {"verificationPending", "transactionBusy", kJournal, "prepared", "recoveryRequired"},
    {"completed", "completed", kJournal, "completed", "succeeded"},
    {"rolledBack", "rolledBack", kJournal, "rolledBack", "succeeded"},
    {"manualActionRequired", "manualActionRequired", kJournal, "manualActionRequired", "rejected"},
    {"manualActionRequired", "helperUnavailable", kJournal, "manualActionRequired", "endpointUnavailable"},
    {"prepared", "helperTrustFailure", kJournal, "prepared", "authenticationFailed"},
    {"manualActionRequired", "journalCorrupt", kNoJournal, "manualActionRequired", "invalidResponse"},
    {"prepared", "authorizationDenied", kJournal, "prepared", "rejected"},
    {"prepared", "targetValidationFailure", kJournal, "prepared", "rejected"},
    {"prepared", "stageProvenanceFailure", kJournal, "prepared", "rejected"},
    {"prepared", "packageManagerFailure", kJournal, "prepared", "rejected"},
    {"prepared", "relaunchFailure", kJournal, "prepared", "rejected"},
    // Final outcomes whose relaunch failed: the install itself is over.
    {"completed", "relaunchFailure", kJournal, "completed", "succeeded"},
    {"rolledBack", "relaunchFailure", kJournal, "rolledBack", "succeeded"},
    // No record and nothing prepared: the install never began.
    {"manualActionRequired", "helperUnavailable", kNoJournal, "expired", "succeeded"},
};

TEST(TransactionStatusReply, EveryHelperStatusMapsToTheApplicationsStatus) {
  for (const MappingRow& row : kMappingRows) {
    // The first character of the journal, 'a' or '0', tells apart the rows that share a state and
    // a result.
    SCOPED_TRACE(std::string(row.state) + "/" + row.result + " " + row.journal.substr(0, 1));
    const core::NativeInstallTransactionStatusV1 status{1, kTransactionId, row.state, row.result,
                                                        row.journal};
    // The parentheses around the expected value are needed, because the macro would otherwise
    // split its arguments at the comma inside the braces.
    EXPECT_EQ(MapHelperTransactionStatus(status), (AppTransactionStatus{row.appState, row.appResult}));
  }
}

TEST(TransactionStatusReply, TheReplyKeepsTheHelpersWordsAndTheDigestOfItsFrame) {
  const core::NativeInstallTransactionStatusV1 status{1, kTransactionId, "completed", "relaunchFailure",
                                                      kJournal};
  const std::string frame = core::EncodeNativeInstallTransactionStatusV1(status);
  // relaunchFailure reads as succeeded only next to a final state; with "prepared" the table
  // expects rejected. `detail` keeps the original pair.
  const ChannelValue expected = ChannelValue::Map{
      {"transactionId", kTransactionId},
      {"state", "completed"},
      {"resultCode", "succeeded"},
      {"detail", "completed/relaunchFailure"},
      {"responseDigestSha256", RunnerSha256Hex(frame)},
  };
  EXPECT_EQ(TransactionStatusReply(status, frame), expected);
}

}  // namespace
}  // namespace glowmere::runner
