/*
 * Gives the transform types their equality, text form, hash and decoding from engine replies.
 * Decoding runs from the outside in: a layer transform record is split into curve, curve
 * parameters, binding and target, and a curve into keys that each hold an interpolation. Enums
 * arrive as plain values, while the types with several kinds arrive as a list with a tag that
 * selects the kind. The name tables serve both directions, as text for printing and, for the plain
 * enums, as the count of values accepted when decoding, so their order and length must follow the
 * enums.
 */
#include "src/lumen/api/transform.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

#include "src/lumen/api/record_helpers.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

using ::qHash;

namespace {

// The position in each table is the numeric value of the enumerator. The tables are not
// interchangeable even where they share names: lowPass is entry 0 here but entry 1 in
// kCurveParametersNames, where custom comes first.
constexpr std::array<const char*, 4> kCurveTypeNames = {"lowPass", "highPass", "bandPass", "custom"};
constexpr std::array<const char*, 6> kEqBindingOptionNames = {"instant",  "average1", "average2",
                                                              "average3", "average4", "average5"};
constexpr std::array<const char*, 4> kTargetNames = {"opacity", "brightness", "saturation", "hue"};
constexpr std::array<const char*, 6> kInterpolationNames = {"step",       "linear", "cosine",
                                                            "catmullRom", "bezier", "strokeBezier"};
constexpr std::array<const char*, 4> kCurveParametersNames = {"custom", "lowPass", "highPass", "bandPass"};
constexpr std::array<const char*, 10> kBindingNames = {
    "beat", "downbeat", "eqHigh", "eqMidHigh", "eqMidLow", "eqLow", "highs", "midHighs", "midLows", "lows"};

// Joins type and entry with a dot, so type "Target" with a value of 2 gives "Target.saturation".
// The lookup uses at(), so a value beyond the table is caught instead of reading past its end.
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

// Both fields are compared for every kind, including those that print none, so the unused fields
// must hold the same value in equal interpolations.
bool Interpolation::operator==(const Interpolation& other) const {
  return kind_ == other.kind_ && realEquals(field0_, other.field0_) && realEquals(field1_, other.field1_);
}

QString Interpolation::toString() const {
  QString fields;
  // The printed fields follow the payload of each kind: one number for step and bezier, two for
  // strokeBezier, and empty parentheses for the rest.
  if (kind_ == Kind::step || kind_ == Kind::bezier) {
    fields = QStringLiteral("field0: ") + realText(field0_);
  } else if (kind_ == Kind::strokeBezier) {
    fields =
        QStringLiteral("field0: ") + realText(field0_) + QStringLiteral(", field1: ") + realText(field1_);
  }
  return enumText("Interpolation", kInterpolationNames, kind_) + QLatin1Char('(') + fields + QLatin1Char(')');
}

// The names line up by index with the stored values: none for custom, four for the two edge kinds,
// six for bandPass. The lists are static, so the returned reference stays valid after the call.
const std::vector<QString>& CurveParameters::fieldNames() const {
  static const std::vector<QString> kNone;
  static const std::vector<QString> kEdge = {QStringLiteral("frequency"), QStringLiteral("width"),
                                             QStringLiteral("min"), QStringLiteral("max")};
  static const std::vector<QString> kBand = {QStringLiteral("frequencyA"), QStringLiteral("widthA"),
                                             QStringLiteral("frequencyB"), QStringLiteral("widthB"),
                                             QStringLiteral("min"),        QStringLiteral("max")};
  switch (kind_) {
    case Kind::custom:
      return kNone;
    case Kind::lowPass:
    case Kind::highPass:
      return kEdge;
    case Kind::bandPass:
      return kBand;
  }
  return kNone;
}

bool CurveParameters::operator==(const CurveParameters& other) const {
  // The form of std::equal with both end iterators also compares lengths, so lists of different
  // size are unequal and neither is read past its end.
  return kind_ == other.kind_ &&
         std::equal(values_.begin(), values_.end(), other.values_.begin(), other.values_.end(), realEquals);
}

QString CurveParameters::toString() const {
  QStringList fields;
  const std::vector<QString>& names = fieldNames();
  // Indexes the names by value position, so a kind must never store more values than fieldNames()
  // lists for it.
  for (std::size_t i = 0; i < values_.size(); ++i) {
    fields << names[i] + QStringLiteral(": ") + realText(values_[i]);
  }
  return enumText("CurveParameters", kCurveParametersNames, kind_) + QLatin1Char('(') +
         fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool Binding::operator==(const Binding& other) const {
  return kind_ == other.kind_ && field0_ == other.field0_;
}

QString Binding::toString() const {
  // The qualified engine::toString is needed because the member function of the same name hides
  // the free overloads inside this class. A binding without an option prints empty parentheses.
  const QString fields = field0_ ? QStringLiteral("field0: ") + engine::toString(*field0_) : QString();
  return enumText("Binding", kBindingNames, kind_) + QLatin1Char('(') + fields + QLatin1Char(')');
}

QString Key::toString() const {
  return QStringLiteral("Key(t: ") + realText(t) + QStringLiteral(", value: ") + realText(value) +
         QStringLiteral(", interpolation: ") + interpolation.toString() + QLatin1Char(')');
}

QString Sample::toString() const {
  return QStringLiteral("Sample(t: ") + realText(t) + QStringLiteral(", value: ") + realText(value) +
         QLatin1Char(')');
}

// A field that is set replaces the old one, even if it holds an empty list; a field left unset
// keeps the current keys. Changes is taken by value, so its content can be moved out.
Curve Curve::copyWith(Changes changes) const {
  return Curve(changes.field0 ? std::move(*changes.field0) : field0_);
}

QString Curve::toString() const {
  return QStringLiteral("Curve(field0: ") + listText(field0_, [](const Key& key) { return key.toString(); }) +
         QLatin1Char(')');
}

// Each of the four parts is chosen on its own, so setting only the target keeps curve, parameters
// and binding. The result is a new object and this one stays unchanged.
LayerTransform LayerTransform::copyWith(Changes changes) const {
  return LayerTransform(changes.curve ? std::move(*changes.curve) : curve_,
                        changes.curveParameters ? std::move(*changes.curveParameters) : curve_parameters_,
                        changes.binding.value_or(binding_), changes.target.value_or(target_));
}

bool LayerTransform::operator==(const LayerTransform& other) const {
  return curve_ == other.curve_ && curve_parameters_ == other.curve_parameters_ &&
         binding_ == other.binding_ && target_ == other.target_;
}

QString LayerTransform::toString() const {
  return QStringLiteral("LayerTransform(curve: ") + curve_.toString() +
         QStringLiteral(", curveParameters: ") + curve_parameters_.toString() +
         QStringLiteral(", binding: ") + binding_.toString() + QStringLiteral(", target: ") +
         engine::toString(target_) + QLatin1Char(')');
}

// Covers the same three parts as the equality. Each step's result seeds the next, so the order of
// field0 and field1 matters to the hash.
std::size_t qHash(const Interpolation& interpolation, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("Interpolation"), static_cast<int>(interpolation.kind()));
  return realHash(interpolation.field1(), realHash(interpolation.field0(), seed));
}

std::size_t qHash(const CurveParameters& parameters, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("CurveParameters"), static_cast<int>(parameters.kind()));
  for (double value : parameters.values()) {
    seed = realHash(value, seed);
  }
  return seed;
}

