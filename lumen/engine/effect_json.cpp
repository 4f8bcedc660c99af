/*
 * Turns effects into JSON and back, and wraps the same JSON as the text of an effect file. Writing
 * goes from the effect to its parameters and on to their colours, and reading takes the same path
 * in reverse. Enums and parameter types are written as names, whose positions in the name tables
 * are the numbers used in the code. Readers check ranges and names as they go and throw
 * json::Error, which nothing here catches, so a caller gets a whole effect or none.
 */
#include "engine/effect_json.h"

#include <algorithm>
#include <array>
#include <limits>

namespace lumen {

namespace {

// Shared by effectFileText and effectFromFileText, so that files are written and read under the
// same form.
constexpr json::FileForm kEffectFileForm{"glowmere-effect", 1, "effect"};

// Indexed by EffectRuntime: "javascript" is at 1, the value of its enumerator. Reordering one
// without the other would swap the runtimes of stored effects.
constexpr std::array<const char*, kEffectRuntimeCount> kRuntimeNames = {"wgsl", "javascript"};
// In the order of the EffectParameter alternatives, since parameterToJson looks names up by the
// variant's index and the cases in parameterFromJson are these positions.
constexpr std::array<const char*, 5> kParameterTypes = {"color", "palette", "float", "integer", "boolean"};

// Gives the position of a name in its table, comparing text exactly, case included. An unknown
// name throws, so callers may cast the result to their enum without a further check.
template <std::size_t N>
std::size_t indexOf(const std::array<const char*, N>& names, const std::string& name, const char* what) {
  const auto found =
      std::find_if(names.begin(), names.end(), [&name](const char* known) { return name == known; });
  if (found == names.end()) {
    throw json::Error(std::string("unknown ") + what + " \"" + name + "\"");
  }
  return static_cast<std::size_t>(found - names.begin());
}

json::Value optionalReal(const std::optional<float>& value) {
  return value ? json::Value::real32(*value) : json::Value();
}

std::optional<float> optionalRealFrom(const json::Value* value, const char* what) {
  // A member that is missing and one that is null both mean no value, so a modifier may leave out
  // the shifts it does not use.
  if (value == nullptr || value->isNull()) {
    return std::nullopt;
  }
  return value->asReal32(what);
}

std::uint8_t channelFrom(const json::Value& value) {
  const std::int64_t channel = value.asInteger("a colour channel");
  // Checked before narrowing: a cast alone would turn 256 into 0 and -1 into 255.
  if (channel < 0 || channel > 255) {
    throw json::Error("a colour channel must lie between 0 and 255");
  }
  return static_cast<std::uint8_t>(channel);
}

std::int32_t int32From(const json::Value& value, const char* what) {
  const std::int64_t number = value.asInteger(what);
  // The same guard for 32 bits: 2147483647 passes, while 2147483648 throws instead of wrapping.
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    throw json::Error(std::string(what) + " must be a 32-bit integer");
  }
  return static_cast<std::int32_t>(number);
}

json::Value colorToJson(const EffectColor& color) {
  if (const RgbColor* rgb = std::get_if<RgbColor>(&color)) {
    // The "rgb" member alone marks a fixed colour, as colorFromJson looks for it first; a
    // reference is written with "role" and "modifier" instead.
    return json::Object{{"rgb", json::Array{json::Value::integer(rgb->r), json::Value::integer(rgb->g),
                                            json::Value::integer(rgb->b)}}};
  }
  const ColorReference& reference = std::get<ColorReference>(color);
  // Stays null when the reference has no modifier. A modifier with no shifts set becomes an object
  // of three nulls, so the two remain distinct when read back.
  json::Value modifier;
  if (reference.modifier) {
    modifier = json::Object{{"value", optionalReal(reference.modifier->value)},
                            {"saturation", optionalReal(reference.modifier->saturation)},
                            {"hue", optionalReal(reference.modifier->hue)}};
  }
  return json::Object{{"role", kColorRoleNames.at(static_cast<std::size_t>(reference.role))},
                      {"modifier", modifier}};
}

EffectColor colorFromJson(const json::Value& value) {
  // If "rgb" is present it decides the form, and any "role" beside it is ignored.
  if (const json::Value* rgb = value.find("rgb")) {
    const json::Array& channels = rgb->asArray("rgb");
    if (channels.size() != 3) {
      throw json::Error("rgb must hold three channels");
    }
    return RgbColor{channelFrom(channels[0]), channelFrom(channels[1]), channelFrom(channels[2])};
  }
  ColorReference reference;
  reference.role =
      static_cast<ColorRole>(indexOf(kColorRoleNames, value.member("role").asString("role"), "colour role"));
  const json::Value* modifier = value.find("modifier");
  if (modifier != nullptr && !modifier->isNull()) {
    // The initialisers follow the declaration order of ColorModifier: value, saturation, hue. All
    // three are optional floats, so a swap would still compile.
    reference.modifier = ColorModifier{optionalRealFrom(modifier->find("value"), "value"),
                                       optionalRealFrom(modifier->find("saturation"), "saturation"),
                                       optionalRealFrom(modifier->find("hue"), "hue")};
  }
  return reference;
}

json::Value parameterToJson(const EffectParameter& parameter) {
  // Type and name are common to every parameter; the branches below add the members of the one
  // alternative held. A palette uses "colors" where the others use "value".
  json::Object object{{"type", kParameterTypes.at(parameter.index())}, {"name", parameterName(parameter)}};
  if (const auto* color = std::get_if<ColorParameter>(&parameter)) {
    object.emplace_back("value", colorToJson(color->value));
  } else if (const auto* palette = std::get_if<PaletteParameter>(&parameter)) {
    json::Array colors;
    for (const EffectColor& entry : palette->colors) {
      colors.push_back(colorToJson(entry));
    }
    object.emplace_back("colors", std::move(colors));
  } else if (const auto* real = std::get_if<FloatParameter>(&parameter)) {
    object.emplace_back("value", json::Value::real32(real->value));
    object.emplace_back("min", json::Value::real32(real->min));
    object.emplace_back("max", json::Value::real32(real->max));
  } else if (const auto* integer = std::get_if<IntegerParameter>(&parameter)) {
    object.emplace_back("value", json::Value::integer(integer->value));
    object.emplace_back("min", json::Value::integer(integer->min));
    object.emplace_back("max", json::Value::integer(integer->max));
  } else {
    object.emplace_back("value", std::get<BooleanParameter>(parameter).value);
  }
  return object;
}

EffectParameter parameterFromJson(const json::Value& value) {
  std::string name = value.member("name").asString("name");
  // The case numbers are positions in kParameterTypes. "float" is at 2, for example, and reads
  // value, min and max as 32-bit reals.
  switch (indexOf(kParameterTypes, value.member("type").asString("type"), "parameter type")) {
    case 0:
      return ColorParameter{std::move(name), colorFromJson(value.member("value"))};
    case 1: {
      PaletteParameter palette{std::move(name), {}};
      for (const json::Value& color : value.member("colors").asArray("colors")) {
        palette.colors.push_back(colorFromJson(color));
      }
      return palette;
    }
    case 2:
      return FloatParameter{std::move(name), value.member("value").asReal32("value"),
                            value.member("min").asReal32("min"), value.member("max").asReal32("max")};
    case 3:
      return IntegerParameter{std::move(name), int32From(value.member("value"), "value"),
                              int32From(value.member("min"), "min"), int32From(value.member("max"), "max")};
    // Only position 4, "boolean", gets here, because indexOf has already thrown for unknown types.
    // A new type needs its own case, or it would be read as a boolean.
    default:
      return BooleanParameter{std::move(name), value.member("value").asBool("value")};
  }
}

}  // namespace

