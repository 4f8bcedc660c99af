/*
 * Gives the records that describe a layer transform their text, equality, hash and wire form.
 * Decoders read a record by position and a union by its tag, and the fill functions write tags and
 * fields back, so both directions must change together. Fillers write into memory already
 * obtained; the encode functions get a box or a list from the platform and run the fillers on it,
 * a layer transform filling its curve, parameters, binding and target in turn. Enum names come
 * from tables indexed by value.
 */
#include "bridge/api/transform.h"

#include <QHashFunctions>

#include <array>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "bridge/overloaded.h"
#include "bridge/record_text.h"

namespace glowmere::engine {

using ::qHash;

namespace {

// The position in each enum table is the enumerator's value, so CurveType value 2 prints as
// bandPass. The decoders also pass the table's size to decodeEnum as the number of values, so a
// new enumerator needs its name here both to print and to decode.
constexpr std::array<const char*, 4> kCurveTypeNames = {"lowPass", "highPass", "bandPass", "custom"};
constexpr std::array<const char*, 6> kEqBindingOptionNames = {"instant",  "average1", "average2",
                                                              "average3", "average4", "average5"};
constexpr std::array<const char*, 4> kTargetNames = {"opacity", "brightness", "saturation", "hue"};
// Indexed by Binding::tag() and therefore in the order of the cases in dco_decode_binding, from
// beat at 0 to lows at 9. A new variant goes in both places at the same position.
constexpr std::array<const char*, 10> kBindingNames = {
    "beat", "downbeat", "eqHigh", "eqMidHigh", "eqMidLow", "eqLow", "highs", "midHighs", "midLows", "lows"};

// Joins type and name with a dot: value 0 of CurveType gives "CurveType.lowPass". at() checks the
// index, so a value beyond the table throws std::out_of_range instead of reading past the end; a
// negative value becomes a huge index in the cast and throws too.
template <std::size_t N, typename E>
QString enumText(const char* type, const std::array<const char*, N>& names, E value) {
  return QString::fromLatin1(type) + QLatin1Char('.') +
         QString::fromLatin1(names.at(static_cast<std::size_t>(value)));
}

}  // namespace

QString toString(CurveType value) {
  return enumText("CurveType", kCurveTypeNames, value);
}

QString toString(EqBindingOption value) {
  return enumText("EqBindingOption", kEqBindingOptionNames, value);
}

QString toString(Target value) {
  return enumText("Target", kTargetNames, value);
}

QString Interpolation::toString() const {
  // Each variant is named and there is no catch-all, so adding one to Interpolation stops this
  // from compiling until it has a text. The hash and the wire filler do have a catch-all and would
  // accept the new variant without handling its numbers.
  return std::visit(
      Overloaded{
          [](const Interpolation_Step& v) {
            return QStringLiteral("Interpolation.step(field0: ") + realText(v.field0) + QLatin1Char(')');
          },
          [](const Interpolation_Linear&) { return QStringLiteral("Interpolation.linear()"); },
          [](const Interpolation_Cosine&) { return QStringLiteral("Interpolation.cosine()"); },
          [](const Interpolation_CatmullRom&) { return QStringLiteral("Interpolation.catmullRom()"); },
          [](const Interpolation_Bezier& v) {
            return QStringLiteral("Interpolation.bezier(field0: ") + realText(v.field0) + QLatin1Char(')');
          },
          [](const Interpolation_StrokeBezier& v) {
            return QStringLiteral("Interpolation.strokeBezier(field0: ") + realText(v.field0) +
                   QStringLiteral(", field1: ") + realText(v.field1) + QLatin1Char(')');
          }},
      variant());
}

// Numbers are compared with realEquals, and qHash feeds the same fields to realHash. The two must
// stay in step: parameters that compare equal have to hash equally, or a hash container would miss
// them.
bool CurveParameters_LowPass::operator==(const CurveParameters_LowPass& other) const {
  return realEquals(frequency, other.frequency) && realEquals(width, other.width) &&
         realEquals(min, other.min) && realEquals(max, other.max);
}

bool CurveParameters_HighPass::operator==(const CurveParameters_HighPass& other) const {
  return realEquals(frequency, other.frequency) && realEquals(width, other.width) &&
         realEquals(min, other.min) && realEquals(max, other.max);
}

bool CurveParameters_BandPass::operator==(const CurveParameters_BandPass& other) const {
  return realEquals(frequencyA, other.frequencyA) && realEquals(widthA, other.widthA) &&
         realEquals(frequencyB, other.frequencyB) && realEquals(widthB, other.widthB) &&
         realEquals(min, other.min) && realEquals(max, other.max);
}

QString CurveParameters::toString() const {
  // Generic, so that lowPass and highPass share it: both have the fields frequency, width, min and
  // max. bandPass has two frequencies and two widths and is written out separately.
  const auto edge = [](const char* variant, const auto& v) {
    return recordText(QStringLiteral("CurveParameters.") + QLatin1String(variant),
                      {{"frequency", realText(v.frequency)},
                       {"width", realText(v.width)},
                       {"min", realText(v.min)},
                       {"max", realText(v.max)}});
  };
  return std::visit(
      Overloaded{[](const CurveParameters_Custom&) { return QStringLiteral("CurveParameters.custom()"); },
                 [&edge](const CurveParameters_LowPass& v) { return edge("lowPass", v); },
                 [&edge](const CurveParameters_HighPass& v) { return edge("highPass", v); },
                 [](const CurveParameters_BandPass& v) {
                   return recordText(QStringLiteral("CurveParameters.bandPass"),
                                     {{"frequencyA", realText(v.frequencyA)},
                                      {"widthA", realText(v.widthA)},
                                      {"frequencyB", realText(v.frequencyB)},
                                      {"widthB", realText(v.widthB)},
                                      {"min", realText(v.min)},
                                      {"max", realText(v.max)}});
                 }},
      variant());
}

// Every branch has to return the same type for std::visit, hence the explicit empty optional in
// the catch-all. The text, the hash and the wire filler all learn through this method whether a
// binding has an option, so a new variant with one needs a branch here, or all three would treat
// it as having none.
std::optional<EqBindingOption> Binding::option() const {
  return std::visit(Overloaded{[](const Binding_EqHigh& v) { return std::optional(v.field0); },
                               [](const Binding_EqMidHigh& v) { return std::optional(v.field0); },
                               [](const Binding_EqMidLow& v) { return std::optional(v.field0); },
                               [](const Binding_EqLow& v) { return std::optional(v.field0); },
                               [](const auto&) { return std::optional<EqBindingOption>(); }},
                    variant());
}

QString Binding::toString() const {
  const QString name =
      QStringLiteral("Binding.") + QLatin1String(kBindingNames.at(static_cast<std::size_t>(tag())));
  const std::optional<EqBindingOption> field0 = option();
  // A binding without an option prints with empty brackets, such as "Binding.beat()". The engine::
  // is needed because inside this member the plain name toString finds Binding::toString, which
  // takes no argument and hides the free functions.
  return field0 ? recordText(name, {{"field0", engine::toString(*field0)}}) : name + QStringLiteral("()");
}

QString Key::toString() const {
  return QStringLiteral("Key(t: ") + realText(t) + QStringLiteral(", value: ") + realText(value) +
         QStringLiteral(", interpolation: ") + interpolation.toString() + QLatin1Char(')');
}

QString Sample::toString() const {
  return QStringLiteral("Sample(t: ") + realText(t) + QStringLiteral(", value: ") + realText(value) +
         QLatin1Char(')');
}

// changes is taken by value so that a supplied list can be moved out of it. An absent list keeps
// the current keys, while a present but empty one replaces them with no keys.
Curve Curve::copyWith(Changes changes) const {
  return Curve(changes.field0 ? std::move(*changes.field0) : field0_);
}

QString Curve::toString() const {
  return QStringLiteral("Curve(field0: ") + listText(field0_, [](const Key& key) { return key.toString(); }) +
         QLatin1Char(')');
}

// Each field is decided on its own: changes holding only a target yields the current curve,
// parameters and binding with the new target. This object is const, so its own fields are copied,
// never moved.
LayerTransform LayerTransform::copyWith(Changes changes) const {
  return LayerTransform(changes.curve ? std::move(*changes.curve) : curve_,
                        changes.curveParameters ? std::move(*changes.curveParameters) : curveParameters_,
                        changes.binding.value_or(binding_), changes.target.value_or(target_));
}

bool LayerTransform::operator==(const LayerTransform& other) const {
  return curve_ == other.curve_ && curveParameters_ == other.curveParameters_ && binding_ == other.binding_ &&
         target_ == other.target_;
}

QString LayerTransform::toString() const {
  return QStringLiteral("LayerTransform(curve: ") + curve_.toString() +
         QStringLiteral(", curveParameters: ") + curveParameters_.toString() + QStringLiteral(", binding: ") +
         binding_.toString() + QStringLiteral(", target: ") + engine::toString(target_) + QLatin1Char(')');
}

std::size_t qHash(const Interpolation& interpolation, std::size_t seed) {
  // The tag goes into the seed first, so step and bezier start from different seeds even when they
  // hold the same number. For linear, cosine and catmullRom the tag is all there is to tell them
  // apart.
  seed = qHashMulti(seed, QLatin1String("Interpolation"), interpolation.tag());
  return std::visit(Overloaded{[seed](const Interpolation_Step& v) { return realHash(v.field0, seed); },
                               [seed](const Interpolation_Bezier& v) { return realHash(v.field0, seed); },
                               [seed](const Interpolation_StrokeBezier& v) {
                                 // The hash of the first number seeds the second, so their order
                                 // counts: strokeBezier(0.2, 0.8) hashes 0.2 first and then 0.8 on
                                 // top of it.
                                 return realHash(v.field1, realHash(v.field0, seed));
                               },
                               [seed](const auto&) { return seed; }},
                    interpolation.variant());
}

std::size_t qHash(const CurveParameters& parameters, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("CurveParameters"), parameters.tag());
  const auto edge = [&seed](const auto& v) {
    // Read from the inside out: frequency, width, min, max, each hashed with the previous result
    // as its seed. The band pass branch builds the same kind of chain with a loop over its six
    // numbers.
    return realHash(v.max, realHash(v.min, realHash(v.width, realHash(v.frequency, seed))));
  };
  return std::visit(
      Overloaded{[seed](const CurveParameters_Custom&) { return seed; },
                 [&edge](const CurveParameters_LowPass& v) { return edge(v); },
                 [&edge](const CurveParameters_HighPass& v) { return edge(v); },
                 [seed](const CurveParameters_BandPass& v) {
                   std::size_t hash = seed;
                   for (double value : {v.frequencyA, v.widthA, v.frequencyB, v.widthB, v.min, v.max}) {
                     hash = realHash(value, hash);
                   }
                   return hash;
                 }},
      parameters.variant());
}

