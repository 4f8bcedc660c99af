/*
 * Checks the engine's status, error, event, window, onboarding and log records as plain values.
 * Text forms are compared from a table, equality and hashing are tried on values that differ in a
 * single respect, and hand-built wire lists are decoded and compared with records made directly.
 * Variants nest, an event holding a status that may hold an error, so several cases exercise the
 * inner value through the outer one. No engine is loaded.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/engine_status.h"
#include "bridge/api/logging.h"
#include "bridge/api/onboarding.h"
#include "bridge/api/ui.h"
#include "bridge/bridge_test_support.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::real;
using testing::text;

TEST(EngineRecords, TextFormsAreTheRecordsNameAndFields) {
  struct Row {
    QString actual;
    const char* expected;
  };
  // Nested variants print their inner value in full. The smallest 64-bit integer would expose any
  // narrowing of the id. A whole number keeps its decimal, so 1280 prints as 1280.0, and copyWith
  // keeps the width when it is given nullopt.
  const std::vector<Row> rows{
      {EngineError::audioDeviceNotFound().toString(), "EngineError.audioDeviceNotFound()"},
      {EngineError::unexpected("no device").toString(), "EngineError.unexpected(field0: no device)"},
      {EngineStatus::stopped().toString(), "EngineStatus.stopped()"},
      {EngineStatus::running().toString(), "EngineStatus.running()"},
      {EngineStatus::error(EngineError::audioDeviceNotFound()).toString(),
       "EngineStatus.error(field0: EngineError.audioDeviceNotFound())"},
      {AppEvent::sceneChanged(3).toString(), "AppEvent.sceneChanged(field0: 3)"},
      {AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::min()).toString(),
       "AppEvent.sceneChanged(field0: -9223372036854775808)"},
      {AppEvent::engineStatusChanged(EngineStatus::running()).toString(),
       "AppEvent.engineStatusChanged(field0: EngineStatus.running())"},
      {AppEvent::fixtureDeviceHealthChanged("Shelf").toString(),
       "AppEvent.fixtureDeviceHealthChanged(field0: Shelf)"},
      {UIConfig(1280, 720.5).toString(), "UIConfig(windowWidth: 1280.0, windowHeight: 720.5)"},
      {UIConfig(1280, 720).copyWith(std::nullopt, 1e-7).toString(),
       "UIConfig(windowWidth: 1280.0, windowHeight: 1e-07)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.actual, QString::fromUtf8(row.expected));
  }
}

TEST(EngineRecords, ValuesAreEqualByVariantAndFieldsAndHashAlike) {
  const AppEvent running = AppEvent::engineStatusChanged(EngineStatus::running());
  EXPECT_EQ(running, AppEvent::engineStatusChanged(EngineStatus::running()));
  // Equal values must have equal hashes, or a QSet would keep both of them; the nested status has
  // to count in the hash the same way as in equality.
  EXPECT_EQ(qHash(running), qHash(AppEvent::engineStatusChanged(EngineStatus::running())));
  EXPECT_NE(running, AppEvent::engineStatusChanged(EngineStatus::stopped()));
  EXPECT_NE(EngineStatus::error(EngineError::unexpected("a")),
            EngineStatus::error(EngineError::unexpected("b")));
  // The payloads look alike as text, 1 and "1", but belong to different variants.
  EXPECT_NE(AppEvent::sceneChanged(1), AppEvent::fixtureDeviceHealthChanged("1"));

  // The first and third entries are equal and collapse into one, so three values leave two.
  const QSet<OnboardingState> states{{false, std::nullopt}, {false, ""}, {false, std::nullopt}};
  EXPECT_EQ(states.size(), 2) << "an empty step is not the absent step";
  // copyWith replaces the first field and keeps the second, turning (2, 2) into (1, 2).
  EXPECT_EQ(UIConfig(1, 2), UIConfig(2, 2).copyWith(1.0));
}

TEST(EngineRecords, RepliesDecodeIntoTheRecords) {
  // Status tag 2 carries a further tagged list, the error, whose tag 1 carries the text.
  EXPECT_EQ(dco_decode_engine_status(list({integer(2), list({integer(1), text("gone")})})),
            EngineStatus::error(EngineError::unexpected("gone")));
  // The largest 64-bit integer has no exact double, so a decoder that went through floating point
  // would fail here.
  EXPECT_EQ(dco_decode_app_event(list({integer(0), integer(std::numeric_limits<std::int64_t>::max())})),
            AppEvent::sceneChanged(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(dco_decode_app_event(list({integer(1), list({integer(1)})})),
            AppEvent::engineStatusChanged(EngineStatus::running()));
  EXPECT_EQ(dco_decode_ui_config(list({real(1280.5), real(720)})), UIConfig(1280.5, 720));
  EXPECT_EQ(dco_decode_onboarding_state(list({WireValue{true}, WireValue{}})),
            (OnboardingState{true, std::nullopt}));
  // The fourth of the six fields is empty and must become nullopt, not an empty string.
  const QxbLogRecord record = dco_decode_qxb_log_record(
      list({text("WARN"), text("hot"), text("lumen::audio"), WireValue{}, text("audio.rs"), integer(12)}));
  EXPECT_EQ(record, (QxbLogRecord{"WARN", "hot", "lumen::audio", std::nullopt, "audio.rs", 12U}));
}

TEST(EngineRecords, MalformedRepliesFailWithTheirMessages) {
  // Statuses and events run out at tag 3 and errors at tag 2; a new variant means moving the
  // matching row.
  testing::expectDecodingFailures({
      {"a status tag past the last variant", [] { dco_decode_engine_status(list({integer(3)})); },
       messages::unreachable()},
      {"an event tag past the last variant",
       [] {
         dco_decode_app_event(list({integer(3), integer(1)}));
       },
       messages::unreachable()},
      {"an error tag past the last variant",
       [] {
         // The outer status tag is valid and the error inside it is not, so the failure has to
         // come up from the nested decoder.
         dco_decode_engine_status(list({integer(2), list({integer(2)})}));
       },
       messages::unreachable()},
      {"a window size of three fields",
       [] {
         dco_decode_ui_config(list({real(1), real(2), real(3)}));
       },
       messages::unexpectedArrLength(2, 3)},
      {"an onboarding state of one field", [] { dco_decode_onboarding_state(list({WireValue{false}})); },
       messages::unexpectedArrLength(2, 1)},
      {"a log record of five fields",
       [] {
         // An empty value is legal in the fourth place, so the length is what this row tests.
         dco_decode_qxb_log_record(list({text("a"), text("b"), text("c"), WireValue{}, WireValue{}}));
       },
       messages::unexpectedArrLength(6, 5)},
  });
}

}  // namespace
}  // namespace glowmere::engine
