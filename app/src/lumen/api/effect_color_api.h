#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "src/lumen/api/effect_color.h"

namespace glowmere::engine {

// The operations of the engine module `effect_color`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class EffectColorApi {
 public:
  virtual ~EffectColorApi() = default;

  virtual QCoro::Task<EffectColor> qxrootApiEffectColorEffectColorFromRgb(std::uint8_t red,
                                                                          std::uint8_t green,
                                                                          std::uint8_t blue) = 0;
  virtual EffectColorScheme qxrootApiEffectColorEffectColorSchemeCreate() = 0;
  virtual QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeWrite(const EffectColorScheme& scheme) = 0;
  virtual QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeDelete(const EffectColorScheme& scheme) = 0;
  virtual RgbColor qxrootApiEffectColorEffectColorSchemeGetColor(const EffectColorScheme& scheme,
                                                                 const ColorReference& reference) = 0;
  virtual QCoro::Task<std::vector<EffectColorScheme>> qxrootApiEffectColorEffectColorSchemeReadAll() = 0;
};

}  // namespace glowmere::engine
