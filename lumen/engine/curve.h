#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The engine's values of the transform module, in the order and numbering of the wire: union
// tags and enum indices are the enumerators' values.
namespace lumen {

enum class CurveType : std::int32_t { lowPass, highPass, bandPass, custom };
enum class EqBindingOption : std::int32_t { instant, average1, average2, average3, average4, average5 };
enum class Target : std::int32_t { opacity, brightness, saturation, hue };

// How a key is joined to the next key. step holds the key's value and jumps to the next value
// at the fraction field0 of the segment; bezier is a quadratic Bezier whose control level is
// field0; strokeBezier a cubic Bezier with the control levels field0 and field1; catmullRom
// passes through the neighbouring keys as well.
struct Interpolation {
  enum class Kind : std::int32_t { step, linear, cosine, catmullRom, bezier, strokeBezier };
  Kind kind = Kind::linear;
  double field0 = 0.0;
  double field1 = 0.0;

  bool operator==(const Interpolation&) const = default;
};

struct Key {
  double t = 0.0;
  double value = 0.0;
  Interpolation interpolation;

  bool operator==(const Key&) const = default;
};

struct Sample {
  double t = 0.0;
  double value = 0.0;

  bool operator==(const Sample&) const = default;
};

struct Curve {
  std::vector<Key> keys;

  bool operator==(const Curve&) const = default;
};

// lowPass and highPass use (frequency, width, min, max) = values[0..3]; bandPass uses
// (frequencyA, widthA, frequencyB, widthB, min, max) = values[0..5]; custom none.
struct CurveParameters {
  enum class Kind : std::int32_t { custom, lowPass, highPass, bandPass };
  Kind kind = Kind::custom;
  std::vector<double> values;

  bool operator==(const CurveParameters&) const = default;
};

struct Binding {
  enum class Kind : std::int32_t {
    beat,
    downbeat,
    eqHigh,
    eqMidHigh,
    eqMidLow,
    eqLow,
    highs,
    midHighs,
    midLows,
    lows
  };
  Kind kind = Kind::beat;
  // Only the four equaliser bands carry an option.
  std::optional<EqBindingOption> option;

  bool operator==(const Binding&) const = default;
};

struct LayerTransform {
  Curve curve;
  CurveParameters curveParameters;
  Binding binding;
  Target target = Target::opacity;

  bool operator==(const LayerTransform&) const = default;
};

}  // namespace lumen
