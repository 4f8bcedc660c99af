/*
 * Lets tests drive the bridge's call handler directly in its three modes, all decoding 64-bit
 * integers. SetUp resets the fake and then initialises the bridge, so a test scripts fake()
 * afterwards, starts a call, and can use post() to send a message to a port from an engine thread.
 */
#pragma once

#include <gtest/gtest.h>

#include "bridge/bridge_test_support.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine::testing {

// A bridge initialised over the scripted fake engine, with one entry point per call mode, each
// read here with an integer result: scene_active_scene_id (asynchronous), effect_mix_create
// (synchronous) and create_app_event_stream (a stream of integers).
class FakeEngineTest : public ::testing::Test {
 protected:
  // The state is renewed before init so that the bridge starts on a clean fake, and the directory
  // scope lasts through the wait. A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override {
    fake_ = &freshFakeState();
    LibraryDirScope scope(FAKE_LUMEN_DIR);
    Awaited<int> init = awaitVoid(lib_.init());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  }

  LumenLibApiImpl& api() { return lib_.api(); }
  FakeLumenState& fake() { return *fake_; }

  QCoro::Task<std::int64_t> call(ErrorDecoder decodeError = decodeEngineError) {
    return api().handler().executeNormal(NormalCall<std::int64_t>{
        [this](std::int64_t port) { api().wire().wire__qxroot__api__scene__scene_active_scene_id(port); },
        {dco_decode_i_64, std::move(decodeError)}});
  }

  std::int64_t callSync() {
    return api().handler().executeSync(SyncCall<std::int64_t>{
        [this] { return api().wire().wire__qxroot__api__effect_mix__effect_mix_create(); },
        {dco_decode_i_64, decodeEngineError}});
  }

  LumenStream<std::int64_t> openStream() {
    return api().handler().executeStream(
        StreamCall<std::int64_t>{[this](std::int64_t port, StreamSink<std::int64_t>& sink) {
                                   api().wire().wire__qxroot__api__app_events__create_app_event_stream(
                                       port, api().platform().cst_encode_StreamSink(sink));
                                 },
                                 {dco_decode_i_64, decodeEngineError},
                                 {}});
  }

  bool post(std::int64_t port, lumen_cobject* message) { return postFromEngineThread(fake(), port, message); }

  CObjects objects_;

 private:
  // Not owned, and null until SetUp has run.
  FakeLumenState* fake_ = nullptr;
  LumenLib lib_;
};

}  // namespace glowmere::engine::testing
