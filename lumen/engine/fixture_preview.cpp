/*
 * Renders an effect or a mix of layers into colour frames, and streams them through a periodic
 * producer. Changes of effect or scheme are serialized by runningMutex_, with mutex_ taken inside
 * it just long enough to copy or swap state. render copies the layers under mutex_ and draws from
 * the copy, so a change shows from the next frame on. The object is freed by its last release;
 * deleteObject only ends the stream.
 */
#include "engine/fixture_preview.h"

#include <algorithm>
#include <atomic>

#include "engine/layer_blend.h"

namespace lumen {

namespace {

// Counts the objects of the whole process. Relaxed order is enough, as no other data is published
// through it.
std::atomic<std::int64_t> liveObjects{0};

}  // namespace

FixturePreviewObject* FixturePreviewObject::create(std::uint32_t lightCount, Settings settings) {
  return new FixturePreviewObject(lightCount, std::move(settings));
}

FixturePreviewObject::FixturePreviewObject(std::uint32_t lightCount, Settings settings)
    : lightCount_(lightCount),
      settings_(std::move(settings)),
      scheme_{{}, {}, defaultRoles()},
      signals_(settings_.beat, settings_.frameInterval) {
  liveObjects.fetch_add(1, std::memory_order_relaxed);
}

FixturePreviewObject::~FixturePreviewObject() {
  // Joins the producer before the members it reads go away.
  producer_.reset();
  liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t FixturePreviewObject::liveCount() {
  return liveObjects.load(std::memory_order_relaxed);
}

void FixturePreviewObject::retain() {
  strong_.fetch_add(1, std::memory_order_relaxed);
}

void FixturePreviewObject::release() {
  // The acquire-release order makes what other threads did before their own release visible to the
  // thread that deletes.
  if (strong_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

std::int64_t FixturePreviewObject::nativeSize() const {
  return static_cast<std::int64_t>(sizeof(FixturePreviewObject)) +
         static_cast<std::int64_t>(lightCount_) * static_cast<std::int64_t>(sizeof(RgbColor));
}

void FixturePreviewObject::setColorScheme(const EffectColorScheme& scheme) {
  // Held for the whole call, so a concurrent runEffect cannot read the old scheme and install its
  // layer after this loop has passed.
  std::lock_guard running(runningMutex_);
  std::vector<Layer> layers;
  {
    std::lock_guard lock(mutex_);
    scheme_ = scheme;
    layers = layers_;
  }
  for (const Layer& layer : layers) {
    if (layer.effect) {
      layer.effect->setInputs(layer.parameters, scheme);
    }
  }
}

std::variant<std::shared_ptr<RunningEffect>, EffectError> FixturePreviewObject::runningEffectFor(
    const Effect& effect, const EffectColorScheme& scheme) {
  // An effect that already runs is given new inputs instead of being started again. If several
  // layers match, the last one is used. Callers hold runningMutex_, so the layers cannot be
  // replaced between this search and their own update.
  std::shared_ptr<RunningEffect> same;
  {
    std::lock_guard lock(mutex_);
    for (const Layer& layer : layers_) {
      if (layer.effect && layer.effect->runs(effect)) {
        same = layer.effect;
      }
    }
  }
  if (same) {
    same->setInputs(effect.parameters, scheme);
    return same;
  }
  return RunningEffect::start(effect, scheme, settings_.limits);
}

std::optional<EffectError> FixturePreviewObject::runEffect(const Effect& effect) {
  std::lock_guard running(runningMutex_);
  EffectColorScheme scheme;
  {
    std::lock_guard lock(mutex_);
    scheme = scheme_;
  }
  auto started = runningEffectFor(effect, scheme);
  // A refusal returns before layers_ is touched, so whatever was showing goes on.
  if (auto* refused = std::get_if<EffectError>(&started)) {
    return std::move(*refused);
  }
  std::lock_guard lock(mutex_);
  layers_ = {Layer{std::get<std::shared_ptr<RunningEffect>>(started), effect.parameters, {}, Blend::normal}};
  return std::nullopt;
}

void FixturePreviewObject::runEffectMix(const EffectMix& mix) {
  std::lock_guard running(runningMutex_);
  EffectColorScheme scheme;
  {
    std::lock_guard lock(mutex_);
    scheme = scheme_;
  }
  std::vector<Layer> layers;
  for (const lumen::Layer& source : mix.layers) {
    Layer layer{nullptr, {}, source.transforms, source.blend};
    if (source.effect) {
      auto started = runningEffectFor(*source.effect, scheme);
      if (auto* refused = std::get_if<EffectError>(&started)) {
        // A refused effect is reported and its layer kept without one; render skips it, and the
        // rest of the mix still shows.
        settings_.errors(*refused);
      } else {
        layer.effect = std::get<std::shared_ptr<RunningEffect>>(started);
        layer.parameters = source.effect->parameters;
      }
    }
    layers.push_back(std::move(layer));
  }
  std::lock_guard lock(mutex_);
  layers_ = std::move(layers);
}

std::vector<RgbColor> FixturePreviewObject::render(std::uint64_t index) {
  // Lets one render run at a time, since each call advances the shared signals_.
  std::lock_guard rendering(renderMutex_);
  std::vector<Layer> layers;
  {
    std::lock_guard lock(mutex_);
    layers = layers_;
  }
  // Effect time comes from the frame number, not from a clock: at a 20 ms interval, frame 50 is at
  // 1.0 second, however late it is drawn.
  const auto elapsed = settings_.frameInterval * static_cast<std::int64_t>(index);
  const FrameInput input{lightCount_, std::chrono::duration<double>(elapsed).count(), signals_.next()};
  std::vector<LightColor> lights(lightCount_);
  for (const Layer& layer : layers) {
    if (!layer.effect) {
      continue;
    }
    std::optional<std::vector<LightColor>> colors = layer.effect->render(input, settings_.errors);
    if (!colors) {
      continue;
    }
    double opacity = 1.0;
    applyTransforms(layer.transforms, input.signal, *colors, opacity);
    // An effect may return a different number of colours than there are lights. With 10 lights and
    // 8 colours, lights 8 and 9 keep what the lower layers gave them; surplus colours are ignored.
    const std::size_t count = std::min(lights.size(), colors->size());
    for (std::size_t light = 0; light < count; ++light) {
      lights[light] = blendOver(layer.blend, lights[light], (*colors)[light], opacity);
    }
  }
  std::vector<RgbColor> frame;
  frame.reserve(lights.size());
  for (const LightColor& light : lights) {
    frame.push_back(rgbColorOf(light));
  }
  return frame;
}

void FixturePreviewObject::stream(Emit emit, End end) {
  // Declared before the lock so that it is destroyed after the lock is released. Ending the old
  // producer waits for its callback, which takes mutex_ in render; doing that under the lock would
  // deadlock.
  std::unique_ptr<PeriodicProducer> replaced;
  std::lock_guard<std::mutex> lock(mutex_);
  if (deleted_) {
    end();
    return;
  }
  end_ = std::move(end);
  // Each new stream counts its frames from 0 again.
  auto next = std::make_shared<std::uint64_t>(0);
  replaced = std::move(producer_);
  producer_ = std::make_unique<PeriodicProducer>(
      settings_.frameInterval, [this, next, emit = std::move(emit)] { return emit(render((*next)++)); });
}

void FixturePreviewObject::deleteObject() {
  std::unique_ptr<PeriodicProducer> stopping;
  End end;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    deleted_ = true;
    stopping = std::move(producer_);
    end = std::move(end_);
  }
  // Outside the lock for the same reason as in stream, and before end(), so that no frame follows
  // the end.
  stopping.reset();
  if (end) {
    end();
  }
}

}  // namespace lumen
