/*
 * Drives a LumenStream by posting raw replies to its port through the fake engine and recording
 * what the listener receives. Each reply carries an action number: 0 wraps an item, 1 and 3 are
 * failures, and 2 ends the stream. The return value of a post tells whether the port still accepts
 * messages, which is how the tests observe that a stream has closed it.
 */
#include <gtest/gtest.h>

#include "lumen/fake_engine_fixture.h"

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
  // The callbacks hold a reference to seen, so it must outlive the subscription; the tests declare
  // it first.
  StreamSubscription listenInto(LumenStream<std::int64_t>& stream, Seen& seen) {
    return stream.listen([&seen](std::int64_t item) { seen.items.push_back(item); },
                         [&seen](std::exception_ptr error) { seen.error = error; },
                         [&seen] { seen.done = true; });
  }
  // Returns whether the port took the message, not whether a listener received it.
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
  // Runs the event loop while nobody listens, so items that were read and dropped too early would
  // be missing below.
  QCoreApplication::processEvents();

  Seen seen;
  StreamSubscription subscription = listenInto(stream, seen);
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 3; }));
  EXPECT_EQ(seen.items, (std::vector<std::int64_t>{1, 2, 3}));
  ASSERT_TRUE(postItem(4));
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 4; }));
  EXPECT_FALSE(seen.done);
  subscription.cancel();
}

// Each row posts item 1, its own last message and item 2. Only item 1 may arrive, and done must be
// set after a failure just as after a normal end.
TEST_F(LumenStreamTest, AFailureEndsTheStreamAndLaterItemsAreNotDelivered) {
  struct Row {
    const char* name;
    std::function<lumen_cobject*(testing::CObjects&)> last;
    bool engine_error;
    // Empty for the plain end, where no error reaches the listener.
    QString message;
  };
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
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.items, std::vector<std::int64_t>{1});
    EXPECT_EQ(failureMessage(seen.error), row.message);
    // Only action 1 arrives as an EngineException; the panic and the decoding failure must have
    // another type.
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
  // Gives a paused stream two chances to deliver, so the empty list is not just a matter of
  // timing.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.items.empty()) << "nothing is read while paused";
  subscription.resume();
  ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 2; }));
  EXPECT_EQ(seen.items, (std::vector<std::int64_t>{1, 2}));

  subscription.cancel();
  EXPECT_FALSE(postItem(3)) << "the engine sees its post fail once the listener cancelled";
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.items.size(), 2U);
  EXPECT_FALSE(seen.done);
}

TEST_F(LumenStreamTest, AdmitsASingleListener) {
  LumenStream<std::int64_t> stream = openStream();
  Seen seen;
  StreamSubscription subscription = listenInto(stream, seen);
  // Caught by hand because the message is compared as well as the type.
  try {
    listenInto(stream, seen);
    FAIL() << "a second listener must be refused";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), messages::streamListenedTwice());
  }
  subscription.cancel();
}

TEST_F(LumenStreamTest, AStreamNobodyHoldsClosesItsPort) {
  // The returned stream is a temporary and is destroyed here, while the fake still remembers its
  // port number for the post below.
  openStream();
  EXPECT_FALSE(postItem(1));
}

}  // namespace
}  // namespace glowmere::engine
