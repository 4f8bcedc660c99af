#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "engine/effect.h"
#include "engine/effect_color.h"
#include "engine/effect_errors.h"
#include "engine/effect_mix.h"
#include "engine/frame_signal.h"
#include "engine/periodic_producer.h"
#include "engine/running_effect.h"

// The fixture-preview module: an engine object that renders an effect, or the layers of an effect
// mix, in the colours of a scheme for a short virtual strip of lights, held by reference count.
// The application's handle owns one strong reference, every call in flight one more; the object
// is destroyed when the last is given back, from whichever thread. Its frames are rendered on a
// thread of its own, so a slow script never holds up the engine's other work.
namespace lumen {

class FixturePreviewObject {
 public:
  // Receives one frame; false when its port closed.
  using Emit = std::function<bool(const std::vector<RgbColor>&)>;
  using End = std::function<void()>;

  struct Settings {
    std::chrono::milliseconds frameInterval{16};
    // The beat of the synthetic audio the transforms and scripts follow.
    std::chrono::milliseconds beat{500};
    ScriptLimits limits;
    // Receives the reports of the effects' failures while they run.
    EffectErrorSink errors;
  };

  // A new object holding one strong reference, the one the creating call hands out.
  static FixturePreviewObject* create(std::uint32_t lightCount, Settings settings);

  void retain();
  // Destroys the object when this was the last reference.
  void release();
  std::int64_t strongCount() const { return strong_.load(); }
  // How many preview objects exist in the process: the tests' check that none is left behind.
  static std::int64_t liveCount();

  std::uint32_t lightCount() const { return lightCount_; }
  // The engine's size hint: the bytes of one frame.
  std::int64_t nativeSize() const;

  // The scheme the effects' colour references resolve in; the default scheme until one is given.
  void setColorScheme(const EffectColorScheme& scheme);
  // Runs the effect alone in place of what ran. An effect that cannot start (a compile error, a
  // script whose top level fails) is refused with its error, and what ran goes on.
  std::optional<EffectError> runEffect(const Effect& effect);
  // Runs the mix's layers in place of what ran. A layer whose effect cannot start is reported to
  // the errors and shows nothing; a layer without an effect shows nothing.
  void runEffectMix(const EffectMix& mix);

  // The next frame, `index` frame intervals after the first: exactly lightCount() colours, the
  // layers blended in order, the first at the bottom, over dark lights. Frames are rendered in
  // turn, from one thread at a time.
  std::vector<RgbColor> render(std::uint64_t index);

  // Sends a frame every frame interval to `emit` until the port closes or the object is deleted
  // or destroyed; `end` is called when delete ends the stream. A later call replaces the stream.
  void stream(Emit emit, End end);
  // The engine's delete: stops rendering and ends the stream. The references stay as they are.
  void deleteObject();

 private:
  struct Layer {
    // None when the layer has no effect, or its effect could not start.
    std::shared_ptr<RunningEffect> effect;
    std::vector<EffectParameter> parameters;
    std::vector<LayerTransform> transforms;
    Blend blend = Blend::normal;
  };

  FixturePreviewObject(std::uint32_t lightCount, Settings settings);
  ~FixturePreviewObject();

  // A running effect for `effect`: the one of the current layers that runs the same program, given
  // the new parameters, or a new one.
  std::variant<std::shared_ptr<RunningEffect>, EffectError> runningEffectFor(const Effect& effect,
                                                                             const EffectColorScheme& scheme);

  std::atomic<std::int64_t> strong_{1};
  const std::uint32_t lightCount_;
  const Settings settings_;
  // Serialises the calls that replace what runs.
  std::mutex runningMutex_;
  mutable std::mutex mutex_;
  EffectColorScheme scheme_;
  std::vector<Layer> layers_;
  bool deleted_ = false;
  End end_;
  std::unique_ptr<PeriodicProducer> producer_;
  // Held while a frame renders: frames are rendered one at a time, in order.
  std::mutex renderMutex_;
  FrameSignals signals_;
};

}  // namespace lumen
