#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "bridge/dco_decode.h"
#include "bridge/stand_in_fixture.h"

namespace glowmere::engine::testing {

// The stand-in bridge, with the helpers the tests of one engine module's operations share.
class EngineModuleTest : public StandInTest {
 protected:
  // A running engine keeps its store in this test's data folder; stopping it closes the store.
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
  }

  void TearDown() override {
    EXPECT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  // The engine's reply form of an argument tree of this kind, which the engine frees.
  WireValue echo(std::int32_t kind, void* tree) {
    return await(api().handler().executeNormal(
        NormalCall<WireValue>{[this, kind, tree](std::int64_t port) {
                                api().wire().wire__qxroot__api__testing__echo_wire(port, kind, tree);
                              },
                              {[](const WireValue& payload) { return payload; }, decodeEngineError}}));
  }

  // The value of an awaited call; a failure ends the test with its message.
  template <typename T>
  T await(QCoro::Task<T> task) {
    auto result = awaitTask(std::move(task));
    if (!result.value) {
      throw std::runtime_error(failureMessage(result.failure).toStdString());
    }
    return std::move(*result.value);
  }

  void awaitDone(QCoro::Task<void> task) {
    const auto result = awaitVoid(std::move(task));
    if (result.failure) {
      throw std::runtime_error(failureMessage(result.failure).toStdString());
    }
  }
};

}  // namespace glowmere::engine::testing
