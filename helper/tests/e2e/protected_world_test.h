#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helper_event_sequences.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::e2e {

// The events of a protected install up to the caller's exit followed by `events`.
inline std::vector<std::uint32_t> AfterCallerExit(const std::vector<std::uint32_t>& events) {
  return FollowedBy(kProtectedUntilCallerExit, events);
}

// A protected world of `kind` with the helper's endpoint registered, and a transaction id of its own.
class ProtectedWorldTest : public ::testing::Test {
 protected:
  explicit ProtectedWorldTest(ScenarioWorld::Kind kind = ScenarioWorld::Kind::protectedInstall)
      : world_(kind) {}

  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << ScenarioWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
    ASSERT_EQ(world_.runHelper({"--register-endpoint"}), ProcessEnd::Exited(0));
  }

  // Whether a SYSTEM recovery task of the transaction is still registered.
  bool taskRegistered() const { return !world_.tasksOf(transactionId_).empty(); }

  const std::string transactionId_ = testing::RandomTransactionId();
  ScenarioWorld world_;
};

}  // namespace hoistwarden::e2e
