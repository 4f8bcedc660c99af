/*
 * Converts a layer transform to a JSON object and back, with one pair of helpers for each nested
 * part: interpolation, curve parameters and binding. Enumerators are written as names from the
 * tables below and found again through nameIndex, and every real goes through real64ToJson and
 * real64FromJson. Keys and curve parameters are stored side by side; reading restores both as they
 * stand and does not compute the curve again from the parameters.
 */
#include "engine/transform_json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lumen {

namespace {

// In each enumerator table the position is the enumerator's numeric value, cast in both
// directions. The order must therefore match the enum's declaration, and a new enumerator needs
// its name at the same place. Writing a value beyond the table throws std::out_of_range.
constexpr std::array<const char*, 6> kInterpolationNames = {"step",       "linear", "cosine",
                                                            "catmullRom", "bezier", "strokeBezier"};
constexpr std::array<const char*, 4> kParametersNames = {"custom", "lowPass", "highPass", "bandPass"};
// The field tables follow the order in which the curve mathematics reads the values, so index 2 is
// the min of a single edge but the second frequency of a band.
constexpr std::array<const char*, 4> kEdgeFields = {"frequency", "width", "min", "max"};
constexpr std::array<const char*, 6> kBandFields = {"frequencyA", "widthA", "frequencyB",
                                                    "widthB",     "min",    "max"};
constexpr std::array<const char*, 10> kBindingNames = {
    "beat", "downbeat", "eqHigh", "eqMidHigh", "eqMidLow", "eqLow", "highs", "midHighs", "midLows", "lows"};
constexpr std::array<const char*, 6> kOptionNames = {"instant",  "average1", "average2",
                                                     "average3", "average4", "average5"};
constexpr std::array<const char*, 4> kTargetNames = {"opacity", "brightness", "saturation", "hue"};

// The name of the variant's i-th real.
const char* fieldName(CurveParameters::Kind kind, std::size_t i) {
  return kind == CurveParameters::Kind::bandPass ? kBandFields.at(i) : kEdgeFields.at(i);
}

json::Value interpolationToJson(const Interpolation& interpolation) {
  json::Object object{{"kind", kInterpolationNames.at(static_cast<std::size_t>(interpolation.kind))}};
  // Only the fields the kind uses are written. A linear key with a non-zero field0 therefore comes
  // back with 0 there.
  if (interpolation.kind == Interpolation::Kind::step || interpolation.kind == Interpolation::Kind::bezier ||
      interpolation.kind == Interpolation::Kind::strokeBezier) {
    object.emplace_back("field0", real64ToJson(interpolation.field0));
  }
  if (interpolation.kind == Interpolation::Kind::strokeBezier) {
    object.emplace_back("field1", real64ToJson(interpolation.field1));
  }
  return object;
}

Interpolation interpolationFromJson(const json::Value& value) {
  Interpolation interpolation{
      static_cast<Interpolation::Kind>(
          nameIndex(kInterpolationNames, value.member("kind").asString("kind"), "interpolation")),
      0.0, 0.0};
  // Both fields are optional on reading and stay 0 when absent; if present they are taken whatever
  // the kind.
  if (const json::Value* field0 = value.find("field0")) {
    interpolation.field0 = real64FromJson(*field0, "field0");
  }
  if (const json::Value* field1 = value.find("field1")) {
    interpolation.field1 = real64FromJson(*field1, "field1");
  }
  return interpolation;
}

json::Value parametersToJson(const CurveParameters& parameters) {
  json::Object object{{"kind", kParametersNames.at(static_cast<std::size_t>(parameters.kind))}};
  for (std::size_t i = 0; i < parameters.values.size(); ++i) {
    object.emplace_back(fieldName(parameters.kind, i), real64ToJson(parameters.values[i]));
  }
  return object;
}

CurveParameters parametersFromJson(const json::Value& value) {
  CurveParameters parameters{
      static_cast<CurveParameters::Kind>(
          nameIndex(kParametersNames, value.member("kind").asString("kind"), "curve parameters")),
      {}};
  // The count comes from the kind, not from the object, so the list always has the length the kind
  // needs and other members are ignored. A custom filter gets an empty list.
  const std::size_t count = parameters.kind == CurveParameters::Kind::custom     ? 0
                            : parameters.kind == CurveParameters::Kind::bandPass ? 6
                                                                                 : 4;
  for (std::size_t i = 0; i < count; ++i) {
    const char* field = fieldName(parameters.kind, i);
    parameters.values.push_back(real64FromJson(value.member(field), field));
  }
  return parameters;
}

json::Value bindingToJson(const Binding& binding) {
  json::Object object{{"kind", kBindingNames.at(static_cast<std::size_t>(binding.kind))}};
  // The option is written whenever it is set, whatever the kind, while reading looks for it only
  // on the equaliser kinds.
  if (binding.option) {
    object.emplace_back("option", kOptionNames.at(static_cast<std::size_t>(*binding.option)));
  }
  return object;
}

Binding bindingFromJson(const json::Value& value) {
  Binding binding{
      static_cast<Binding::Kind>(nameIndex(kBindingNames, value.member("kind").asString("kind"), "binding")),
      std::nullopt};
  // Compares enumerator values, so the four eq kinds must stay next to each other with eqHigh
  // first and eqLow last. Any other kind keeps an empty option, even if the object has one.
  if (binding.kind >= Binding::Kind::eqHigh && binding.kind <= Binding::Kind::eqLow) {
    binding.option = static_cast<EqBindingOption>(
        nameIndex(kOptionNames, value.member("option").asString("option"), "binding option"));
  }
  return binding;
}

}  // namespace

