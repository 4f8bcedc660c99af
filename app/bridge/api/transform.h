#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/api/record_helpers.h"
#include "bridge/engine_union.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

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

// Variants of Interpolation. Reals match when equal or of the same bits (a NaN matches itself).
struct Interpolation_Step {
  double field0;
  bool operator==(const Interpolation_Step& other) const { return realEquals(field0, other.field0); }
};
struct Interpolation_Linear {
  bool operator==(const Interpolation_Linear&) const = default;
};
struct Interpolation_Cosine {
  bool operator==(const Interpolation_Cosine&) const = default;
};
struct Interpolation_CatmullRom {
  bool operator==(const Interpolation_CatmullRom&) const = default;
};
struct Interpolation_Bezier {
  double field0;
  bool operator==(const Interpolation_Bezier& other) const { return realEquals(field0, other.field0); }
};
struct Interpolation_StrokeBezier {
  double field0;
  double field1;
  bool operator==(const Interpolation_StrokeBezier& other) const {
    return realEquals(field0, other.field0) && realEquals(field1, other.field1);
  }
};

// How the engine joins a key to the next one (tags 0 to 5 in this order). The numbers of step,
// bezier and strokeBezier are the engine's.
class Interpolation
    : public EngineUnion<Interpolation_Step, Interpolation_Linear, Interpolation_Cosine,
                         Interpolation_CatmullRom, Interpolation_Bezier, Interpolation_StrokeBezier> {
 public:
  static Interpolation step(double field0) { return Interpolation(Interpolation_Step{field0}); }
  static Interpolation linear() { return Interpolation(Interpolation_Linear{}); }
  static Interpolation cosine() { return Interpolation(Interpolation_Cosine{}); }
  static Interpolation catmullRom() { return Interpolation(Interpolation_CatmullRom{}); }
  static Interpolation bezier(double field0) { return Interpolation(Interpolation_Bezier{field0}); }
  static Interpolation strokeBezier(double field0, double field1) {
    return Interpolation(Interpolation_StrokeBezier{field0, field1});
  }

  std::int32_t tag() const { return static_cast<std::int32_t>(variant().index()); }

  QString toString() const;
  bool operator==(const Interpolation&) const = default;

 private:
  using EngineUnion::EngineUnion;
};

// Variants of CurveParameters: a filter edge's control point (frequency, width) in plot
// coordinates and the output levels min and max.
struct CurveParameters_Custom {
  bool operator==(const CurveParameters_Custom&) const = default;
};
struct CurveParameters_LowPass {
  double frequency;
  double width;
  double min;
  double max;
  bool operator==(const CurveParameters_LowPass& other) const;
};
struct CurveParameters_HighPass {
  double frequency;
  double width;
  double min;
  double max;
  bool operator==(const CurveParameters_HighPass& other) const;
};
struct CurveParameters_BandPass {
  double frequencyA;
  double widthA;
  double frequencyB;
  double widthB;
  double min;
  double max;
  bool operator==(const CurveParameters_BandPass& other) const;
};

// The filter that generated a curve (tags 0 to 3 in this order; the CurveType numbering differs).
class CurveParameters : public EngineUnion<CurveParameters_Custom, CurveParameters_LowPass,
                                           CurveParameters_HighPass, CurveParameters_BandPass> {
 public:
  static CurveParameters custom() { return CurveParameters(CurveParameters_Custom{}); }
  static CurveParameters lowPass(double frequency, double width, double min, double max) {
    return CurveParameters(CurveParameters_LowPass{frequency, width, min, max});
  }
  static CurveParameters highPass(double frequency, double width, double min, double max) {
    return CurveParameters(CurveParameters_HighPass{frequency, width, min, max});
  }
  static CurveParameters bandPass(double frequencyA, double widthA, double frequencyB, double widthB,
                                  double min, double max) {
    return CurveParameters(CurveParameters_BandPass{frequencyA, widthA, frequencyB, widthB, min, max});
  }

  // The engine's default parameters of a curve type (synchronous engine call).
  static CurveParameters fromType(CurveType type);
  // The curve type of these parameters, as the engine names it (synchronous engine call).
  CurveType curveType() const;

  std::int32_t tag() const { return static_cast<std::int32_t>(variant().index()); }

  QString toString() const;
  bool operator==(const CurveParameters&) const = default;

 private:
  using EngineUnion::EngineUnion;
};

