#include "src/lumen/api/transform.h"

#include <array>

#include "src/lumen/api/record_text.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

namespace {

constexpr std::array<const char*, 4> kCurveTypeNames = {"lowPass", "highPass", "bandPass", "custom"};
constexpr std::array<const char*, 6> kEqBindingOptionNames = {"instant",  "average1", "average2",
                                                              "average3", "average4", "average5"};
constexpr std::array<const char*, 4> kTargetNames = {"opacity", "brightness", "saturation", "hue"};
constexpr std::array<const char*, 6> kInterpolationNames = {"step",       "linear", "cosine",
                                                            "catmullRom", "bezier", "strokeBezier"};
constexpr std::array<const char*, 4> kCurveParametersNames = {"custom", "lowPass", "highPass", "bandPass"};
constexpr std::array<const char*, 10> kBindingNames = {
    "beat", "downbeat", "eqHigh", "eqMidHigh", "eqMidLow", "eqLow", "highs", "midHighs", "midLows", "lows"};

template <std::size_t N, typename E>
QString enumText(const char* type, const std::array<const char*, N>& names, E value) {
  return QString::fromLatin1(type) + QLatin1Char('.') +
         QString::fromLatin1(names.at(static_cast<std::size_t>(value)));
}

template <std::size_t N, typename E>
QString variantName(const char* type, const std::array<const char*, N>& names, E kind) {
  return enumText(type, names, kind);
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

bool Interpolation::operator==(const Interpolation& other) const {
  return kind_ == other.kind_ && hashing::sameReal(field0_, other.field0_) &&
         hashing::sameReal(field1_, other.field1_);
}

std::size_t Interpolation::hash() const {
  std::size_t seed = hashing::of(static_cast<int>(kind_));
  if (kind_ == Kind::step || kind_ == Kind::bezier || kind_ == Kind::strokeBezier) {
    seed = hashing::combine(seed, hashing::of(field0_));
  }
  if (kind_ == Kind::strokeBezier) {
    seed = hashing::combine(seed, hashing::of(field1_));
  }
  return seed;
}

QString Interpolation::toString() const {
  QStringList fields;
  if (kind_ == Kind::step || kind_ == Kind::bezier || kind_ == Kind::strokeBezier) {
    fields << text::field(QStringLiteral("field0"), text::real(field0_));
  }
  if (kind_ == Kind::strokeBezier) {
    fields << text::field(QStringLiteral("field1"), text::real(field1_));
  }
  return text::record(variantName("Interpolation", kInterpolationNames, kind_), fields);
}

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
  if (kind_ != other.kind_ || values_.size() != other.values_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!hashing::sameReal(values_[i], other.values_[i])) {
      return false;
    }
  }
  return true;
}

std::size_t CurveParameters::hash() const {
  std::size_t seed = hashing::of(static_cast<int>(kind_));
  for (double value : values_) {
    seed = hashing::combine(seed, hashing::of(value));
  }
  return seed;
}

QString CurveParameters::toString() const {
  QStringList fields;
  const std::vector<QString>& names = fieldNames();
  for (std::size_t i = 0; i < values_.size(); ++i) {
    fields << text::field(names[i], text::real(values_[i]));
  }
  return text::record(variantName("CurveParameters", kCurveParametersNames, kind_), fields);
}

bool Binding::operator==(const Binding& other) const {
  return kind_ == other.kind_ && field0_ == other.field0_;
}

std::size_t Binding::hash() const {
  std::size_t seed = hashing::of(static_cast<int>(kind_));
  if (field0_) {
    seed = hashing::combine(seed, hashing::of(static_cast<int>(*field0_)));
  }
  return seed;
}

QString Binding::toString() const {
  QStringList fields;
  if (field0_) {
    fields << text::field(QStringLiteral("field0"), engine::toString(*field0_));
  }
  return text::record(variantName("Binding", kBindingNames, kind_), fields);
}

std::size_t Key::hash() const {
  return hashing::of(t) ^ hashing::of(value) ^ interpolation.hash();
}

QString Key::toString() const {
  return text::record(QStringLiteral("Key"),
                      {text::field(QStringLiteral("t"), text::real(t)),
                       text::field(QStringLiteral("value"), text::real(value)),
                       text::field(QStringLiteral("interpolation"), interpolation.toString())});
}

std::size_t Sample::hash() const {
  return hashing::of(t) ^ hashing::of(value);
}

QString Sample::toString() const {
  return text::record(QStringLiteral("Sample"), {text::field(QStringLiteral("t"), text::real(t)),
                                                 text::field(QStringLiteral("value"), text::real(value))});
}

Curve Curve::copyWith(Changes changes) const {
  return Curve(changes.field0 ? std::move(*changes.field0) : field0_);
}

std::size_t Curve::hash() const {
  std::size_t seed = hashing::of(std::string_view("Curve"));
  for (const Key& key : field0_) {
    seed = hashing::combine(seed, key.hash());
  }
  return seed;
}

QString Curve::toString() const {
  return text::record(QStringLiteral("Curve"),
                      {text::field(QStringLiteral("field0"),
                                   text::list(field0_, [](const Key& key) { return key.toString(); }))});
}

LayerTransform LayerTransform::copyWith(Changes changes) const {
  return LayerTransform(changes.curve ? std::move(*changes.curve) : curve_,
                        changes.curveParameters ? std::move(*changes.curveParameters) : curve_parameters_,
                        changes.binding.value_or(binding_), changes.target.value_or(target_));
}

bool LayerTransform::operator==(const LayerTransform& other) const {
  return curve_ == other.curve_ && curve_parameters_ == other.curve_parameters_ &&
         binding_ == other.binding_ && target_ == other.target_;
}

std::size_t LayerTransform::hash() const {
  std::size_t seed = hashing::of(std::string_view("LayerTransform"));
  seed = hashing::combine(seed, curve_.hash());
  seed = hashing::combine(seed, curve_parameters_.hash());
  seed = hashing::combine(seed, binding_.hash());
  return hashing::combine(seed, hashing::of(static_cast<int>(target_)));
}

QString LayerTransform::toString() const {
  return text::record(QStringLiteral("LayerTransform"),
                      {text::field(QStringLiteral("curve"), curve_.toString()),
                       text::field(QStringLiteral("curveParameters"), curve_parameters_.toString()),
                       text::field(QStringLiteral("binding"), binding_.toString()),
                       text::field(QStringLiteral("target"), engine::toString(target_))});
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
  return Key{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1]), dco_decode_interpolation(fields[2])};
}

Sample dco_decode_sample(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return Sample{dco_decode_f_64(fields[0]), dco_decode_f_64(fields[1])};
}

Curve dco_decode_curve(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return Curve(decodeList(fields[0], dco_decode_key));
}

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