json::Value real64ToJson(double value) {
  if (!std::isfinite(value)) {
    // JSON numbers cannot express these values, so they become strings that real64FromJson
    // recognises.
    return std::string(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"));
  }
  // The shortest exact form of a double takes at most 24 characters, so 32 always suffice and the
  // result's error code needs no check. The output does not depend on the locale: 0.1 gives "0.1".
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return json::Number{std::string(buffer.data(), result.ptr)};
}

double real64FromJson(const json::Value& value, const char* what) {
  // Only the three special spellings are accepted as strings. Any other string, even "1.5", falls
  // through to the error below.
  if (const auto* text = std::get_if<std::string>(&value.data())) {
    if (*text == "NaN") {
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (*text == "Infinity" || *text == "-Infinity") {
      return text->front() == '-' ? -std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::infinity();
    }
  }
  const auto* number = std::get_if<json::Number>(&value.data());
  double result = 0.0;
  // The null test must come first because the conversion reads the number's text. A magnitude too
  // large for a double, such as 1e999, also ends in the error.
  if (number == nullptr ||
      std::from_chars(number->text.data(), number->text.data() + number->text.size(), result).ec !=
          std::errc()) {
    throw json::Error(std::string(what) + " must be a number");
  }
  return result;
}

json::Value transformToJson(const LayerTransform& transform) {
  json::Array keys;
  for (const Key& key : transform.curve.keys) {
    keys.push_back(json::Object{{"t", real64ToJson(key.t)},
                                {"value", real64ToJson(key.value)},
                                {"interpolation", interpolationToJson(key.interpolation)}});
  }
  return json::Object{{"curve", std::move(keys)},
                      {"curveParameters", parametersToJson(transform.curveParameters)},
                      {"binding", bindingToJson(transform.binding)},
                      {"target", kTargetNames.at(static_cast<std::size_t>(transform.target))}};
}

LayerTransform transformFromJson(const json::Value& value) {
  LayerTransform transform;
  // Keys keep the order of the array and are not sorted; an empty array gives a curve without
  // keys.
  for (const json::Value& key : value.member("curve").asArray("curve")) {
    transform.curve.keys.push_back(Key{real64FromJson(key.member("t"), "t"),
                                       real64FromJson(key.member("value"), "value"),
                                       interpolationFromJson(key.member("interpolation"))});
  }
  transform.curveParameters = parametersFromJson(value.member("curveParameters"));
  transform.binding = bindingFromJson(value.member("binding"));
  // An unknown name throws out of the function, so the caller never receives a partly filled
  // transform.
  transform.target =
      static_cast<Target>(nameIndex(kTargetNames, value.member("target").asString("target"), "target"));
  return transform;
}

}  // namespace lumen