// A missing option is hashed as instant, so a binding without an option and one of the same kind
// with instant share a hash. Equality still tells them apart, which is all a hash container needs.
std::size_t qHash(const Binding& binding, std::size_t seed) {
  return qHashMulti(seed, QLatin1String("Binding"), static_cast<int>(binding.kind()),
                    static_cast<int>(binding.field0().value_or(EqBindingOption::instant)));
}

// All fields start from the same seed and are combined with XOR, so the order of the terms has no
// influence on the result.
std::size_t qHash(const Key& key, std::size_t seed) {
  return qHash(key.t, seed) ^ qHash(key.value, seed) ^ qHash(key.interpolation, seed);
}

std::size_t qHash(const Sample& sample, std::size_t seed) {
  return qHash(sample.t, seed) ^ qHash(sample.value, seed);
}

// The hash so far seeds the next key, which makes the order of the keys count. An empty curve
// gives just the hash of the type name.
std::size_t qHash(const Curve& curve, std::size_t seed) {
  seed = qHash(QLatin1String("Curve"), seed);
  for (const Key& key : curve.field0()) {
    seed = qHash(key, seed);
  }
  return seed;
}

std::size_t qHash(const LayerTransform& transform, std::size_t seed) {
  seed = qHash(QLatin1String("LayerTransform"), seed);
  seed = qHash(transform.curve(), seed);
  seed = qHash(transform.curveParameters(), seed);
  seed = qHash(transform.binding(), seed);
  return qHash(static_cast<int>(transform.target()), seed);
}

