/*
 * Brings the effect copies in a mix's layers up to the library's current definition.
 * refreshEmbeddedCopies picks the copies that came from the given effect, refreshed rebuilds each
 * from the library, and carried puts the copy's own values back. Only the mix in memory changes;
 * the caller stores it, using the returned count to see whether it needs to.
 */
#include "engine/embedded_effects.h"

#include <algorithm>
#include <variant>

namespace lumen {

namespace {

// The copy's value carried into the new definition of one parameter.
EffectParameter carried(const EffectParameter& fresh, const EffectParameter& old) {
  // Both parameters must be of the same kind, or std::get throws; refreshed makes sure of this by
  // comparing index().
  EffectParameter result = fresh;
  if (auto* color = std::get_if<ColorParameter>(&result)) {
    color->value = std::get<ColorParameter>(old).value;
  } else if (auto* palette = std::get_if<PaletteParameter>(&result)) {
    palette->colors = std::get<PaletteParameter>(old).colors;
  } else if (auto* real = std::get_if<FloatParameter>(&result)) {
    // std::clamp needs its lower bound first, hence the min and max. With a new range of 0 to 4,
    // an old value of 6 becomes 4.
    real->value = std::clamp(std::get<FloatParameter>(old).value, std::min(real->min, real->max),
                             std::max(real->min, real->max));
  } else if (auto* integer = std::get_if<IntegerParameter>(&result)) {
    integer->value = std::clamp(std::get<IntegerParameter>(old).value, std::min(integer->min, integer->max),
                                std::max(integer->min, integer->max));
  } else {
    std::get<BooleanParameter>(result).value = std::get<BooleanParameter>(old).value;
  }
  return result;
}

Effect refreshed(const Effect& copy, const Effect& library) {
  // Starting from the library means new parameters arrive with their library values and dropped
  // ones vanish.
  Effect result = library;
  result.id = copy.id;
  result.embeddedFrom = library.id;
  for (EffectParameter& parameter : result.parameters) {
    const auto old =
        std::find_if(copy.parameters.begin(), copy.parameters.end(), [&](const EffectParameter& p) {
          return p.index() == parameter.index() && parameterName(p) == parameterName(parameter);
        });
    if (old != copy.parameters.end()) {
      parameter = carried(parameter, *old);
    }
  }
  return result;
}

}  // namespace

std::int64_t refreshEmbeddedCopies(EffectMix& mix, const Effect& library) {
  std::int64_t changed = 0;
  for (Layer& layer : mix.layers) {
    if (layer.effect && layer.effect->embeddedFrom == library.id) {
      Effect updated = refreshed(*layer.effect, library);
      // A copy that is already current is not counted, which spares its mix a needless write.
      if (updated != *layer.effect) {
        layer.effect = std::move(updated);
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace lumen
