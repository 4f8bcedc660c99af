#include "engine/fixture_preview.h"

#include <cmath>

namespace lumen {

namespace {

// Shown while no scheme was given.
const std::vector<PreviewColor> kDefaultPalette{{255, 255, 255}, {96, 96, 96}};

PreviewColor mix(const PreviewColor& a, const PreviewColor& b, double t) {
  const auto channel = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return PreviewColor{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

}  // namespace

FixturePreviewObject* FixturePreviewObject::create(std::uint32_t light_count,
                                                   std::chrono::milliseconds frame_interval) {
  return new FixturePreviewObject(light_count, frame_interval);
}

FixturePreviewObject::~FixturePreviewObject() {
  // Joins the producer before the members it reads go away.
  producer_.reset();
}

void FixturePreviewObject::retain() {
  strong_.fetch_add(1, std::memory_order_relaxed);
}

void FixturePreviewObject::release() {
  if (strong_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

std::int64_t FixturePreviewObject::nativeSize() const {
  return static_cast<std::int64_t>(sizeof(FixturePreviewObject)) +
         static_cast<std::int64_t>(light_count_) * static_cast<std::int64_t>(sizeof(PreviewColor));
}

void FixturePreviewObject::setPalette(std::vector<PreviewColor> palette) {
  std::lock_guard<std::mutex> lock(mutex_);
  palette_ = std::move(palette);
}

void FixturePreviewObject::run(PreviewProgram program) {
  std::lock_guard<std::mutex> lock(mutex_);
  program_ = program;
}

std::vector<PreviewColor> FixturePreviewObject::render(std::uint64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PreviewColor> frame(light_count_);
  if (!program_) {
    return frame;
  }
  const std::vector<PreviewColor>& palette = palette_.empty() ? kDefaultPalette : palette_;
  // The program picks speed and direction: the palette's gradient travels along the strip.
  const double speed = (1.0 + static_cast<double>(program_->seed % 7)) / 240.0;
  const double direction = (program_->seed & 8U) != 0 ? -1.0 : 1.0;
  const double shift = direction * speed * static_cast<double>(index);
  for (std::uint32_t light = 0; light < light_count_; ++light) {
    double position = static_cast<double>(light) / static_cast<double>(light_count_) + shift;
    position -= std::floor(position);
    const double scaled = position * static_cast<double>(palette.size());
    const auto first = static_cast<std::size_t>(scaled) % palette.size();
    frame[light] = mix(palette[first], palette[(first + 1) % palette.size()], scaled - std::floor(scaled));
  }
  return frame;
}

void FixturePreviewObject::stream(Emit emit, End end) {
  std::unique_ptr<PeriodicProducer> replaced;
  std::lock_guard<std::mutex> lock(mutex_);
  if (deleted_) {
    end();
    return;
  }
  end_ = std::move(end);
  auto next = std::make_shared<std::uint64_t>(0);
  replaced = std::move(producer_);
  producer_ = std::make_unique<PeriodicProducer>(
      frame_interval_, [this, next, emit = std::move(emit)] { return emit(render((*next)++)); });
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
  stopping.reset();
  if (end) {
    end();
  }
}

}  // namespace lumen
