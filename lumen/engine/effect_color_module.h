#pragma once

#include <cstdint>
#include <vector>

#include "engine/effect_color.h"
#include "engine/effect_store.h"

// The effect_color module: stored colour schemes and the colours made from them. Failures are
// EngineFailure.
namespace lumen {

class EffectColorModule {
 public:
  explicit EffectColorModule(ColorSchemeStore& store) : store_(store) {}

  // A fixed colour: the engine keeps the given colour as it is.
  static EffectColor fromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RgbColor{r, g, b}; }
  // A new, unstored scheme with a fresh id and a colour for each of the seven roles.
  static EffectColorScheme create();

  void write(const EffectColorScheme& scheme);
  void deleteScheme(const EffectColorScheme& scheme);
  std::vector<EffectColorScheme> readAll();

 private:
  ColorSchemeStore& store_;
};

}  // namespace lumen
