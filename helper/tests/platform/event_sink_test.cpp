/*
 * Tests how the current event sink is swapped and put back. A recording sink takes over while it
 * lives, events written through the current sink reach it, and the earlier sink returns when it
 * goes out of scope or when null is installed.
 */
#include "platform/event_sink.h"

#include <gtest/gtest.h>

#include "platform/test_seam.h"
#include "recording_event_sink.h"

namespace hoistwarden::platform {
namespace {

TEST(EventSink, AReplacedSinkReceivesEventsAndThePreviousSinkReturnsAfterwards) {
  EventSink& system_sink = CurrentEventSink();
  {
    testing::RecordingEventSink recorder;
    // Compares addresses, so a copy of the recorder would not pass.
    EXPECT_EQ(&CurrentEventSink(), &recorder);
    CurrentEventSink().write("Test.Source", 1234, EventType::error, "a failure");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].source, "Test.Source");
    EXPECT_EQ(recorder.events[0].id, 1234u);
    EXPECT_EQ(recorder.events[0].type, EventType::error);
    EXPECT_EQ(recorder.events[0].text, "a failure");
  }
  EXPECT_EQ(&CurrentEventSink(), &system_sink);
}

TEST(EventSink, ReplacingWithNullRestoresTheSystemLog) {
  EventSink& system_sink = CurrentEventSink();
  testing::RecordingEventSink recorder;
  // Installing hands back the sink that was current until then, here the recorder, which is still
  // alive but must receive nothing more.
  EXPECT_EQ(TestSeam<EventSink>::Install(nullptr), &recorder);
  EXPECT_EQ(&CurrentEventSink(), &system_sink);
  // The system log is best effort: writing without a log daemon must simply return.
  CurrentEventSink().write("Test.Source", 1000, EventType::information, "system log reached");
  EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace hoistwarden::platform