json::Value effectToJson(const Effect& effect) {
  json::Array parameters;
  // Parameters are written as an array, which keeps their order and allows repeated names.
  for (const EffectParameter& parameter : effect.parameters) {
    parameters.push_back(parameterToJson(parameter));
  }
  return json::Object{
      {"id", effect.id},
      {"embeddedFrom", effect.embeddedFrom ? json::Value(*effect.embeddedFrom) : json::Value()},
      {"name", effect.name},
      {"runtime", kRuntimeNames.at(static_cast<std::size_t>(effect.runtime))},
      {"source", effect.source},
      {"parameters", std::move(parameters)}};
}

Effect effectFromJson(const json::Value& value) {
  Effect effect;
  effect.id = value.member("id").asString("id");
  // effectToJson writes null for an effect that was not embedded from another; a missing member is
  // accepted as the same.
  const json::Value* embeddedFrom = value.find("embeddedFrom");
  if (embeddedFrom != nullptr && !embeddedFrom->isNull()) {
    effect.embeddedFrom = embeddedFrom->asString("embeddedFrom");
  }
  effect.name = value.member("name").asString("name");
  effect.runtime = static_cast<EffectRuntime>(
      indexOf(kRuntimeNames, value.member("runtime").asString("runtime"), "runtime"));
  effect.source = value.member("source").asString("source");
  for (const json::Value& parameter : value.member("parameters").asArray("parameters")) {
    effect.parameters.push_back(parameterFromJson(parameter));
  }
  return effect;
}

json::Value itemToJson(const EffectItem& item) {
  // The times are written as whole microseconds, under the shorter names "created" and "modified".
  return json::Object{{"id", item.id},
                      {"name", item.name},
                      {"compiles", item.compiles},
                      {"created", json::Value::integer(item.createdMicros)},
                      {"modified", json::Value::integer(item.modifiedMicros)}};
}

std::string effectFileText(const Effect& effect) {
  return json::writeFile(kEffectFileForm, effectToJson(effect));
}

Effect effectFromFileText(const std::string& text) {
  // The file form is dealt with first, and the content it yields then passes through the same
  // checks as any other effect JSON.
  return effectFromJson(json::readFile(kEffectFileForm, text));
}

}  // namespace lumen
