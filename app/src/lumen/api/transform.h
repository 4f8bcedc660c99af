#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/lumen/wire_value.h"

// The engine module `transform`: how one property of an effect-mix layer follows the audio
// signal. The engine does all curve mathematics; these records are only held, compared, encoded
// and decoded here.
namespace glowmere::engine {

enum class CurveType { lowPass, highPass, bandPass, custom };
enum class EqBindingOption { instant, average1, average2, average3, average4, average5 };
enum class Target { opacity, brightness, saturation, hue };

QString toString(CurveType value);
QString toString(EqBindingOption value);
QString toString(Target value);

// How the engine joins a key to the next one. The numbers of step, bezier and strokeBezier are
// the engine's.
class Interpolation {
 public:
  enum class Kind { step, linear, cosine, catmullRom, bezier, strokeBezier };

  static Interpolation step(double field0) { return {Kind::step, field0, 0.0}; }
  static Interpolation linear() { return {Kind::linear, 0.0, 0.0}; }
  static Interpolation cosine() { return {Kind::cosine, 0.0, 0.0}; }
  static Interpolation catmullRom() { return {Kind::catmullRom, 0.0, 0.0}; }
  static Interpolation bezier(double field0) { return {Kind::bezier, field0, 0.0}; }
  static Interpolation strokeBezier(double field0, double field1) {
    return {Kind::strokeBezier, field0, field1};
  }

  Kind kind() const { return kind_; }
  // Held by step, bezier and strokeBezier; zero for the others.
  double field0() const { return field0_; }
  // Held by strokeBezier; zero for the others.
  double field1() const { return field1_; }

  bool operator==(const Interpolation& other) const;
  QString toString() const;

 private:
  Interpolation(Kind kind, double field0, double field1) : kind_(kind), field0_(field0), field1_(field1) {}
  Kind kind_;
  double field0_;
  double field1_;
};

// The filter that generated a curve. lowPass and highPass hold (frequency, width, min, max),
// bandPass (frequencyA, widthA, frequencyB, widthB, min, max), custom nothing.
class CurveParameters {
 public:
  enum class Kind { custom, lowPass, highPass, bandPass };

  static CurveParameters custom() { return CurveParameters(Kind::custom, {}); }
  static CurveParameters lowPass(double frequency, double width, double min, double max) {
    return CurveParameters(Kind::lowPass, {frequency, width, min, max});
  }
  static CurveParameters highPass(double frequency, double width, double min, double max) {
    return CurveParameters(Kind::highPass, {frequency, width, min, max});
  }
  static CurveParameters bandPass(double frequency_a, double width_a, double frequency_b, double width_b,
                                  double min, double max) {
    return CurveParameters(Kind::bandPass, {frequency_a, width_a, frequency_b, width_b, min, max});
  }

  // The engine's default parameters of a curve type (synchronous engine call).
  static CurveParameters fromType(CurveType type);
  // The curve type of these parameters, as the engine names it (synchronous engine call).
  CurveType curveType() const;

  Kind kind() const { return kind_; }
  // The variant's reals in field order: 0 for custom, 4 for lowPass and highPass, 6 for bandPass.
  const std::vector<double>& values() const { return values_; }
  // The variant's field names, in the same order.
  const std::vector<QString>& fieldNames() const;

  bool operator==(const CurveParameters& other) const;
  QString toString() const;

 private:
  CurveParameters(Kind kind, std::vector<double> values) : kind_(kind), values_(std::move(values)) {}
  Kind kind_;
  std::vector<double> values_;
};

// The audio signal a transform follows; the four equaliser bands carry an EqBindingOption.
class Binding {
 public:
  enum class Kind { beat, downbeat, eqHigh, eqMidHigh, eqMidLow, eqLow, highs, midHighs, midLows, lows };

  static Binding beat() { return {Kind::beat, std::nullopt}; }
  static Binding downbeat() { return {Kind::downbeat, std::nullopt}; }
  static Binding eqHigh(EqBindingOption field0) { return {Kind::eqHigh, field0}; }
  static Binding eqMidHigh(EqBindingOption field0) { return {Kind::eqMidHigh, field0}; }
  static Binding eqMidLow(EqBindingOption field0) { return {Kind::eqMidLow, field0}; }
  static Binding eqLow(EqBindingOption field0) { return {Kind::eqLow, field0}; }
  static Binding highs() { return {Kind::highs, std::nullopt}; }
  static Binding midHighs() { return {Kind::midHighs, std::nullopt}; }
  static Binding midLows() { return {Kind::midLows, std::nullopt}; }
  static Binding lows() { return {Kind::lows, std::nullopt}; }