std::size_t qHash(const Binding& binding, std::size_t seed) {
  // The tag separates bindings that share an option, such as eqHigh and eqLow both on average1;
  // the option is then hashed on top where there is one.
  seed = qHashMulti(seed, QLatin1String("Binding"), binding.tag());
  const std::optional<EqBindingOption> option = binding.option();
  return option ? qHash(static_cast<int>(*option), seed) : seed;
}

std::size_t qHash(const Key& key, std::size_t seed) {
  // For the two doubles the plain name reaches Qt's overload only through the using-declaration at
  // the top of the namespace; without it the overloads declared here would hide it.
  return qHash(key.t, seed) ^ qHash(key.value, seed) ^ qHash(key.interpolation, seed);
}

std::size_t qHash(const Sample& sample, std::size_t seed) {
  return qHash(sample.t, seed) ^ qHash(sample.value, seed);
}

std::size_t qHash(const Curve& curve, std::size_t seed) {
  seed = qHash(QLatin1String("Curve"), seed);
  // The result for one key seeds the next, so the same keys in another order are hashed
  // differently. A curve without keys keeps the seed made from the type name.
  for (const Key& key : curve.field0()) {
    seed = qHash(key, seed);
  }
  return seed;
}

std::size_t qHash(const LayerTransform& transform, std::size_t seed) {
  // Every step takes the previous result as its seed, covering the same four fields that
  // operator== compares. A field added to the class belongs in both.
  seed = qHash(QLatin1String("LayerTransform"), seed);
  seed = qHash(transform.curve(), seed);
  seed = qHash(transform.curveParameters(), seed);
  seed = qHash(transform.binding(), seed);
  return qHash(static_cast<int>(transform.target()), seed);
}

