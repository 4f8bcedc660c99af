/*
 * Maps the window size to two separate settings, held as doubles in the store and floats in the
 * config.
 */
#include "engine/ui.h"

namespace lumen {

namespace {

constexpr const char* kWidth = "ui.window_width";
constexpr const char* kHeight = "ui.window_height";

// A missing value or one of another type gives the fallback, so width and height fall back
// independently.
float realOr(const std::optional<StoreValue>& value, float fallback) {
  const double* real = value ? std::get_if<double>(&*value) : nullptr;
  return real != nullptr ? static_cast<float>(*real) : fallback;
}

}  // namespace

UiConfig UiSettings::read() {
  const UiConfig defaults;
  return UiConfig{realOr(store_.read(kWidth), defaults.windowWidth),
                  realOr(store_.read(kHeight), defaults.windowHeight)};
}

void UiSettings::write(const UiConfig& config) {
  store_.write({{kWidth, static_cast<double>(config.windowWidth)},
                {kHeight, static_cast<double>(config.windowHeight)}});
}

}  // namespace lumen
