/*
 * Converts the argument structs filled by the application into the engine's own effect and colour
 * values. Each public reader first checks its top pointer, then builds the result field by field,
 * going down through the helpers for lists, unions and enums. A missing required value, an unknown
 * tag or an enum position out of range throws EngineFailure, so a caller gets a complete value or
 * none. Optional parts are the exception: null there means absent. The structs are only read here,
 * and freeing them is left to the caller.
 */
#include "effect_wire.h"

#include <span>
#include <string>

#include "engine/engine_failure.h"
#include "wire_reply_form.h"

namespace lumen {

namespace {

// Returns a reference into the argument tree, not a copy, so the result may be used only while the
// tree is alive. The text in what ends up in the failure message.
template <typename T>
const T& required(const T* value, const char* what) {
  if (value == nullptr) {
    throw EngineFailure(std::string("missing ") + what);
  }
  return *value;
}

template <typename Enum>
Enum enumFromWire(std::int32_t position, std::int32_t count, const char* what) {
  // Valid positions run from 0 to count - 1: with a count of 5, position 4 passes while 5 and -1
  // are refused. The check must come before the cast, which would otherwise yield an enum value
  // with no enumerator.
  if (position < 0 || position >= count) {
    throw EngineFailure(std::string("unknown ") + what + " " + std::to_string(position));
  }
  return static_cast<Enum>(position);
}

// The elements of a list argument; a null list is refused, a negative count reads as empty.
template <typename List>
auto elements(const List* list, const char* what) {
  const List& checked = required(list, what);
  const std::size_t count = checked.len > 0 ? static_cast<std::size_t>(checked.len) : 0;
  // A null element pointer matters only when there are elements to read. A length of -3 has become
  // 0 and gives an empty span, while a length of 2 with a null pointer is refused.
  if (count > 0 && checked.ptr == nullptr) {
    throw EngineFailure(std::string("missing ") + what);
  }
  return std::span(checked.ptr, count);
}

// Null means that the part was not given, so unlike required this does not throw.
std::optional<float> optionalReal(const float* value) {
  return value != nullptr ? std::optional<float>(*value) : std::nullopt;
}

RgbColor rgbFromWire(const wire_cst_rgb_color& color) {
  return RgbColor{color.r, color.g, color.b};
}

EffectColor effectColorFromWire(const wire_cst_effect_color& color) {
  // The tag decides which union member may be read, so nothing in kind is touched before it is
  // matched. The RGB pointer is checked here; the reference pointer is checked inside
  // colorReferenceFromWire.
  switch (color.tag) {
    case WIRE_EFFECT_COLOR_RGB_COLOR:
      return rgbFromWire(required(color.kind.RgbColor.field0, "colour"));
    case WIRE_EFFECT_COLOR_COLOR_REFERENCE:
      return colorReferenceFromWire(color.kind.ColorReference.field0);
    default:
      throw EngineFailure("unknown effect colour tag " + std::to_string(color.tag));
  }
}

// Keeps the order and any repeated colours. One bad colour throws and discards the whole list.
std::vector<EffectColor> colorsFromWire(const wire_cst_list_effect_color* colors) {
  std::vector<EffectColor> result;
  for (const wire_cst_effect_color& color : elements(colors, "colour list")) {
    result.push_back(effectColorFromWire(color));
  }
  return result;
}

// Mirrors parameterReply in the other direction. Value, minimum and maximum are carried over as
// given, and an empty palette is accepted as long as its list struct is present.
EffectParameter parameterFromWire(const wire_cst_effect_parameter& parameter) {
  switch (parameter.tag) {
    case WIRE_EFFECT_PARAMETER_COLOR:
      return ColorParameter{wireText(parameter.kind.Color.name),
                            effectColorFromWire(required(parameter.kind.Color.value, "parameter colour"))};
    case WIRE_EFFECT_PARAMETER_PALETTE:
      return PaletteParameter{wireText(parameter.kind.Palette.name),
                              colorsFromWire(parameter.kind.Palette.colors)};
    case WIRE_EFFECT_PARAMETER_FLOAT:
      return FloatParameter{wireText(parameter.kind.Float.name), parameter.kind.Float.value,
                            parameter.kind.Float.min, parameter.kind.Float.max};
    case WIRE_EFFECT_PARAMETER_INTEGER:
      return IntegerParameter{wireText(parameter.kind.Integer.name), parameter.kind.Integer.value,
                              parameter.kind.Integer.min, parameter.kind.Integer.max};
    case WIRE_EFFECT_PARAMETER_BOOLEAN:
      return BooleanParameter{wireText(parameter.kind.Boolean.name), parameter.kind.Boolean.value};
    default:
      throw EngineFailure("unknown effect parameter tag " + std::to_string(parameter.tag));
  }
}

}  // namespace

ColorReference colorReferenceFromWire(const wire_cst_color_reference* reference) {
  const wire_cst_color_reference& checked = required(reference, "colour reference");
  ColorReference result{enumFromWire<ColorRole>(checked.role, kColorRoleCount, "colour role"), std::nullopt};
  // A null modifier leaves the optional empty, while a modifier whose three parts are null still
  // yields a ColorModifier. colorReferenceReply keeps the same distinction on the way out.
  if (checked.modifier != nullptr) {
    result.modifier =
        ColorModifier{optionalReal(checked.modifier->value), optionalReal(checked.modifier->saturation),
                      optionalReal(checked.modifier->hue)};
  }
  return result;
}

EffectColorScheme colorSchemeFromWire(const wire_cst_effect_color_scheme* scheme) {
  const wire_cst_effect_color_scheme& checked = required(scheme, "colour scheme");
  EffectColorScheme result{wireText(checked.id), wireText(checked.name), {}};
  for (const wire_cst_record_color_role_rgb_color& entry : elements(checked.roles, "colour roles")) {
    // field0 is the role's position and field1 its colour, held inline and so in no need of a null
    // check. Entries are appended as they come, without merging repeated roles.
    result.roles.emplace_back(enumFromWire<ColorRole>(entry.field0, kColorRoleCount, "colour role"),
                              rgbFromWire(entry.field1));
  }
  return result;
}

Effect effectFromWire(const wire_cst_effect* effect) {
  const wire_cst_effect& checked = required(effect, "effect");
  // Parameters start empty and are appended below, after the texts and the runtime have been
  // accepted. Only embedded_from goes through the optional reader, because an effect need not be
  // an embedded copy.
  Effect result{wireText(checked.id),
                wireOptText(checked.embedded_from),
                wireText(checked.name),
                enumFromWire<EffectRuntime>(checked.runtime, kEffectRuntimeCount, "effect runtime"),
                wireText(checked.source),
                {}};
  for (const wire_cst_effect_parameter& parameter : elements(checked.parameters, "effect parameters")) {
    result.parameters.push_back(parameterFromWire(parameter));
  }
  return result;
}

EffectItem effectItemFromWire(const wire_cst_effect_item* item) {
  const wire_cst_effect_item& checked = required(item, "effect item");
  // The wire names flag, first_time and second_time say little; the values fill EffectItem by
  // position, so the order here must follow its members.
  return EffectItem{wireText(checked.id), wireText(checked.name), checked.flag, checked.first_time,
                    checked.second_time};
}

}  // namespace lumen