CurveType dco_decode_curve_type(const WireValue& raw) {
  return decodeEnum<CurveType>(raw, kCurveTypeNames.size());
}

EqBindingOption dco_decode_eq_binding_option(const WireValue& raw) {
  return decodeEnum<EqBindingOption>(raw, kEqBindingOptionNames.size());
}

Target dco_decode_target(const WireValue& raw) {
  return decodeEnum<Target>(raw, kTargetNames.size());
}

Interpolation dco_decode_interpolation(const WireValue& raw) {
  const WireList& list = expectList(raw);
  // The payload follows the tag, so it starts at index 1. The element is read only when a case
  // asks for it, which lets linear, cosine and catmullRom arrive with nothing after the tag. A
  // list of 5, 0.2 and 0.8 becomes strokeBezier(0.2, 0.8).
  const auto real = [&list](std::size_t index) { return dco_decode_f_64(elementAt(list, index)); };
  switch (unionTag(list)) {
    case 0:
      return Interpolation::step(real(1));
    case 1:
      return Interpolation::linear();
    case 2:
      return Interpolation::cosine();
    case 3:
      return Interpolation::catmullRom();
    case 4:
      return Interpolation::bezier(real(1));
    case 5:
      return Interpolation::strokeBezier(real(1), real(2));
    default:
      // An unknown tag ends here rather than being mapped to some default variant.
      failUnreachable();
  }
}

