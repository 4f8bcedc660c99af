/*
 * Checks how a helper's status becomes the application's state and result code, and how it becomes
 * the reply sent over the channel. The first test feeds shared table rows to the mapping alone,
 * while the second builds a whole reply from one encoded status.
 */
#include "update_plugin/transaction_status_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "core/native_install_wire_codec.h"
#include "support/channel_value_printer.h"
#include "support/status_mapping_rows.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;

constexpr const char* kReplyTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";
const std::string kJournal(64, 'a');

TEST(TransactionStatusReply, EveryHelperStatusMapsToTheApplicationsStatus) {
  for (const testing::StatusMappingRow& row : testing::StatusMappingRows()) {
    SCOPED_TRACE(row.name());
    const core::NativeInstallTransactionStatusV1 status{1, kReplyTransactionId, row.state, row.result,
                                                        row.journalSha256};
    const AppTransactionStatus mapped = MapHelperTransactionStatus(status);
    EXPECT_EQ(mapped.state, row.appState);
    EXPECT_EQ(mapped.resultCode, row.appResult);
  }
}

TEST(TransactionStatusReply, TheReplyKeepsTheHelpersWordsAndTheDigestOfItsFrame) {
  const core::NativeInstallTransactionStatusV1 status{1, kReplyTransactionId, "completed", "relaunchFailure",
                                                      kJournal};
  // The reply's digest covers the frame's bytes, so the same string goes to the reply and to the
  // expected hash.
  const std::string frame = core::EncodeNativeInstallTransactionStatusV1(status);
  // A completed install counts as succeeded although its relaunch failed; only `detail` still
  // shows the helper's own result.
  const ChannelValue expected = ChannelValue::Map{
      {"transactionId", kReplyTransactionId},
      {"state", "completed"},
      {"resultCode", "succeeded"},
      {"detail", "completed/relaunchFailure"},
      {"responseDigestSha256", RunnerSha256Hex(frame)},
  };
  EXPECT_EQ(TransactionStatusReply(status, frame), expected);
}

}  // namespace
}  // namespace glowmere::runner
