#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/periodic_producer.h"

// The fixture-preview module: an engine object that renders a short virtual strip of lights,
// held by reference count. The application's handle owns one strong reference, every call in
// flight one more; the object is destroyed when the last is given back, from whichever thread.
namespace lumen {

struct PreviewColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const PreviewColor&) const = default;
};

// What the preview runs, reduced to what the renderer needs: an identity that picks the motion
// (from the effect or the mix), and the colours it cycles through (from the scheme).
struct PreviewProgram {
  std::uint64_t seed = 0;
};

class FixturePreviewObject {
 public:
  // Receives one frame; false when its port closed.
  using Emit = std::function<bool(const std::vector<PreviewColor>&)>;
  using End = std::function<void()>;

  // A new object holding one strong reference, the one the creating call hands out.
  static FixturePreviewObject* create(std::uint32_t light_count, std::chrono::milliseconds frame_interval);

  void retain();
  // Destroys the object when this was the last reference.
  void release();
  std::int64_t strongCount() const { return strong_.load(); }

  std::uint32_t lightCount() const { return light_count_; }
  // The engine's size hint: the bytes of one frame.
  std::int64_t nativeSize() const;

  void setPalette(std::vector<PreviewColor> palette);
  void run(PreviewProgram program);

  // Frame `index` of what is shown now: exactly lightCount() colours; dark until a program runs.
  std::vector<PreviewColor> render(std::uint64_t index) const;

  // Sends a frame every frame interval to `emit` until the port closes or the object is deleted
  // or destroyed; `end` is called when delete ends the stream. A later call replaces the stream.
  void stream(Emit emit, End end);
  // The engine's delete: stops rendering and ends the stream. The references stay as they are.
  void deleteObject();

 private:
  FixturePreviewObject(std::uint32_t light_count, std::chrono::milliseconds frame_interval)
      : light_count_(light_count), frame_interval_(frame_interval) {}
  ~FixturePreviewObject();

  std::atomic<std::int64_t> strong_{1};
  const std::uint32_t light_count_;
  const std::chrono::milliseconds frame_interval_;
  mutable std::mutex mutex_;
  std::vector<PreviewColor> palette_;
  std::optional<PreviewProgram> program_;
  bool deleted_ = false;
  End end_;
  std::unique_ptr<PeriodicProducer> producer_;
};

}  // namespace lumen
