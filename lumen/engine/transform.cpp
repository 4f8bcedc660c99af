/*
 * Builds curves from filter parameters and evaluates them at any t. curveFromParameters turns the
 * parameters into keys; valueAt finds the two keys around t and passes them to between, which
 * shapes the segment; interpolate repeats valueAt for a row of samples. No state is kept between
 * calls. The order of the parameter values is a convention shared by curveFromParameters and
 * parametersFromType: frequency and width for each edge, then min and max.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumen {

namespace {

// Clamps into [0, 1]; a NaN lands on 1 rather than travelling into the key positions.
double unit(double value) {
  return std::fmax(0.0, std::fmin(1.0, value));
}

Key key(double t, double value, Interpolation::Kind kind) {
  return Key{t, value, Interpolation{kind, 0.0, 0.0}};
}

struct Edge {
  double start;
  double end;
};

// The t range of an edge whose middle is at `frequency` and which spans `width`.
Edge edge(double frequency, double width) {
  // The sign of the width is ignored. Frequency 0.5 with width 0.2 gives 0.4 to 0.6; at frequency
  // 0.95 the end is cut off at 1, giving 0.85 to 1.
  const double half = std::fabs(width) / 2.0;
  return Edge{unit(frequency - half), unit(frequency + half)};
}

// The level between two keys at the fraction u of their segment, by the first key's
// interpolation; `before` and `after` are the levels of the keys around the segment.
double between(const Key& from, const Key& to, double before, double after, double u) {
  const double v0 = from.value;
  const double v1 = to.value;
  const Interpolation& how = from.interpolation;
  switch (how.kind) {
    case Interpolation::Kind::step:
      // Holds the first level until u reaches field0, then jumps. With field0 at 0 the second
      // level applies from the start of the segment.
      return u < unit(how.field0) ? v0 : v1;
    case Interpolation::Kind::linear:
      return v0 + (v1 - v0) * u;
    case Interpolation::Kind::cosine:
      // Eases in and out: u = 0.25 covers about 15 percent of the way, u = 0.5 exactly half.
      return v0 + (v1 - v0) * (1.0 - std::cos(std::numbers::pi * u)) / 2.0;
    case Interpolation::Kind::catmullRom:
      // Passes through v0 at u = 0 and v1 at u = 1. The neighbouring levels only set the slopes,
      // and the result may overshoot both keys because nothing clamps it.
      return 0.5 * (2.0 * v0 + (-before + v1) * u + (2.0 * before - 5.0 * v0 + 4.0 * v1 - after) * u * u +
                    (-before + 3.0 * v0 - 3.0 * v1 + after) * u * u * u);
    case Interpolation::Kind::bezier:
      // The fields of the Bezier kinds are control levels, not positions; u serves directly as the
      // curve parameter.
      return (1.0 - u) * (1.0 - u) * v0 + 2.0 * u * (1.0 - u) * how.field0 + u * u * v1;
    case Interpolation::Kind::strokeBezier:
      return (1.0 - u) * (1.0 - u) * (1.0 - u) * v0 + 3.0 * u * (1.0 - u) * (1.0 - u) * how.field0 +
             3.0 * u * u * (1.0 - u) * how.field1 + u * u * u * v1;
  }
  return v0;
}

}  // namespace

Curve Transform::curveFromParameters(const CurveParameters& parameters) {
  using K = Interpolation::Kind;
  const std::vector<double>& p = parameters.values;
  switch (parameters.kind) {
    case CurveParameters::Kind::custom:
      break;
    case CurveParameters::Kind::lowPass: {
      // Values are read with at(), so a list that is too short throws std::out_of_range instead of
      // reading past its end.
      const Edge fall = edge(p.at(0), p.at(1));
      const double min = p.at(2);
      const double max = p.at(3);
      // The cosine sits on the key that opens the edge, since a segment follows its first key. The
      // values 0.5, 0.2, 0, 1 hold level 1 up to 0.4, fall to 0 at 0.6 and stay there.
      return Curve{{key(0.0, max, K::linear), key(fall.start, max, K::cosine), key(fall.end, min, K::linear),
                    key(1.0, min, K::linear)}};
    }
    case CurveParameters::Kind::highPass: {
      const Edge rise = edge(p.at(0), p.at(1));
      const double min = p.at(2);
      const double max = p.at(3);
      return Curve{{key(0.0, min, K::linear), key(rise.start, min, K::cosine), key(rise.end, max, K::linear),
                    key(1.0, max, K::linear)}};
    }
    case CurveParameters::Kind::bandPass: {
      Edge rise = edge(p.at(0), p.at(1));
      Edge fall = edge(p.at(2), p.at(3));
      // The lower frequency becomes the rising edge whichever pair it came in, so exchanging the
      // two control points gives the same band.
      if (p.at(2) < p.at(0)) {
        std::swap(rise, fall);
      }
      // Overlapping edges meet at the top instead of crossing, so the keys stay in t order.
      fall.start = std::max(fall.start, rise.end);
      // A rise over 0.1 to 0.7 and a fall over 0.55 to 0.65 both end up closing at 0.7, which
      // makes the fall a vertical drop.
      fall.end = std::max(fall.end, fall.start);
      const double min = p.at(4);
      const double max = p.at(5);
      return Curve{{key(0.0, min, K::linear), key(rise.start, min, K::cosine), key(rise.end, max, K::linear),
                    key(fall.start, max, K::cosine), key(fall.end, min, K::linear),
                    key(1.0, min, K::linear)}};
    }
  }
  return Curve{{key(0.0, 0.0, K::linear), key(1.0, 1.0, K::linear)}};
}

CurveType Transform::curveType(const CurveParameters& parameters) {
  switch (parameters.kind) {
    case CurveParameters::Kind::lowPass:
      return CurveType::lowPass;
    case CurveParameters::Kind::highPass:
      return CurveType::highPass;
    case CurveParameters::Kind::bandPass:
      return CurveType::bandPass;
    case CurveParameters::Kind::custom:
      break;
  }
  return CurveType::custom;
}

CurveParameters Transform::parametersFromType(CurveType type) {
  switch (type) {
    case CurveType::lowPass:
      // Gives an edge from 0.4 to 0.6 between levels 0 and 1; the band below rises over 0.2 to 0.4
      // and falls over 0.6 to 0.8.
      return CurveParameters{CurveParameters::Kind::lowPass, {0.5, 0.2, 0.0, 1.0}};
    case CurveType::highPass:
      return CurveParameters{CurveParameters::Kind::highPass, {0.5, 0.2, 0.0, 1.0}};
    case CurveType::bandPass:
      return CurveParameters{CurveParameters::Kind::bandPass, {0.3, 0.2, 0.7, 0.2, 0.0, 1.0}};
    case CurveType::custom:
      break;
  }
  return CurveParameters{CurveParameters::Kind::custom, {}};
}

double Transform::valueAt(const Curve& curve, double t) {
  const std::vector<Key>& keys = curve.keys;
  if (keys.empty()) {
    return 0.0;
  }
  // The first key beyond t; the segment runs from the key before it. A linear walk keeps keys
  // that are out of order (or NaN) from sending the search anywhere undefined.
  const auto next = std::find_if(keys.begin(), keys.end(), [t](const Key& k) { return k.t > t; });
  // A t before the first key has no segment to its left. A NaN t compares false with every key and
  // so takes the last key's level below.
  if (next == keys.begin()) {
    return keys.front().value;
  }
  if (next == keys.end()) {
    return keys.back().value;
  }
  const auto from = std::prev(next);
  // At either end of the curve the segment's own key stands in for the missing neighbour.
  const double before = from == keys.begin() ? from->value : std::prev(from)->value;
  const double after = std::next(next) == keys.end() ? next->value : std::next(next)->value;
  // The divisor cannot be zero: next lies beyond t and the key before it does not. Of several keys
  // at the same t, the last one opens the segment.
  const double u = (t - from->t) / (next->t - from->t);
  return between(*from, *next, before, after, u);
}

std::vector<Sample> Transform::interpolate(const Curve& curve, double start, double end,
                                           std::uint32_t count) {
  std::vector<Sample> samples;
  samples.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The last sample takes end itself, so rounding cannot miss it. A single sample sits at start,
    // which also avoids dividing by zero; a count of 0 gives an empty list.
    const double t = i + 1 == count
                         ? (count == 1 ? start : end)
                         : start + (end - start) * static_cast<double>(i) / static_cast<double>(count - 1);
    samples.push_back(Sample{t, valueAt(curve, t)});
  }
  return samples;
}

LayerTransform Transform::createLayerTransform(const CurveParameters& parameters) {
  return LayerTransform{curveFromParameters(parameters), parameters,
                        Binding{Binding::Kind::beat, std::nullopt}, Target::opacity};
}

}  // namespace lumen