CurveParameters dco_decode_curve_parameters(const WireValue& raw) {
  const WireList& list = expectList(raw);
  const auto real = [&list](std::size_t index) { return dco_decode_f_64(elementAt(list, index)); };
  // These tags are not positions in kCurveTypeNames: custom is tag 0 here but stands at position 3
  // there, and lowPass is 1 here but 0 there. Casting one to the other would pick the wrong curve.
  switch (unionTag(list)) {
    case 0:
      return CurveParameters::custom();
    case 1:
      return CurveParameters::lowPass(real(1), real(2), real(3), real(4));
    case 2:
      return CurveParameters::highPass(real(1), real(2), real(3), real(4));
    case 3:
      return CurveParameters::bandPass(real(1), real(2), real(3), real(4), real(5), real(6));
    default:
      failUnreachable();
  }
}

Binding dco_decode_binding(const WireValue& raw) {
  const WireList& list = expectList(raw);
  // Evaluated only in the four cases that carry an option, so the other bindings need no element
  // 1. Tag 2 followed by option 1 gives eqHigh with the option that prints as average1.
  const auto option = [&list] { return dco_decode_eq_binding_option(elementAt(list, 1)); };
  switch (unionTag(list)) {
    case 0:
      return Binding::beat();
    case 1:
      return Binding::downbeat();
    case 2:
      return Binding::eqHigh(option());
    case 3:
      return Binding::eqMidHigh(option());
    case 4:
      return Binding::eqMidLow(option());
    case 5:
      return Binding::eqLow(option());
    case 6:
      return Binding::highs();
    case 7:
      return Binding::midHighs();
    case 8:
      return Binding::midLows();
    case 9:
      return Binding::lows();
    default:
      failUnreachable();
  }
}

Key dco_decode_key(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  // The two numbers share a type, so only their position tells t from value; the interpolation is
  // a nested union with its own tag.
  return Key{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1]), dco_decode_interpolation(fields[2])};
}

Sample dco_decode_sample(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return Sample{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1])};
}

Curve dco_decode_curve(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  // A curve is a record of one field, so the keys are the list inside fields[0], not raw itself.
  // An empty inner list gives a curve without keys.
  return Curve(decodeList(fields[0], dco_decode_key));
}

LayerTransform dco_decode_layer_transform(const WireValue& raw) {
  // The positions are curve, curve parameters, binding and target, matching the order of the
  // constructor's arguments.
  const WireList& fields = expectRecord(raw, 4);
  return LayerTransform(dco_decode_curve(fields[0]), dco_decode_curve_parameters(fields[1]),
                        dco_decode_binding(fields[2]), dco_decode_target(fields[3]));
}

std::vector<LayerTransform> dco_decode_list_layer_transform(const WireValue& raw) {
  return decodeList(raw, dco_decode_layer_transform);
}

std::vector<Sample> dco_decode_list_sample(const WireValue& raw) {
  return decodeList(raw, dco_decode_sample);
}

