#include "engine/engine_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace lumen {
namespace {

using namespace std::chrono_literals;

// Calls off an object's end to whoever holds the flag.
std::shared_ptr<void> onEnd(std::function<void()> ended) {
  return {nullptr, [ended = std::move(ended)](void*) { ended(); }};
}

// The engine over an empty store in a data folder of its own, removed afterwards.
class EngineRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) / "engine-root";
    std::filesystem::remove_all(folder_);
    setenv("LUMEN_DATA_DIR", folder_.c_str(), 1);
    setenv("LUMEN_EMPTY_STORE", "1", 1);
  }
  void TearDown() override {
    unsetenv("LUMEN_EMPTY_STORE");
    unsetenv("LUMEN_DATA_DIR");
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
};

// A call still queued as the engine goes runs while the world it may use is there; the engine's
// end starts by ending the MIDI streams, so the call is let through from there.
TEST_F(EngineRootTest, ACallQueuedAsTheEngineGoesRunsBeforeTheWorldGoes) {
  auto root = std::make_unique<EngineRoot>();
  std::atomic<bool> world_gone = false;
  root->world().streamLevels(
      [alive = onEnd([&world_gone] { world_gone = true; })](const AudioLevels&) { return true; });
  std::promise<void> midi_ended;
  root->world().midi().addListener(
      [ended = onEnd([&midi_ended] { midi_ended.set_value(); })](const MidiEvent&) { return true; });
  std::future<void> going = midi_ended.get_future();
  auto seen = std::make_shared<std::promise<bool>>();
  std::future<bool> saw_world = seen->get_future();
  root->queues().of("midi").submit([&going, &world_gone, seen] {
    const bool let_through = going.wait_for(60s) == std::future_status::ready;
    seen->set_value(let_through && !world_gone);
  });
  root.reset();
  EXPECT_TRUE(saw_world.get());
}

}  // namespace
}  // namespace lumen
