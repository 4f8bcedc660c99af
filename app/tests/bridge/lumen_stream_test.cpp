/*
 * Follows items from a post on a native port, through the event loop and decoding, to a listener's
 * callbacks. The fake engine learns a sink port when a stream is opened, and the tests post coded
 * replies to it and turn the event loop until they are read. Whether a post is accepted tells if
 * the port is still open, which is how closing is observed after an end, a cancel or a destroyed
 * owner. The last part compares streams that skip faulty items with one that ends at the first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/api/app_events.h"
#include "bridge/api/audio_levels.h"
#include "bridge/api/signal_data.h"
#include "bridge/fake_engine_fixture.h"
#include "bridge/listener_failure.h"
#include "logging/recorded_log.h"

namespace glowmere::engine {
namespace {

using testing::failureMessage;
using testing::holds;
using testing::spinUntil;

// What a listener saw, in order.
struct Seen {
  std::vector<std::int64_t> items;
  // Stays null when the stream ends without a failure.
  std::exception_ptr error;
  bool done = false;
};

class LumenStreamTest : public testing::FakeEngineTest {
 protected:
  // The callbacks write through a reference to seen, so it must outlive the subscription. Tests
  // declare it before the subscription for that reason.
  StreamSubscription listenInto(LumenStream<std::int64_t>& stream, Seen& seen) {
    return stream.listen(
        testing::kTestListener, [&seen](std::int64_t item) { seen.items.push_back(item); },
        [&seen](std::exception_ptr error) { seen.error = error; }, [&seen] { seen.done = true; });
  }
  // Action 0 marks an ordinary item. The result says whether the port took the message, not
  // whether a listener saw it, and it turns false once the port is closed.
  bool postItem(std::int64_t value) {
    return post(fake().sink_port, objects_.reply(0, objects_.integer(value)));
  }
};

TEST_F(LumenStreamTest, ItemsPostedBeforeListeningArriveInOrder) {
  LumenStream<std::int64_t> stream = openStream();
  ASSERT_NE(fake().sink_port, 0) << "the engine learns the sink's port from the call";
  ASSERT_NE(fake().sink_port, fake().stream_call_port);
  for (std::int64_t value : {1, 2, 3}) {
    ASSERT_TRUE(postItem(value)) << "the sink's port exists before anyone listens";
  }
  // Turns the event loop while nobody listens, so the test would notice if early items were read
  // and thrown away.
  QCoreApplication::processEvents();

  Seen seen;
  StreamSubscription subscription = listenInto(stream, seen);
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 3; }));
  EXPECT_EQ(seen.items, (std::vector<std::int64_t>{1, 2, 3}));
  // An item posted after listening must follow the buffered ones through the same listener.
  ASSERT_TRUE(postItem(4));
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 4; }));
  EXPECT_FALSE(seen.done);
  subscription.cancel();
}

TEST_F(LumenStreamTest, AFailureEndsTheStreamAndLaterItemsAreNotDelivered) {
  // A row gives the message that ends the stream and what the listener should see of it. The
  // message is made by a function, so it is built just before it is posted.
  struct Row {
    const char* name;
    std::function<lumen_cobject*(testing::CObjects&)> last;
    bool engine_error;
    QString message;
  };
  // The number in a reply selects its meaning: 0 is an item, 1 an engine error, 2 the end of the
  // stream and 3 a panic. The decoding row uses 0 with a text where an integer is expected, so
  // that failure arises on the receiving side.
  const std::vector<Row> rows = {
      {"action 1", [](testing::CObjects& o) { return o.reply(1, o.text("device lost")); }, true,
       "device lost"},
      {"action 3", [](testing::CObjects& o) { return o.reply(3, o.text("panic")); }, false, "panic"},
      {"decoding failure", [](testing::CObjects& o) { return o.reply(0, o.text("x")); }, false,
       messages::wrongKind("int", "String")},
      {"end of stream", [](testing::CObjects& o) { return o.reply(2, o.null()); }, false, QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LumenStream<std::int64_t> stream = openStream();
    Seen seen;
    StreamSubscription subscription = listenInto(stream, seen);
    ASSERT_TRUE(postItem(1));
    ASSERT_TRUE(post(fake().sink_port, row.last(objects_)));
    ASSERT_TRUE(postItem(2)) << "posted before the end was read: accepted, then dropped";
    ASSERT_TRUE(spinUntil([&] { return seen.done; }));
    // Gives the item posted after the end one more chance to appear before the check that it did
    // not.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.items, std::vector<std::int64_t>{1});
    // For a plain end no error was recorded, and the expected message is empty.
    EXPECT_EQ(failureMessage(seen.error), row.message);
    EXPECT_EQ(holds<EngineException>(seen.error), row.engine_error);
    EXPECT_FALSE(postItem(3)) << "the port is closed once the stream ended";
  }
}

TEST_F(LumenStreamTest, PauseHoldsItemsAndCancelClosesThePort) {
  LumenStream<std::int64_t> stream = openStream();
  Seen seen;
  StreamSubscription subscription = listenInto(stream, seen);
  subscription.pause();
  ASSERT_TRUE(postItem(1));
  ASSERT_TRUE(postItem(2));
  // The loop is turned with two items waiting, so a pause that only delayed delivery by a turn
  // would be caught.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.items.empty()) << "nothing is read while paused";
  subscription.resume();
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 2; }));
  EXPECT_EQ(seen.items, (std::vector<std::int64_t>{1, 2}));

  subscription.cancel();
  // The loop has not been turned since the cancel, so the port is closed by the cancel itself.
  EXPECT_FALSE(postItem(3)) << "the engine sees its post fail once the listener cancelled";
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.items.size(), 2U);
  // Cancelling is the listener's own choice and does not count as the end of the stream, so the
  // done callback is not run.
  EXPECT_FALSE(seen.done);
}

TEST_F(LumenStreamTest, AdmitsASingleListener) {
  LumenStream<std::int64_t> stream = openStream();
  Seen seen;
  StreamSubscription subscription = listenInto(stream, seen);
  try {
    // The refusal is thrown out of listen itself and does not go through the error callback.
    listenInto(stream, seen);
    FAIL() << "a second listener must be refused";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), messages::streamListenedTwice());
  }
  subscription.cancel();
}

TEST_F(LumenStreamTest, AStreamNobodyHoldsClosesItsPort) {
  // The returned stream is a temporary and is destroyed at the end of this statement. The fake
  // still remembers the port number, which makes the post below possible.
  openStream();
  EXPECT_FALSE(postItem(1));
}

TEST_F(LumenStreamTest, ADestroyedSubscriptionCancelsAndItsListenerIsNeverCalledAgain) {
  LumenStream<std::int64_t> stream = openStream();
  // Both the listener's target and the subscription are held so that the test can destroy them at
  // a chosen moment, without waiting for the end of the scope.
  auto seen = std::make_unique<Seen>();
  std::optional<StreamSubscription> subscription = listenInto(stream, *seen);
  ASSERT_TRUE(postItem(1));
  ASSERT_TRUE(spinUntil([&] { return seen->items.size() == 1; }));
  // The page goes away with its subscription while an item is on its way.
  ASSERT_TRUE(postItem(2));
  // Item 2 has been posted but not read. The subscription goes first and its target second, and a
  // callback running after that would write into freed memory.
  subscription.reset();
  seen.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(postItem(3)) << "the port closed with the subscription";
}

TEST_F(LumenStreamTest, AThrowingListenerIsLoggedUnderItsNameAndTheStreamGoesOn) {
  // The recorded log is shared between tests, so it is cleared for the count below to be exact.
  logging::testing::recordedLog().clear();
  LumenStream<std::int64_t> stream = openStream();
  std::vector<std::int64_t> items;
  StreamSubscription subscription = stream.listen(
      testing::kTestListener,
      [&items](std::int64_t item) {
        // The item is stored before the throw, so 2 is in the list even though its callback
        // failed. Item 3 then shows that delivery went on.
        items.push_back(item);
        if (item == 2) throw std::runtime_error("page state gone");
      },
      [](const std::exception_ptr& error) { ADD_FAILURE() << failureMessage(error).toStdString(); });
  for (std::int64_t value : {1, 2, 3}) {
    ASSERT_TRUE(postItem(value));
  }
  ASSERT_TRUE(spinUntil([&] { return items.size() == 3; }));
  EXPECT_EQ(items, (std::vector<std::int64_t>{1, 2, 3}));

  const std::vector<logging::LogRecord> logged = logging::testing::recordsOf(testing::kTestListener);
  // A listener's own exception becomes one log record and does not reach the error callback, which
  // would fail the test.
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].level, logging::log_levels::kSevere);
  EXPECT_EQ(logged[0].message, messages::listenerFailed());
  ASSERT_TRUE(logged[0].error);
  EXPECT_EQ(logged[0].error->text, "page state gone");
}

// What a listener of one stream saw after an error item and a good item.
struct AfterAnErrorItem {
  // Only counts are kept, because the streams compared here carry different item types.
  int items = 0;
  int errors = 0;
  bool done = false;
};

class StreamItemErrorsTest : public testing::FakeEngineTest {
 protected:
  // Posts two faulty messages and then a good one, all before the loop is turned, and returns the
  // counts. The caller supplies a good item in the shape that the stream decodes.
  template <typename T>
  AfterAnErrorItem postErrorThenItem(LumenStream<T> stream, lumen_cobject* item) {
    AfterAnErrorItem seen;
    StreamSubscription subscription = stream.listen(
        testing::kTestListener, [&seen](const T&) { ++seen.items; },
        [&seen](const std::exception_ptr&) { ++seen.errors; }, [&seen] { seen.done = true; });
    EXPECT_TRUE(post(fake().sink_port, objects_.reply(1, objects_.text("device lost"))));
    // A second kind of fault: marked as an ordinary item, but its content cannot be decoded.
    EXPECT_TRUE(post(fake().sink_port, objects_.reply(0, objects_.text("not a record"))));
    post(fake().sink_port, objects_.reply(0, item));
    // A skipping stream reaches its one good item, while an ending stream reports done, so either
    // of them stops the wait.
    spinUntil([&seen] { return seen.done || seen.items == 1; });
    QCoreApplication::processEvents();
    return seen;
  }

  // Each call builds a new list of four reals. The signal record below needs seven of them.
  lumen_cobject* eq() {
    return objects_.list({objects_.real(1), objects_.real(2), objects_.real(3), objects_.real(4)});
  }
};

TEST_F(StreamItemErrorsTest, TheSignalAndLevelStreamsSkipErrorItemsAndOthersEndAtTheFirst) {
  struct Row {
    const char* name;
    // The stream is opened inside this function, so nothing happens on it until the row's turn
    // comes and the log has been cleared.
    std::function<AfterAnErrorItem()> run;
    bool skips;
  };
  const std::vector<Row> rows = {
      {"signal data",
       [this] {
         return postErrorThenItem(
             api().qxrootApiSignalDataCreateSignalStream(),
             objects_.list({objects_.integer(7), objects_.uint64s({7}), objects_.uint64s({}), eq(), eq(),
                            eq(), eq(), eq(), eq(), eq()}));
       },
       true},
      {"audio levels",
       [this] {
         return postErrorThenItem(api().qxrootApiAudioLevelsCreateLevelsStream(),
                                  objects_.list({objects_.float32s({-6.0F}), objects_.float32s({-60.0F})}));
       },
       true},
      {"app events",
       [this] {
         return postErrorThenItem(api().qxrootApiAppEventsCreateAppEventStream(),
                                  objects_.list({objects_.integer(0), objects_.integer(3)}));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logging::testing::recordedLog().clear();
    const AfterAnErrorItem seen = row.run();
    if (row.skips) {
      EXPECT_EQ(seen.items, 1) << "the item after the errors still arrives";
      // One error is the engine's "device lost" and the other is the text that could not be
      // decoded.
      EXPECT_EQ(seen.errors, 2);
      EXPECT_FALSE(seen.done);
      const std::vector<logging::LogRecord> logged = logging::testing::recordsOf(testing::kTestListener);
      // A skipped item is reported twice over: to the error callback and as a warning in the log,
      // hence two records for two faults.
      ASSERT_EQ(logged.size(), 2U);
      EXPECT_EQ(logged[0].level, logging::log_levels::kWarning);
      EXPECT_EQ(logged[0].message, messages::streamItemSkipped());
      ASSERT_TRUE(logged[0].error);
      EXPECT_EQ(logged[0].error->text, "EngineException(device lost)");
    } else {
      // The first fault ended the stream, so neither the undecodable text nor the good item behind
      // it reaches the listener.
      EXPECT_EQ(seen.items, 0);
      EXPECT_EQ(seen.errors, 1);
      EXPECT_TRUE(seen.done);
    }
  }
}

}  // namespace
}  // namespace glowmere::engine