// The table's size is the number of accepted values, here 4, so adding an enumerator means
// extending its name table as well.
CurveType dco_decode_curve_type(const WireValue& raw) {
  return decodeEnum<CurveType>(raw, kCurveTypeNames.size());
}

EqBindingOption dco_decode_eq_binding_option(const WireValue& raw) {
  return decodeEnum<EqBindingOption>(raw, kEqBindingOptionNames.size());
}

Target dco_decode_target(const WireValue& raw) {
  return decodeEnum<Target>(raw, kTargetNames.size());
}

// The tag picks the kind and the payload starts at element 1. Tag 5, for example, reads elements 1
// and 2 as the two numbers of strokeBezier, while tags 1 to 3 read nothing more. An unknown tag
// ends in failUnreachable() instead of falling back to some kind.
Interpolation dco_decode_interpolation(const WireValue& raw) {
  const WireList& list = expectList(raw);
  switch (unionTag(list)) {
    case 0:
      return Interpolation::step(dco_decode_f_64(elementAt(list, 1)));
    case 1:
      return Interpolation::linear();
    case 2:
      return Interpolation::cosine();
    case 3:
      return Interpolation::catmullRom();
    case 4:
      return Interpolation::bezier(dco_decode_f_64(elementAt(list, 1)));
    case 5:
      return Interpolation::strokeBezier(dco_decode_f_64(elementAt(list, 1)),
                                         dco_decode_f_64(elementAt(list, 2)));
    default:
      failUnreachable();
  }
}

CurveParameters dco_decode_curve_parameters(const WireValue& raw) {
  const WireList& list = expectList(raw);
  // Reads by explicit index, so the result does not depend on the order in which the compiler
  // evaluates the factory's arguments.
  const auto real = [&list](std::size_t index) { return dco_decode_f_64(elementAt(list, index)); };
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
  // A lambda, so that element 1 is read only for the four kinds that carry an option, tags 2 to 5.
  // Reading it up front would also touch it for beat or lows, which use no payload.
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

// Fields are taken by position: time value t, then value, then interpolation, the same order in
// which Key is initialised.
Key dco_decode_key(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return Key{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1]), dco_decode_interpolation(fields[2])};
}

Sample dco_decode_sample(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return Sample{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1])};
}

// The curve is a record with a single field that is itself the list of keys, so the record has to
// be unwrapped before the list is decoded.
Curve dco_decode_curve(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return Curve(decodeList(fields[0], dco_decode_key));
}

// The positions are fixed by the engine's field order: curve, curve parameters, binding, target.
// The constructor takes them in the same order.
LayerTransform dco_decode_layer_transform(const WireValue& raw) {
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

}  // namespace glowmere::engine
