/*
 * Checks that the plugin's message codec and the helper's agree, by encoding with one and decoding
 * with the other: commands go from plugin to helper, Ready and status messages come back.
 * Malformed answers are then made by altering one spot in a valid message, and each must fail with
 * the error code belonging to its kind of message.
 */
#include "update_plugin/helper_wire_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "channel/verna_lift_error_code.h"
#include "core/native_install_wire_codec.h"
#include "support/platform_failure_capture.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;
using testing::FailureOf;

constexpr const char* kTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";

// A valid Ready shared by the round trip and the malformed rows. Those rows look for its expiry as
// text, so changing the number here means changing it there as well.
core::NativeInstallReadyV1 Ready() {
  return {1, kTransactionId, std::string(43, 'T'), std::string(64, 'd'), std::string(64, 'e'), 1800000000000};
}

TEST(HelperWireMessages, TheHelpersDecoderReadsBackEveryCommandThePluginWrites) {
  for (const char* operation : {"commitAfterExit", "cancelReservation"}) {
    SCOPED_TRACE(operation);
    const core::NativeInstallCommandV1 command{
        operation, 1, kTransactionId, std::string(43, 'T'), std::string(64, 'c'), std::string(64, 'e')};
    // Writing and reading use different implementations, so a disagreement about a key or its form
    // shows up even if each is consistent with itself.
    EXPECT_EQ(core::DecodeNativeInstallCommandV1(EncodeNativeInstallCommandV1(command)), command);
  }
}

TEST(HelperWireMessages, AReadyTheHelperWroteIsReadBack) {
  EXPECT_EQ(DecodeNativeInstallReadyV1(core::EncodeNativeInstallReadyV1(Ready())), Ready());
  const core::NativeInstallTransactionStatusV1 status{1, kTransactionId, "backupCreated", "recoveryRequired",
                                                      std::string(64, '0')};
  EXPECT_EQ(DecodeNativeInstallTransactionStatusV1(core::EncodeNativeInstallTransactionStatusV1(status)),
            status);
}

TEST(HelperWireMessages, AMalformedAnswerIsRefusedWithTheCodeOfItsKind) {
  const std::string ready = core::EncodeNativeInstallReadyV1(Ready());
  const std::string status = core::EncodeNativeInstallTransactionStatusV1(
      {1, kTransactionId, "completed", "completed", std::string(64, 'a')});
  struct Row {
    const char* name;
    std::string text;
    bool isReady;
  };
  // Changes the first occurrence only. The text must be present: when find fails, replace throws
  // std::out_of_range and the test stops before checking a row.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Some rows are still valid JSON and are refused for stricter reasons. A blank after the first
  // colon breaks the exact form, and the last row pairs the state "rolledBack" with the result
  // "completed", two known words that contradict each other.
  const Row rows[] = {
      {"Ready not JSON", "ready", true},
      {"Ready with a blank", replaced(ready, ":", ": "), true},
      {"Ready with an extra key", replaced(ready, "{", "{\"extra\":1,"), true},
      {"Ready with a negative expiry", replaced(ready, "1800000000000", "-1"), true},
      {"Ready with a text expiry", replaced(ready, "1800000000000", "\"1800000000000\""), true},
      {"status not an object", "[]", false},
      {"status of an unknown state", replaced(status, "\"state\":\"completed\"", "\"state\":\"unknown\""),
       false},
      {"status completed yet rolled back",
       replaced(status, "\"state\":\"completed\"", "\"state\":\"rolledBack\""), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto failure = FailureOf([&] {
      // Both branches are cast to void because the two decoders return different types, which the
      // conditional operator could not combine.
      row.isReady ? static_cast<void>(DecodeNativeInstallReadyV1(row.text))
                  : static_cast<void>(DecodeNativeInstallTransactionStatusV1(row.text));
    });
    ASSERT_TRUE(failure.has_value());
    // The code tells the caller which exchange went wrong: a bad Ready counts as a rejection by
    // the helper, a bad status as an invalid status.
    EXPECT_EQ(failure->code, row.isReady ? verna_lift_error_code::kHelperRejected
                                         : verna_lift_error_code::kInvalidHelperStatus);
  }
}

}  // namespace
}  // namespace glowmere::runner
