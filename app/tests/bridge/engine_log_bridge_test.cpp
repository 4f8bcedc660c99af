/*
 * Checks both directions of logging between the app and a fake engine: engine records that become
 * app log records, and app records echoed to a text stream. init() connects the bridge and must
 * run first in a test, as it sets fake_ and opens the port that postRecord() posts to. Engine
 * records arrive from another thread, so tests wait until records_ has filled before reading it.
 * Echoed text is read straight after logging, without a wait.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "bridge/engine_log_bridge.h"
#include "bridge/lumen_lib.h"
#include "logging/log_facility.h"
#include "logging/logger.h"

namespace glowmere::engine {
namespace {

using testing::awaitVoid;
using testing::failureMessage;

// A bridge over the scripted fake engine with an app log of its own; the test posts engine log
// records to the stream the bridge opened.
class EngineLogBridgeTest : public ::testing::Test {
 protected:
  // The echo flag and the subscription are set before the bridge starts, so they already hold
  // during its initialisation. The directory scope lasts until init has been awaited, so the
  // library is looked up in the fake's folder.
  void init(bool echo_log) {
    fake_ = &testing::freshFakeState();
    fake_->echo_log = echo_log;
    facility_.subscribe([this](const logging::LogRecord& record) { records_.push_back(record); });
    testing::LibraryDirScope scope(FAKE_LUMEN_DIR);
    const auto init = awaitVoid(lib_.init());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  }

  // Posts a success reply with the six entries a log record must have: level, message, tag and
  // three nulls.
  void postRecord(const std::string& level, const std::string& message, const std::string& tag) {
    testing::postFromEngineThread(
        *fake_, fake_->log_sink_port,
        objects_.reply(0, objects_.list({objects_.text(level), objects_.text(message), objects_.text(tag),
                                         objects_.null(), objects_.null(), objects_.null()})));
  }

  FakeLumenState* fake_ = nullptr;
  testing::CObjects objects_;
  logging::LogFacility facility_{logging::LogClock::system()};
  std::vector<logging::LogRecord> records_;
  std::ostringstream echo_;
  // Declared last because it is built from facility_ and echo_. It is also destroyed first, while
  // the log, the records and the echo stream still exist.
  LumenLib lib_{facility_, echo_};
};

TEST_F(EngineLogBridgeTest, OpensTheStreamAtTheEnginesMaximumLevel) {
  init(false);
  EXPECT_STREQ(fake_->log_level, "TRACE");
  EXPECT_NE(fake_->log_sink_port, 0);
}

TEST_F(EngineLogBridgeTest, LogsEngineRecordsUnderTheirTagAtTheMappedLevelInOrder) {
  init(false);
  struct Row {
    const char* engine_level;
    logging::LogLevel app_level;
  };
  // Level names match in upper or lower case, and an unknown or empty name falls back to info. Of
  // the eight rows, the two below info are filtered out.
  const std::vector<Row> rows{
      {"TRACE", logging::log_levels::kFiner},     {"DEBUG", logging::log_levels::kFine},
      {"Info", logging::log_levels::kInfo},       {"warn", logging::log_levels::kWarning},
      {"WARNING", logging::log_levels::kWarning}, {"error", logging::log_levels::kSevere},
      {"Critical", logging::log_levels::kInfo},   {"", logging::log_levels::kInfo},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.engine_level);
    EXPECT_EQ(mapEngineLogLevel(QString::fromLatin1(row.engine_level)), row.app_level);
    postRecord(row.engine_level, std::string("record ") + row.engine_level, "lumen::scene");
  }
  // The root level INFO keeps all but the TRACE and DEBUG records.
  ASSERT_TRUE(testing::spinUntil([this] { return records_.size() == 6; }));
  const std::vector<QString> kept{"record Info",  "record warn",     "record WARNING",
                                  "record error", "record Critical", "record "};
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(records_[i].message, kept[i]);
    EXPECT_EQ(records_[i].loggerName, QStringLiteral("lumen::scene"));
    // "record " is seven characters long, so mid(7) leaves the level: "record warn" gives "warn",
    // and the last message gives an empty string, which maps to info.
    EXPECT_EQ(records_[i].level, mapEngineLogLevel(kept[i].mid(7)));
  }
}

TEST_F(EngineLogBridgeTest, AMalformedRecordIsLoggedAsSevereAndEndsTheStream) {
  init(false);
  testing::postFromEngineThread(
      *fake_, fake_->log_sink_port,
      objects_.reply(0, objects_.list({objects_.text("INFO"), objects_.text("short")})));
  ASSERT_TRUE(testing::spinUntil([this] { return !records_.empty(); }));
  EXPECT_EQ(records_[0].loggerName, QString::fromLatin1(kEngineLogBridgeLogger));
  EXPECT_EQ(records_[0].level, logging::log_levels::kSevere);
  EXPECT_EQ(records_[0].message, messages::unexpectedArrLength(6, 2));
  ASSERT_TRUE(records_[0].error);

  // This record is well formed, so the post can fail only because the malformed one before it
  // closed the port.
  EXPECT_FALSE(testing::postFromEngineThread(
      *fake_, fake_->log_sink_port,
      objects_.reply(0, objects_.list({objects_.text("INFO"), objects_.text("late"), objects_.text("t"),
                                       objects_.null(), objects_.null(), objects_.null()}))))
      << "the ended stream's port is closed";
}

TEST_F(EngineLogBridgeTest, EchoesEveryAppRecordWhenTheEngineAsks) {
  init(true);
  logging::Logger("glowmere.pages", facility_).log(logging::log_levels::kWarning, "shown");
  logging::Logger("", facility_).log(logging::log_levels::kInfo, "rooted");
  const std::string echoed = echo_.str();
  EXPECT_NE(echoed.find("WARNING: "), std::string::npos) << echoed;
  EXPECT_NE(echoed.find(": glowmere.pages: shown\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find(": root: rooted\n"), std::string::npos) << echoed;
}

TEST_F(EngineLogBridgeTest, EchoesNothingWhenTheEngineDoesNotAsk) {
  init(false);
  // A warning passes the root level INFO, so the empty echo is not a result of level filtering.
  logging::Logger("glowmere.pages", facility_).log(logging::log_levels::kWarning, "kept quiet");
  EXPECT_TRUE(echo_.str().empty());
}

}  // namespace
}  // namespace glowmere::engine
