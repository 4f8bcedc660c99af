/*
 * Builds new curve records from existing ones and leaves its arguments unchanged. Samples become
 * points or keys, curves and keys are copied field by field, and a binding is rebuilt around
 * another equaliser option.
 */
#include "kit/data/transform_extras.h"

#include <variant>

#include "bridge/overloaded.h"

namespace glowmere {

QPointF SampleConversion::toOffset(const engine::Sample& sample) {
  return {sample.t, sample.value};
}

engine::Key SampleConversion::toKey(const engine::Sample& sample) {
  return engine::Key{sample.t, sample.value, engine::Interpolation::bezier(sample.value)};
}

engine::Curve CurveExtras::deepCopy(const engine::Curve& curve) {
  std::vector<engine::Key> keys;
  keys.reserve(curve.field0().size());
  for (const engine::Key& key : curve.field0()) {
    keys.push_back(engine::Key{key.t, key.value, key.interpolation});
  }
  return engine::Curve(std::move(keys));
}

engine::Key KeyExtras::copyWith(const engine::Key& key, const Changes& changes) {
  // A field counts as changed when its optional is set, whatever it holds: a value of 0 replaces
  // the old one, while an unset field keeps the key's own.
  return engine::Key{changes.t.value_or(key.t), changes.value.value_or(key.value),
                     changes.interpolation.value_or(key.interpolation)};
}

engine::Binding TransformBindingUtil::withEqBindingOption(const engine::Binding& binding,
                                                          engine::EqBindingOption option) {
  using engine::Binding;
  // Only the kind of band is taken from the old binding; its previous option is dropped. The exact
  // overloads win over the generic lambda, which catches the remaining kinds, so a new equaliser
  // kind needs its own overload here or it ends in the throw below.
  const std::optional<Binding> banded = std::visit(
      engine::Overloaded{
          [&](const engine::Binding_EqHigh&) -> std::optional<Binding> { return Binding::eqHigh(option); },
          [&](const engine::Binding_EqMidHigh&) -> std::optional<Binding> {
            return Binding::eqMidHigh(option);
          },
          [&](const engine::Binding_EqMidLow&) -> std::optional<Binding> {
            return Binding::eqMidLow(option);
          },
          [&](const engine::Binding_EqLow&) -> std::optional<Binding> { return Binding::eqLow(option); },
          [](const auto&) -> std::optional<Binding> { return std::nullopt; }},
      binding.variant());
  if (!banded) {
    throw UnsupportedEqBindingOption("Binding " + binding.toString().toStdString() +
                                     " does not support EqBindingOption");
  }
  return *banded;
}

}  // namespace glowmere
