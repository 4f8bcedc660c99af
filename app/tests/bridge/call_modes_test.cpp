/*
 * Runs calls through the bridge's handler against the fake engine and checks whether each reply
 * ends as a value or as a particular kind of failure. One table of replies drives both paths: the
 * asynchronous one, where the reply is posted to the call's port and the task awaited, and the
 * synchronous one, where it is returned directly and must be freed. Other cases cover replies out
 * of order, entry points that are missing and exceptions raised while encoding.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bridge/fake_engine_fixture.h"

namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::CObjects;
using testing::failureMessage;
using testing::holds;

enum class Raised { kNothing, kEngine, kPanic, kFailure, kStreamEnded };

// Reduces a failure to one value a table can state. The check behind it catches by reference and
// so matches derived types too; the stream-ended type is asked before BridgeFailure so that it
// keeps its own kind even where both would match.
Raised kindOf(const std::exception_ptr& failure) {
  if (!failure) return Raised::kNothing;
  if (holds<EngineException>(failure)) return Raised::kEngine;
  if (holds<EnginePanicException>(failure)) return Raised::kPanic;
  if (holds<StreamEndedFailure>(failure)) return Raised::kStreamEnded;
  if (holds<BridgeFailure>(failure)) return Raised::kFailure;
  // The value returned next also stands for success, so the unexpected type has to be recorded
  // first.
  ADD_FAILURE() << "unexpected failure type";
  return Raised::kNothing;
}

struct ReplyRow {
  const char* name;
  // A function rather than a finished object, so that each test builds the nodes in its own
  // builder, which owns them.
  std::function<lumen_cobject*(CObjects&)> reply;
  Raised raised;
  QString message;  // the failure's message, or for success the decoded value in decimal
};

// The first element selects the outcome: 0 decodes the payload, 1 is an engine error, 2 the end of
// a stream and 3 a panic, while 7 is unsupported. Length messages give the needed size and then
// the size found: an empty list fails with (1, 0) because there is no action, and [0] with (2, 1)
// because success needs a payload.
std::vector<ReplyRow> replyRows() {
  return {
      {"success", [](CObjects& o) { return o.reply(0, o.integer(42)); }, Raised::kNothing, "42"},
      {"32-bit integer", [](CObjects& o) { return o.reply(0, o.integer32(-5)); }, Raised::kNothing, "-5"},
      {"engine error", [](CObjects& o) { return o.reply(1, o.text("no such scene")); }, Raised::kEngine,
       "no such scene"},
      {"engine panic", [](CObjects& o) { return o.reply(3, o.text("worker died")); }, Raised::kPanic,
       "worker died"},
      {"end of stream on a call port", [](CObjects& o) { return o.reply(2, o.null()); }, Raised::kStreamEnded,
       messages::streamEnded()},
      {"action 7", [](CObjects& o) { return o.reply(7, o.null()); }, Raised::kFailure,
       messages::unsupportedMessage(7)},
      {"not a list", [](CObjects& o) { return o.text("hello"); }, Raised::kFailure,
       messages::wrongKind("List", "String")},
      {"action not an integer",
       [](CObjects& o) {
         // Text is not converted, so "0" fails as a String instead of selecting the success
         // action.
         return o.list({o.text("0"), o.integer(1)});
       },
       Raised::kFailure, messages::wrongKind("int", "String")},
      {"empty reply", [](CObjects& o) { return o.list({}); }, Raised::kFailure,
       messages::unexpectedArrLength(1, 0)},
      {"success without payload", [](CObjects& o) { return o.list({o.integer(0)}); }, Raised::kFailure,
       messages::unexpectedArrLength(2, 1)},
      {"payload of the wrong kind", [](CObjects& o) { return o.reply(0, o.real(1.5)); }, Raised::kFailure,
       messages::wrongKind("int", "double")},
      {"unknown object kind", [](CObjects& o) { return o.reply(0, o.ofKind(99)); }, Raised::kFailure,
       messages::invalidDataType(99)},
  };
}

class CallModesTest : public testing::FakeEngineTest {};

TEST_F(CallModesTest, AsynchronousRepliesDecodeByActionCode) {
  for (const ReplyRow& row : replyRows()) {
    SCOPED_TRACE(row.name);
    // The call has to start before the post, because starting it is what gives the fake engine the
    // port used on the next line.
    QCoro::Task<std::int64_t> pending = call();
    ASSERT_TRUE(post(fake().call_port, row.reply(objects_)));
    const auto result = awaitTask(std::move(pending));
    ASSERT_TRUE(result.done);
    EXPECT_EQ(kindOf(result.failure), row.raised);
    if (row.raised == Raised::kNothing) {
      EXPECT_EQ(QString::number(*result.value), row.message);
    } else {
      EXPECT_EQ(failureMessage(result.failure), row.message);
    }
    EXPECT_FALSE(post(fake().call_port, objects_.reply(0, objects_.integer(1))))
        << "a one-shot reply port closes with its first message";
  }
}

// The empty decoder leaves action 1 with no way to build an engine error, so the call fails with a
// BridgeFailure that quotes the whole reply. The last check spells out the quoted text without
// relying on the message helper.
TEST_F(CallModesTest, AnErrorReplyToAnOperationWithoutErrorDecoderQuotesTheReply) {
  QCoro::Task<std::int64_t> pending = call(ErrorDecoder{});
  ASSERT_TRUE(post(fake().call_port, objects_.reply(1, objects_.text("boom"))));
  const auto result = awaitTask(std::move(pending));
  EXPECT_TRUE(holds<BridgeFailure>(result.failure));
  EXPECT_EQ(failureMessage(result.failure), messages::noErrorDecoder(QStringLiteral("[1, boom]")));
  EXPECT_TRUE(failureMessage(result.failure).endsWith(QStringLiteral("[1, boom]")));
}

TEST_F(CallModesTest, RepliesOfDifferentCallsArriveInAnyOrder) {
  QCoro::Task<std::int64_t> first = call();
  // Saved at once, because the next call puts its own port in the same field.
  const std::int64_t first_port = fake().call_port;
  QCoro::Task<std::int64_t> second = call();
  const std::int64_t second_port = fake().call_port;
  ASSERT_NE(first_port, second_port);
  // The second call is answered first; each task must still receive the value sent to its own
  // port.
  ASSERT_TRUE(post(second_port, objects_.reply(0, objects_.integer(2))));
  ASSERT_TRUE(post(first_port, objects_.reply(0, objects_.integer(1))));
  EXPECT_EQ(awaitTask(std::move(first)).value, 1);
  EXPECT_EQ(awaitTask(std::move(second)).value, 2);
}

// The two call modes report the missing symbol differently. An asynchronous call throws
// LibraryError straight from executeNormal, before there is a task to await, while a synchronous
// call wraps the error in an EnginePanicException.
TEST_F(CallModesTest, AMissingEntryPointFailsOnlyItsOperationAtTheCall) {
  auto missing_async = [this] {
    return api().handler().executeNormal(NormalCall<void>{
        [this](std::int64_t port) { api().wire().wire__qxroot__api__scene__scene_list(port); },
        {dco_decode_unit, {}}});
  };
  EXPECT_THROW(missing_async(), LibraryError);

  try {
    api().handler().executeSync(SyncCall<void>{
        [this] { return api().wire().wire__qxroot__api__effect__effect_create(); }, {dco_decode_unit, {}}});
    FAIL() << "the synchronous call must fail";
  } catch (const EnginePanicException& error) {
    // Only the start of the message and the entry point's name are pinned; the wording around the
    // name is left open.
    EXPECT_TRUE(error.message().startsWith(messages::executeSyncAbort(QString())))
        << error.message().toStdString();
    EXPECT_TRUE(error.message().contains(QStringLiteral("wire__qxroot__api__effect__effect_create")));
  }

  // The failed lookups must not affect other operations, so an ordinary call still completes with
  // 5.
  QCoro::Task<std::int64_t> pending = call();
  ASSERT_TRUE(post(fake().call_port, objects_.reply(0, objects_.integer(5))));
  EXPECT_EQ(awaitTask(std::move(pending)).value, 5);
}

TEST_F(CallModesTest, SynchronousRepliesAreFreedInEveryCase) {
  for (const ReplyRow& row : replyRows()) {
    SCOPED_TRACE(row.name);
    fake().sync_reply = row.reply(objects_);
    // The counter runs on through the loop, so each row compares with its own starting value. One
    // more free is expected, of the very object returned, whether decoding gave a value or threw.
    const int frees = fake().frees;
    std::exception_ptr failure;
    QString value;
    try {
      value = QString::number(callSync());
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_EQ(kindOf(failure), row.raised);
    EXPECT_EQ(failure ? failureMessage(failure) : value, row.message);
    EXPECT_EQ(fake().frees, frees + 1);
    EXPECT_EQ(fake().last_freed, fake().sync_reply);
  }
}

TEST_F(CallModesTest, SynchronousEncodingFailuresBecomePanicsUnlessTheEngineRaisedThem) {
  const int frees = fake().frees;
  // The callback is captured by value at both levels, because the returned lambda runs after this
  // parameter is gone.
  auto failing = [this](std::function<void()> encode_failure) {
    return [this, encode_failure] {
      api().handler().executeSync(SyncCall<void>{[encode_failure]() -> lumen_cobject* {
                                                   encode_failure();
                                                   return nullptr;
                                                 },
                                                 {dco_decode_unit, {}}});
    };
  };
  try {
    failing([] { throw std::invalid_argument("cannot encode"); })();
    FAIL();
  } catch (const EnginePanicException& error) {
    EXPECT_EQ(error.message(), messages::executeSyncAbort(QStringLiteral("cannot encode")));
  }
  try {
    failing([] { throw EngineException(QStringLiteral("disposed")); })();
    // The panic handler stands first, so a wrapped engine error is told apart from one passed
    // through, whatever the relation between the two types.
    FAIL();
  } catch (const EnginePanicException&) {
    FAIL() << "an engine error passes unchanged";
  } catch (const EngineException& error) {
    EXPECT_EQ(error.message(), QStringLiteral("disposed"));
  }
  EXPECT_EQ(fake().frees, frees) << "nothing was returned, so nothing is freed";
}

}  // namespace
}  // namespace glowmere::engine