// Variants of Binding; the four equaliser bands carry an EqBindingOption.
struct Binding_Beat {
  bool operator==(const Binding_Beat&) const = default;
};
struct Binding_Downbeat {
  bool operator==(const Binding_Downbeat&) const = default;
};
struct Binding_EqHigh {
  EqBindingOption field0;
  bool operator==(const Binding_EqHigh&) const = default;
};
struct Binding_EqMidHigh {
  EqBindingOption field0;
  bool operator==(const Binding_EqMidHigh&) const = default;
};
struct Binding_EqMidLow {
  EqBindingOption field0;
  bool operator==(const Binding_EqMidLow&) const = default;
};
struct Binding_EqLow {
  EqBindingOption field0;
  bool operator==(const Binding_EqLow&) const = default;
};
struct Binding_Highs {
  bool operator==(const Binding_Highs&) const = default;
};
struct Binding_MidHighs {
  bool operator==(const Binding_MidHighs&) const = default;
};
struct Binding_MidLows {
  bool operator==(const Binding_MidLows&) const = default;
};
struct Binding_Lows {
  bool operator==(const Binding_Lows&) const = default;
};

// The audio signal a transform follows (tags 0 to 9 in this order).
class Binding
    : public EngineUnion<Binding_Beat, Binding_Downbeat, Binding_EqHigh, Binding_EqMidHigh, Binding_EqMidLow,
                         Binding_EqLow, Binding_Highs, Binding_MidHighs, Binding_MidLows, Binding_Lows> {
 public:
  static Binding beat() { return Binding(Binding_Beat{}); }
  static Binding downbeat() { return Binding(Binding_Downbeat{}); }
  static Binding eqHigh(EqBindingOption field0) { return Binding(Binding_EqHigh{field0}); }
  static Binding eqMidHigh(EqBindingOption field0) { return Binding(Binding_EqMidHigh{field0}); }
  static Binding eqMidLow(EqBindingOption field0) { return Binding(Binding_EqMidLow{field0}); }
  static Binding eqLow(EqBindingOption field0) { return Binding(Binding_EqLow{field0}); }
  static Binding highs() { return Binding(Binding_Highs{}); }
  static Binding midHighs() { return Binding(Binding_MidHighs{}); }
  static Binding midLows() { return Binding(Binding_MidLows{}); }
  static Binding lows() { return Binding(Binding_Lows{}); }

  std::int32_t tag() const { return static_cast<std::int32_t>(variant().index()); }
  // The option of an equaliser band; none for the other variants.
  std::optional<EqBindingOption> option() const;

  QString toString() const;
  bool operator==(const Binding&) const = default;

 private:
  using EngineUnion::EngineUnion;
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
  LayerTransform(Curve curve, CurveParameters curveParameters, Binding binding, Target target)
      : curve_(std::move(curve)),
        curveParameters_(std::move(curveParameters)),
        binding_(binding),
        target_(target) {}

  // A new transform with the engine's curve, binding and target for these parameters.
  static QCoro::Task<LayerTransform> create(const CurveParameters& curveParameters);

  const Curve& curve() const { return curve_; }
  const CurveParameters& curveParameters() const { return curveParameters_; }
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
  CurveParameters curveParameters_;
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

void cst_api_fill_to_wire_curve(LumenLibApiImplPlatform& platform, const Curve& curve, wire_cst_curve& wire);
void cst_api_fill_to_wire_curve_parameters(const CurveParameters& parameters,
                                           wire_cst_curve_parameters& wire);
void cst_api_fill_to_wire_layer_transform(LumenLibApiImplPlatform& platform, const LayerTransform& transform,
                                          wire_cst_layer_transform& wire);
wire_cst_curve* cst_encode_box_autoadd_curve(LumenLibApiImplPlatform& platform, const Curve& curve);
wire_cst_curve_parameters* cst_encode_box_autoadd_curve_parameters(LumenLibApiImplPlatform& platform,
                                                                   const CurveParameters& parameters);
wire_cst_list_layer_transform* cst_encode_list_layer_transform(LumenLibApiImplPlatform& platform,
                                                               const std::vector<LayerTransform>& transforms);

}  // namespace glowmere::engine