  Kind kind() const { return kind_; }
  // The option of an equaliser band; absent for the other variants.
  std::optional<EqBindingOption> field0() const { return field0_; }

  bool operator==(const Binding& other) const;
  QString toString() const;

 private:
  Binding(Kind kind, std::optional<EqBindingOption> field0) : kind_(kind), field0_(field0) {}
  Kind kind_;
  std::optional<EqBindingOption> field0_;
};

// A point of a curve in the unit square. Plain record: reals compare numerically.
struct Key {
  double t = 0.0;
  double value = 0.0;
  Interpolation interpolation = Interpolation::linear();

  bool operator==(const Key& other) const {
    return t == other.t && value == other.value && interpolation == other.interpolation;
  }
  QString toString() const;
};

// A point of a sampled curve. Plain record.
struct Sample {
  double t = 0.0;
  double value = 0.0;

  bool operator==(const Sample& other) const { return t == other.t && value == other.value; }
  QString toString() const;
};

class Curve {
 public:
  explicit Curve(std::vector<Key> field0 = {}) : field0_(std::move(field0)) {}

  // The curve the engine makes of filter parameters (synchronous engine call).
  static Curve fromParameters(const CurveParameters& parameters);
  // `sampleCount` samples of the curve from `start` to `end`, t rising.
  QCoro::Task<std::vector<Sample>> interpolate(double start, double end, std::uint32_t sampleCount) const;

  // The keys in curve order, read-only: a changed curve is a new Curve.
  const std::vector<Key>& field0() const { return field0_; }

  struct Changes {
    std::optional<std::vector<Key>> field0 = std::nullopt;
  };
  Curve copyWith(Changes changes) const;

  bool operator==(const Curve& other) const { return field0_ == other.field0_; }
  QString toString() const;

 private:
  std::vector<Key> field0_;
};

class LayerTransform {
 public:
  LayerTransform(Curve curve, CurveParameters curve_parameters, Binding binding, Target target)
      : curve_(std::move(curve)),
        curve_parameters_(std::move(curve_parameters)),
        binding_(binding),
        target_(target) {}

  // A new transform with the engine's curve, binding and target for these parameters.
  static QCoro::Task<LayerTransform> create(const CurveParameters& curveParameters);

  const Curve& curve() const { return curve_; }
  const CurveParameters& curveParameters() const { return curve_parameters_; }
  const Binding& binding() const { return binding_; }
  Target target() const { return target_; }

  struct Changes {
    std::optional<Curve> curve = std::nullopt;
    std::optional<CurveParameters> curveParameters = std::nullopt;
    std::optional<Binding> binding = std::nullopt;
    std::optional<Target> target = std::nullopt;
  };
  LayerTransform copyWith(Changes changes) const;

  bool operator==(const LayerTransform& other) const;
  QString toString() const;

 private:
  Curve curve_;
  CurveParameters curve_parameters_;
  Binding binding_;
  Target target_;
};

std::size_t qHash(const Interpolation& interpolation, std::size_t seed = 0);
std::size_t qHash(const CurveParameters& parameters, std::size_t seed = 0);
std::size_t qHash(const Binding& binding, std::size_t seed = 0);
// Plain records: the exclusive or of the fields' hashes.
std::size_t qHash(const Key& key, std::size_t seed = 0);
std::size_t qHash(const Sample& sample, std::size_t seed = 0);
std::size_t qHash(const Curve& curve, std::size_t seed = 0);
std::size_t qHash(const LayerTransform& transform, std::size_t seed = 0);

// Reply decoders.
CurveType dco_decode_curve_type(const WireValue& raw);
EqBindingOption dco_decode_eq_binding_option(const WireValue& raw);
Target dco_decode_target(const WireValue& raw);
Interpolation dco_decode_interpolation(const WireValue& raw);
CurveParameters dco_decode_curve_parameters(const WireValue& raw);
Binding dco_decode_binding(const WireValue& raw);
Key dco_decode_key(const WireValue& raw);
Sample dco_decode_sample(const WireValue& raw);
Curve dco_decode_curve(const WireValue& raw);
LayerTransform dco_decode_layer_transform(const WireValue& raw);
std::vector<LayerTransform> dco_decode_list_layer_transform(const WireValue& raw);
std::vector<Sample> dco_decode_list_sample(const WireValue& raw);

}  // namespace glowmere::engine
