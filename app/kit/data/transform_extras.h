#pragma once

#include <QPointF>

#include <optional>
#include <stdexcept>

#include "bridge/api/transform.h"

// Conversions and copies of the curve records that the curve controls edit.
namespace glowmere {

namespace SampleConversion {
// The point (t, value) of a sample.
QPointF toOffset(const engine::Sample& sample);
// A key at the sample, joined to the next by a bezier whose parameter is the sample's value.
engine::Key toKey(const engine::Sample& sample);
}  // namespace SampleConversion

namespace CurveExtras {
// A new curve holding a copy of every key: what an editor hands its owner.
engine::Curve deepCopy(const engine::Curve& curve);
}  // namespace CurveExtras

namespace KeyExtras {
struct Changes {
  std::optional<double> t = std::nullopt;
  std::optional<double> value = std::nullopt;
  std::optional<engine::Interpolation> interpolation = std::nullopt;
};
engine::Key copyWith(const engine::Key& key, const Changes& changes);
}  // namespace KeyExtras

// A binding that has no equaliser option, asked for one.
class UnsupportedEqBindingOption : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace TransformBindingUtil {
// The same equaliser band with `option`; any other binding throws UnsupportedEqBindingOption.
engine::Binding withEqBindingOption(const engine::Binding& binding, engine::EqBindingOption option);
}  // namespace TransformBindingUtil

}  // namespace glowmere
