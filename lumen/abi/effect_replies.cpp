/*
 * Turns the engine's effect and colour records into nested Message lists that the export functions
 * send to the application. Larger records are built from the smaller ones: an effect holds
 * parameters, parameters hold colours, and a colour holds either an RGB value or a role reference.
 * Fields carry no names, so their position in each list is the contract with the receiver, and a
 * missing optional becomes null to keep later fields in place. The functions only read their
 * argument and share no state.
 */
#include "effect_replies.h"

#include <optional>
#include <vector>

namespace lumen {

namespace {

// Tests whether a value is present, not what it is: a stored 0.0 is sent as the real 0.0, and only
// an empty optional becomes null.
Message optionalReal(const std::optional<float>& value) {
  return value ? Message::real(*value) : Message::null();
}

// A reference at role position 2 that changes only the saturation to 0.5 becomes [2, [null, 0.5,
// null]]. Without a modifier it is [2, null], which stays distinct from a modifier whose three
// parts are all empty.
Message colorReferenceReply(const ColorReference& reference) {
  Message modifier = Message::null();
  if (reference.modifier) {
    modifier =
        Message::list({optionalReal(reference.modifier->value), optionalReal(reference.modifier->saturation),
                       optionalReal(reference.modifier->hue)});
  }
  return Message::list({Message::integer(static_cast<std::int32_t>(reference.role)), std::move(modifier)});
}

Message colorsReply(const std::vector<EffectColor>& colors) {
  return listOf(colors, effectColorReply);
}

// The leading tag is the variant's index, so reordering the alternatives of EffectParameter
// changes what is sent. An integer parameter with value 5 and range 0 to 10 gives [index, name, 5,
// 0, 10]; colour, palette and boolean parameters give three fields.
Message parameterReply(const EffectParameter& parameter) {
  std::vector<Message> fields = {Message::integer(static_cast<std::int64_t>(parameter.index())),
                                 Message::text(parameterName(parameter))};
  if (const auto* color = std::get_if<ColorParameter>(&parameter)) {
    fields.push_back(effectColorReply(color->value));
  } else if (const auto* palette = std::get_if<PaletteParameter>(&parameter)) {
    fields.push_back(colorsReply(palette->colors));
  } else if (const auto* real = std::get_if<FloatParameter>(&parameter)) {
    fields.push_back(Message::real(real->value));
    fields.push_back(Message::real(real->min));
    fields.push_back(Message::real(real->max));
  } else if (const auto* integer = std::get_if<IntegerParameter>(&parameter)) {
    fields.push_back(Message::integer(integer->value));
    fields.push_back(Message::integer(integer->min));
    fields.push_back(Message::integer(integer->max));
  } else {
    // The last branch assumes a boolean. An alternative added to the variant without a branch
    // above would make std::get throw here.
    fields.push_back(Message::boolean(std::get<BooleanParameter>(parameter).value));
  }
  return Message::list(std::move(fields));
}

}  // namespace

Message rgbColorReply(const RgbColor& color) {
  return Message::list({Message::integer(color.r), Message::integer(color.g), Message::integer(color.b)});
}

// The tag tells the two forms apart: RGB 255, 0, 10 becomes [0, [255, 0, 10]], while a reference
// becomes [1, [role, modifier]].
Message effectColorReply(const EffectColor& color) {
  if (const RgbColor* rgb = std::get_if<RgbColor>(&color)) {
    return Message::list({Message::integer(0), rgbColorReply(*rgb)});
  }
  return Message::list({Message::integer(1), colorReferenceReply(std::get<ColorReference>(color))});
}

Message colorSchemeReply(const EffectColorScheme& scheme) {
  std::vector<Message> roles;
  roles.reserve(scheme.roles.size());
  for (const auto& [role, color] : scheme.roles) {
    // Each role is sent as a pair in the scheme's own order, and a role listed twice is sent
    // twice.
    roles.push_back(Message::list({Message::integer(static_cast<std::int32_t>(role)), rgbColorReply(color)}));
  }
  return Message::list(
      {Message::text(scheme.id), Message::text(scheme.name), Message::list(std::move(roles))});
}

Message effectReply(const Effect& effect) {
  return Message::list(
      {Message::text(effect.id), effect.embeddedFrom ? Message::text(*effect.embeddedFrom) : Message::null(),
       Message::text(effect.name), Message::integer(static_cast<std::int32_t>(effect.runtime)),
       Message::text(effect.source), listOf(effect.parameters, parameterReply)});
}

Message effectItemReply(const EffectItem& item) {
  return Message::list({Message::text(item.id), Message::text(item.name), Message::boolean(item.compiles),
                        Message::integer(item.createdMicros), Message::integer(item.modifiedMicros)});
}

Message countPairReply(std::int64_t first, std::int64_t second) {
  return Message::list({Message::integer(first), Message::integer(second)});
}

}  // namespace lumen
