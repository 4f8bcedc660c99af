#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "lumen/bridge_test_support.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine::testing {

// A bridge of its own on the engine stand-in, for the tests of one engine module's operations.
class EngineModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryDirScope scope(LUMEN_LIBRARY_DIR);
    const auto init = awaitTask(initLib());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  }

  LumenLibApiImpl& api() { return lib_.api(); }

  // The engine's reply form of an argument tree of this kind, which the engine frees.
  WireValue echo(std::int32_t kind, void* tree) {
    auto echoed = awaitTask(api().handler().executeNormal(
        NormalCall<WireValue>{[this, kind, tree](std::int64_t port) {
                                api().wire().call<void(std::int64_t, std::int32_t, void*)>(
                                    "wire__qxroot__api__testing__echo_wire", port, kind, tree);
                              },
                              {[](const WireValue& payload) { return payload; }, decodeEngineError}}));
    EXPECT_FALSE(echoed.failure) << failureMessage(echoed.failure).toStdString();
    return echoed.value.value_or(WireValue{});
  }

  // The value of an awaited call; a failure fails the test.
  template <typename T>
  T await(QCoro::Task<T> task) {
    auto result = awaitTask(std::move(task));
    EXPECT_FALSE(result.failure) << failureMessage(result.failure).toStdString();
    return std::move(*result.value);
  }

 private:
  QCoro::Task<int> initLib() {
    co_await lib_.init();
    co_return 0;
  }

  LumenLib lib_;
};

}  // namespace glowmere::engine::testing
