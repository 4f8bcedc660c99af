#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sstream>

#include "bridge/api/initialize.h"
#include "bridge/bridge_test_support.h"
#include "bridge/lumen_lib.h"
#include "logging/log_clock.h"
#include "logging/log_facility.h"

namespace glowmere::engine::testing {

// A bridge initialised over the engine stand-in, with its own app log and a data folder of its
// own (LUMEN_DATA_DIR), so the engine's store starts empty. The engine is stopped first: the
// stand-in keeps its state for the whole process, and stopping closes a store opened elsewhere.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("LUMEN_DATA_DIR", data_.path().toLocal8Bit());
    LibraryDirScope scope(LUMEN_LIBRARY_DIR);
    Awaited<int> init = awaitVoid(lib_.init());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
  }

  void TearDown() override { qunsetenv("LUMEN_DATA_DIR"); }

  LumenLibApiImpl& api() { return lib_.api(); }

  QTemporaryDir data_;
  logging::LogFacility facility_{logging::LogClock::system()};
  std::ostringstream echo_;

 private:
  LumenLib lib_{facility_, echo_};
};

}  // namespace glowmere::engine::testing
