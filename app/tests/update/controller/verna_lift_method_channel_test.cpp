/*
 * Exercises transaction status decoding, update installation and version lookup over the method
 * channel, with a scripted handler answering as the plugin. A test first builds a
 * ScriptedChannelHandler and gives it replies, then drives a coroutine to its end with awaitTask,
 * and last compares the decoded value or the error text, often with the calls the handler
 * recorded. The handler has to exist before the call is made. Its scope matters too, because one
 * test depends on no handler being present.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <optional>

#include "await_task.h"
#include "scripted_channel_handler.h"
#include "update/channel/verna_lift_method_channel.h"
#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

using runner::ChannelValue;
using runner::MethodResult;
using runner::NotImplemented;
using runner::PlatformError;
using testing_support::awaitTask;
using testing_support::ScriptedChannelHandler;

// Used both as the id asked for and as the id in the scripted replies, so the two match unless a
// row changes one on purpose.
constexpr char kChannelTransactionId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The status the channel gives for `transactionId`, or the text of the error it raised.
struct StatusOutcome {
  std::optional<NativeInstallTransactionStatus> status;
  QString error;
};

// The coroutine lambda reads its captures through the closure object, so `run`, `outcome` and
// `transactionId` must all outlive the task. Waiting for it here, while they are in scope, ensures
// that. If the call throws, the assignment never happens and `status` stays empty.
StatusOutcome resolveStatus(const QString& transactionId) {
  StatusOutcome outcome;
  auto run = [&]() -> QCoro::Task<void> {
    outcome.status =
        co_await VernaLiftPlatform::instance().resolvePendingInstallTransactionAfterExit(transactionId);
  };
  try {
    awaitTask(run());
  } catch (const std::exception& error) {
    // Flattening the exception to text lets a table row check its kind and message with one string
    // comparison.
    outcome.error = describeUpdateError(error);
  }
  return outcome;
}

// Both fields can be empty at once: a lookup may finish without an error and still yield no
// version, as with a blank text reply.
struct VersionOutcome {
  std::optional<DesktopVersionInfo> version;
  QString error;
};

VersionOutcome readCurrentVersion() {
  VersionOutcome outcome;
  auto run = [&]() -> QCoro::Task<void> { outcome.version = co_await currentVersionInfo(); };
  try {
    awaitTask(run());
  } catch (const std::exception& error) {
    outcome.error = describeUpdateError(error);
  }
  return outcome;
}

// Both parameters are plain channel values so that a row can pass an index, a name or a wrong type
// such as a flag. The transaction id must stay the first entry, since a test replaces it by
// position.
ChannelValue::Map statusMap(ChannelValue state, ChannelValue resultCode) {
  return {{"transactionId", kChannelTransactionId},
          {"state", std::move(state)},
          {"resultCode", std::move(resultCode)}};
}

// A row that expects success sets `state` and `resultCode` together and leaves `error` as an empty
// string; the test dereferences `resultCode` whenever `state` is set. A row that expects failure
// leaves both empty and gives the full error text.
struct DecodingRow {
  const char* name;
  MethodResult reply;
  std::optional<NativeInstallTransactionState> state;
  std::optional<NativeInstallTransactionResultCode> resultCode;
  const char* error;
};

TEST(VernaLiftMethodChannelTest, DecodesTheTransactionStatusAndChecksItsBinding) {
  // Neither extra entry holds a text, yet the row using this map expects normal decoding: a
  // malformed optional entry must not cost the caller the status.
  ChannelValue::Map withDetail = statusMap(3, "succeeded");
  withDetail.emplace_back("detail", 42);
  withDetail.emplace_back("responseDigestSha256", ChannelValue::List{});
  // State and result code are valid here, so only the comparison of ids can reject this reply.
  ChannelValue::Map otherId = statusMap(3, 2);
  otherId[0].second = "1f8fad5b-d9cb-469f-a165-70867728950e";
  // The rows fix the accepted ranges: state 7 and result code 8 decode, while 8 and 9 are refused,
  // as is -1 for the state. Names are case-sensitive, and `true` is not read as index 1. The row
  // with an empty id and state 99 expects the id error, which pins the order of the checks: id
  // first, then state.
  const DecodingRow rows[] = {
      {"index and name", statusMap(3, "succeeded"), NativeInstallTransactionState::completed,
       NativeInstallTransactionResultCode::succeeded, ""},
      {"names", statusMap("prepared", "recoveryRequired"), NativeInstallTransactionState::prepared,
       NativeInstallTransactionResultCode::recoveryRequired, ""},
      {"last indexes", statusMap(7, 8), NativeInstallTransactionState::manualActionRequired,
       NativeInstallTransactionResultCode::relaunchFailure, ""},
      {"detail not a text", withDetail, NativeInstallTransactionState::completed,
       NativeInstallTransactionResultCode::succeeded, ""},
      {"state out of range",
       statusMap(8, 2),
       {},
       {},
       "FormatException: Native helper status has an invalid state."},
      {"state negative",
       statusMap(-1, 2),
       {},
       {},
       "FormatException: Native helper status has an invalid state."},
      {"state in other case",
       statusMap("Completed", 2),
       {},
       {},
       "FormatException: Native helper status has an invalid state."},
      {"state missing",
       ChannelValue::Map{{"transactionId", kChannelTransactionId}, {"resultCode", 2}},
       {},
       {},
       "FormatException: Native helper status has an invalid state."},
      {"result code out of range",
       statusMap(3, 9),
       {},
       {},
       "FormatException: Native helper status has an invalid result code."},
      {"result code as a flag",
       statusMap(3, true),
       {},
       {},
       "FormatException: Native helper status has an invalid result code."},
      {"transaction id missing",
       ChannelValue::Map{{"state", 3}, {"resultCode", 2}},
       {},
       {},
       "FormatException: Native helper status is missing transactionId."},
      {"transaction id empty, state invalid too",
       ChannelValue::Map{{"transactionId", ""}, {"state", 99}, {"resultCode", 2}},
       {},
       {},
       "FormatException: Native helper status is missing transactionId."},
      {"another transaction",
       otherId,
       {},
       {},
       "FormatException: Native helper changed the transaction binding."},
      {"null reply", ChannelValue(), {}, {}, "Bad state: Native helper returned no transaction status."},
      {"plugin error",
       PlatformError{"invalidHelperStatus", "The helper's answer is malformed.",
                     ChannelValue::Map{{"exitCode", 3}}},
       {},
       {},
       "Platform error invalidHelperStatus: The helper's answer is malformed. (details: {\"exitCode\":3})"},
      {"plugin error with text details",
       PlatformError{"pipeFailed", "Pipe failed.", "frame too long"},
       {},
       {},
       "Platform error pipeFailed: Pipe failed. (details: frame too long)"},
      {"not implemented",
       NotImplemented{},
       {},
       {},
       "No plugin answers resolvePendingInstallTransactionAfterExit on channel verna_lift"},
  };
  // Every row runs twice, because decoding and error reporting must not depend on which thread the
  // answer comes from.
  for (const bool ownThread : {false, true}) {
    for (const DecodingRow& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (ownThread ? " (answered from the plugin's thread)" : ""));
      // A new handler for each row keeps its recorded calls apart, so the count of one below
      // refers to this row alone.
      ScriptedChannelHandler handler(ownThread);
      handler.answer("resolvePendingInstallTransactionAfterExit", row.reply);
      const StatusOutcome outcome = resolveStatus(QString::fromLatin1(kChannelTransactionId));
      EXPECT_EQ(outcome.error.toStdString(), row.error);
      // Rows that expect an error are settled by the text comparison above; only successful ones
      // have a status to inspect.
      if (row.state) {
        ASSERT_TRUE(outcome.status.has_value());
        EXPECT_EQ(outcome.status->transactionId, QString::fromLatin1(kChannelTransactionId));
        EXPECT_EQ(outcome.status->state, *row.state);
        EXPECT_EQ(outcome.status->resultCode, *row.resultCode);
      }
      // Checked for failing rows as well: the request goes out exactly once whatever the reply,
      // with the transaction id as its sole argument.
      const auto calls = handler.calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].arguments,
                ChannelValue(ChannelValue::Map{{"transactionId", kChannelTransactionId}}));
    }
  }
}

// A valid reply is scripted so that the refusal can't come from a missing answer. The empty call
// list then shows that the id is checked before anything is sent.
TEST(VernaLiftMethodChannelTest, RefusesAnEmptyTransactionIdWithoutSendingIt) {
  ScriptedChannelHandler handler;
  handler.answer("resolvePendingInstallTransactionAfterExit", statusMap(3, 2));
  EXPECT_EQ(resolveStatus(QString()).error, "Invalid argument transactionId: must not be empty ()");
  EXPECT_TRUE(handler.calls().empty());
}

// No handler is created here, and those of other tests ended with their scope. The expected text
// equals that of the "not implemented" row, so callers see both cases alike.
TEST(VernaLiftMethodChannelTest, ReportsAChannelWithoutAPlugin) {
  EXPECT_EQ(resolveStatus(QString::fromLatin1(kChannelTransactionId)).error,
            "No plugin answers resolvePendingInstallTransactionAfterExit on channel verna_lift");
}

TEST(VernaLiftMethodChannelTest, CompletesOnTheCallingThreadWhenThePluginAnswersFromItsOwn) {
  ScriptedChannelHandler handler(true);
  QThread* answeringThread = nullptr;
  // Runs on the handler's own thread and writes to a local of the test, which is read only after
  // awaitTask has returned. The null value it returns is enough for the install call to complete.
  handler.answerWith("installUpdate", [&](const runner::MethodCall&) -> MethodResult {
    answeringThread = QThread::currentThread();
    return ChannelValue();
  });
  QThread* resumingThread = nullptr;
  const ChannelValue::Map request{{"stagingPath", "/tmp/stage"}};
  auto run = [&]() -> QCoro::Task<void> {
    co_await VernaLiftPlatform::instance().installVerifiedUpdate(request);
    // Reached only once the reply has arrived, so this records the thread on which the coroutine
    // was resumed.
    resumingThread = QThread::currentThread();
  };
  awaitTask(run());
  EXPECT_NE(answeringThread, QCoreApplication::instance()->thread());
  EXPECT_EQ(resumingThread, QCoreApplication::instance()->thread());
  // The size is asserted first because the next check indexes into the list.
  ASSERT_EQ(handler.callsOf("installUpdate").size(), 1u);
  EXPECT_EQ(handler.callsOf("installUpdate")[0].arguments,
            ChannelValue(ChannelValue::Map{{"stagingPath", "/tmp/stage"}}));
}

// For the two replies, `nullopt` means the method is not scripted at all, whereas an empty
// ChannelValue is a null answer. `present` tells whether a version is expected, which may be false
// with or without an error.
struct VersionRow {
  const char* name;
  std::optional<MethodResult> versionInfo;
  std::optional<MethodResult> version;
  std::optional<QString> versionName;
  std::optional<std::int64_t> buildNumber;
  bool present;
  const char* error;
};

TEST(VernaLiftMethodChannelTest, ReadsTheRunningVersion) {
  // getCurrentVersionInfo takes precedence; getCurrentVersion serves when the former is unanswered
  // or returns null. Its text gives only a build number, so " 57 " becomes 57 with no version
  // name, and blank text gives no version. A platform error from the first method is reported
  // instead of falling back, even though "57" is available in that row.
  const VersionRow rows[] = {
      {"version info map", ChannelValue::Map{{"version", "2.1.0"}, {"buildNumber", "57"}}, std::nullopt,
       QStringLiteral("2.1.0"), 57, true, ""},
      {"map with null build", ChannelValue::Map{{"version", "2.1.0"}, {"buildNumber", nullptr}}, std::nullopt,
       QStringLiteral("2.1.0"), std::nullopt, true, ""},
      {"no version info method, build number text", std::nullopt, ChannelValue("57"), std::nullopt, 57, true,
       ""},
      {"null version info, build number text", ChannelValue(), ChannelValue(" 57 "), std::nullopt, 57, true,
       ""},
      {"no version info method, blank text", std::nullopt, ChannelValue("  "), std::nullopt, std::nullopt,
       false, ""},
      {"no version info method, null", std::nullopt, ChannelValue(), std::nullopt, std::nullopt, false, ""},
      {"neither method", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
       "No plugin answers getCurrentVersion on channel verna_lift"},
      {"version info fails", PlatformError{"pluginFailure", "Broken.", nullptr}, ChannelValue("57"),
       std::nullopt, std::nullopt, false, "Platform error pluginFailure: Broken. (details: null)"},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedChannelHandler handler;
    if (row.versionInfo) {
      handler.answer("getCurrentVersionInfo", *row.versionInfo);
    }
    if (row.version) {
      handler.answer("getCurrentVersion", *row.version);
    }
    const VersionOutcome outcome = readCurrentVersion();
    EXPECT_EQ(outcome.error.toStdString(), row.error);
    EXPECT_EQ(outcome.version.has_value(), row.present);
    // The name and build number are compared as optionals, since a version that is present may
    // lack either one.
    if (outcome.version) {
      EXPECT_EQ(outcome.version->versionName(), row.versionName);
      EXPECT_EQ(outcome.version->buildNumber(), row.buildNumber);
    }
  }
}

}  // namespace
}  // namespace glowmere::update
