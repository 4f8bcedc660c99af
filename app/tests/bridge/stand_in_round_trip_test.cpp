#include <gtest/gtest.h>

#include "bridge/bridge_test_support.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {
namespace {

using testing::awaitTask;

// The engine stand-in answers from its worker threads through the posting function.
TEST(StandInRoundTrip, AnswersAsynchronousAndSynchronousCalls) {
  testing::LibraryDirScope scope(LUMEN_LIBRARY_DIR);
  LumenLib lib;
  const auto init = testing::awaitVoid(lib.init());
  ASSERT_FALSE(init.failure) << testing::failureMessage(init.failure).toStdString();
  LumenLibApiImpl& api = lib.api();

  // QCoro tasks start eagerly, so all three requests are issued before the first is awaited.
  // Distinct values show that replies reach their own callers, and -8 that the sign survives.
  std::vector<QCoro::Task<std::int64_t>> calls;
  for (std::int64_t value : {7, -8, 9}) {
    calls.push_back(api.handler().executeNormal(NormalCall<std::int64_t>{
        [&api, value](std::int64_t port) { api.wire().wire__qxroot__api__testing__echo(port, value); },
        {dco_decode_i_64, {}}}));
  }
  EXPECT_EQ(awaitTask(std::move(calls[0])).value, 7);
  EXPECT_EQ(awaitTask(std::move(calls[1])).value, -8);
  EXPECT_EQ(awaitTask(std::move(calls[2])).value, 9);

  const std::int64_t echoed = api.handler().executeSync(SyncCall<std::int64_t>{
      [&api] { return api.wire().wire__qxroot__api__testing__echo_sync(11); }, {dco_decode_i_64, {}}});
  EXPECT_EQ(echoed, 11);
}

}  // namespace
}  // namespace glowmere::engine