namespace {

void fillInterpolation(const Interpolation& interpolation, wire_cst_interpolation* wire) {
  // The tag tells which member of kind holds the payload, so only that member is written. For
  // variants without numbers kind is left as it was.
  wire->tag = interpolation.tag();
  std::visit(Overloaded{[wire](const Interpolation_Step& v) { wire->kind.Step.field0 = v.field0; },
                        [wire](const Interpolation_Bezier& v) { wire->kind.Bezier.field0 = v.field0; },
                        [wire](const Interpolation_StrokeBezier& v) {
                          wire->kind.StrokeBezier.field0 = v.field0;
                          wire->kind.StrokeBezier.field1 = v.field1;
                        },
                        [](const auto&) {}},
             interpolation.variant());
}

// Writes the tag first and the option only if there is one. For eqLow the option still goes in
// through EqHigh, and the tag alone says which variant it belongs to.
void fillBinding(const Binding& binding, wire_cst_binding* wire) {
  wire->tag = binding.tag();
  if (const std::optional<EqBindingOption> option = binding.option()) {
    // Every option-carrying variant keeps its option at the same offset 4.
    wire->kind.EqHigh.field0 = LumenLibApiImplPlatform::cst_encode_enum(*option);
  }
}

}  // namespace

void cst_api_fill_to_wire_curve(LumenLibApiImplPlatform& platform, const Curve& curve, wire_cst_curve& wire) {
  // encodeList obtains the key list, and the lambda fills one slot per key. The interpolation is
  // part of the slot, so it is written in place and needs nothing from the platform.
  wire.field0 = platform.encodeList(&LumenLibWire::cst_new_list_key, curve.field0(),
                                    [](const Key& key, wire_cst_key& slot) {
                                      slot.t = key.t;
                                      slot.value = key.value;
                                      fillInterpolation(key.interpolation, &slot.interpolation);
                                    });
}

// Takes no platform because the parameters are plain numbers with nothing further to allocate.
// That also gives it the two-argument form encodeBox expects of a filler.
void cst_api_fill_to_wire_curve_parameters(const CurveParameters& parameters,
                                           wire_cst_curve_parameters& wire) {
  wire.tag = parameters.tag();
  std::visit(Overloaded{[](const CurveParameters_Custom&) {},
                        [&wire](const CurveParameters_LowPass& v) {
                          // Braced values are assigned by position, so their order must match the
                          // member order of the wire struct: frequency, width, min, max.
                          wire.kind.LowPass = {v.frequency, v.width, v.min, v.max};
                        },
                        [&wire](const CurveParameters_HighPass& v) {
                          wire.kind.HighPass = {v.frequency, v.width, v.min, v.max};
                        },
                        [&wire](const CurveParameters_BandPass& v) {
                          wire.kind.BandPass = {v.frequencyA, v.widthA, v.frequencyB, v.widthB, v.min, v.max};
                        }},
             parameters.variant());
}

void cst_api_fill_to_wire_layer_transform(LumenLibApiImplPlatform& platform, const LayerTransform& transform,
                                          wire_cst_layer_transform& wire) {
  // The curve, parameters and binding are embedded in the wire struct and filled in place. Only
  // the curve needs the platform, for its separate list of keys.
  cst_api_fill_to_wire_curve(platform, transform.curve(), wire.curve);
  cst_api_fill_to_wire_curve_parameters(transform.curveParameters(), wire.curve_parameters);
  fillBinding(transform.binding(), &wire.binding);
  wire.target = LumenLibApiImplPlatform::cst_encode_enum(transform.target());
}

wire_cst_curve* cst_encode_box_autoadd_curve(LumenLibApiImplPlatform& platform, const Curve& curve) {
  // The lambda exists to pass the platform along: encodeBox calls its filler with just the value
  // and the box, while filling a curve also has to obtain a key list.
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_curve, curve,
                            [&platform](const Curve& value, wire_cst_curve& box) {
                              cst_api_fill_to_wire_curve(platform, value, box);
                            });
}

wire_cst_curve_parameters* cst_encode_box_autoadd_curve_parameters(LumenLibApiImplPlatform& platform,
                                                                   const CurveParameters& parameters) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_curve_parameters, parameters,
                            cst_api_fill_to_wire_curve_parameters);
}

wire_cst_list_layer_transform* cst_encode_list_layer_transform(
    LumenLibApiImplPlatform& platform, const std::vector<LayerTransform>& transforms) {
  // Each slot is a whole layer transform, so filling one obtains a further key list for its curve
  // while the outer list is still being filled.
  return platform.encodeList(&LumenLibWire::cst_new_list_layer_transform, transforms,
                             [&platform](const LayerTransform& transform, wire_cst_layer_transform& slot) {
                               cst_api_fill_to_wire_layer_transform(platform, transform, slot);
                             });
}

// The operations of this module come from its list in engine_operations.h, to which the wrapper
// macro is applied.
GLOWMERE_TRANSFORM_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
