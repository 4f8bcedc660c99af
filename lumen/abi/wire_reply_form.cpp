/*
 * Turns argument structures into Message trees, reading them without changing or freeing anything.
 * A record overload lists its fields in order and calls the overloads of nested structures, so one
 * call on the outermost value walks the whole tree. Lists and maps run through elementsForm, and
 * pointer fields through small helpers that settle what null becomes: null for an optional, "" for
 * a required text, an empty list for a list. Unions put their tag first and then read the member
 * that the tag selects.
 */
#include "wire_reply_form.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lumen {

namespace {

// The list carries no field names, so the order of the values is all that tells them apart; a
// swapped pair still builds and yields a wrong reply.
Message fields(std::vector<Message> values) {
  return Message::list(std::move(values));
}

// A null pointer comes out as "", so a field whose absence matters goes through optText instead.
Message text(const wire_cst_list_prim_u_8_strict* value) {
  return Message::text(wireText(value));
}

// Keeps absent and empty apart: a null pointer gives null, while a text of length 0 gives "".
Message optText(const wire_cst_list_prim_u_8_strict* value) {
  return value == nullptr ? Message::null() : Message::text(wireText(value));
}

Message integer(std::int64_t value) {
  return Message::integer(value);
}

// Values from 2^63 up turn negative, the largest becoming -1; casting back to unsigned restores
// them.
Message unsignedBits(std::uint64_t value) {
  return Message::integer(static_cast<std::int64_t>(value));
}

// Still a list, so the tag sits at index 0 whether or not the variant has fields: tag 3 gives [3].
Message tagOnly(std::int32_t tag) {
  return fields({integer(tag)});
}

// A list of its elements, each converted by `convert`.
template <typename List, typename Convert>
Message elementsForm(const List& list, Convert convert) {
  std::vector<Message> elements;
  // A negative count is taken as 0 before the cast, which would otherwise turn -1 into a huge size
  // and make reserve throw. The loop below then runs zero times and the result is an empty list.
  elements.reserve(static_cast<std::size_t>(list.len > 0 ? list.len : 0));
  for (std::int32_t i = 0; i < list.len; ++i) {
    elements.push_back(convert(list.ptr[i]));
  }
  return Message::list(std::move(elements));
}

// The element's replyForm must be declared before this template, as the header does. The wire
// structures are declared outside lumen, so lookup by argument type would not find an overload
// added further down.
template <typename List>
Message listForm(const List& list) {
  return elementsForm(list, [](const auto& element) { return replyForm(element); });
}

// A map with text keys: [[key, value], ...].
template <typename List>
Message textMapForm(const List& map) {
  // Entries keep their array order and a repeated key stays as a second pair; nothing is sorted or
  // merged.
  return elementsForm(map, [](const auto& entry) {
    return fields({text(entry.field0), replyForm(entry.field1)});
  });
}

// A list field: its reply form, or an empty list when the pointer was left null.
template <typename List>
Message listField(const List* list) {
  // An absent list and an empty one look the same in the reply; neither gives null.
  return list == nullptr ? Message::list({}) : replyForm(*list);
}

}  // namespace

std::string wireText(const wire_cst_list_prim_u_8_strict* text) {
  // Null and a count of 0 or less return here, before the byte pointer is read.
  if (text == nullptr || text->len <= 0) {
    return {};
  }
  // The length decides where the text ends, so zero bytes inside it are kept and no terminator is
  // needed. The result is a copy that outlives the argument.
  return std::string(reinterpret_cast<const char*>(text->ptr), static_cast<std::size_t>(text->len));
}

std::optional<std::string> wireOptText(const wire_cst_list_prim_u_8_strict* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(wireText(text));
}

// Plain numbers have no replyForm overload for the header's template to call, so they get
// overloads of their own, which are preferred to the template. A stored 0 stays 0 and does not
// become null.
Message optionalReplyForm(const std::int64_t* value) {
  return value == nullptr ? Message::null() : integer(*value);
}

Message optionalReplyForm(const float* value) {
  return value == nullptr ? Message::null() : Message::real(*value);
}

// The bytes become separate integers, so "Hi" would give [72, 105]. Text fields must go through
// text or optText, not through this overload.
Message replyForm(const wire_cst_list_prim_u_8_strict& value) {
  return elementsForm(value, [](std::uint8_t byte) { return integer(byte); });
}

Message replyForm(const wire_cst_list_prim_i_64_strict& list) {
  return elementsForm(list, [](std::int64_t value) { return integer(value); });
}

// The elements are pointers to texts, and a null one reads as "" and keeps its place in the list.
Message replyForm(const wire_cst_list_String& list) {
  return elementsForm(list, [](const wire_cst_list_prim_u_8_strict* value) { return text(value); });
}

Message replyForm(const wire_cst_rgb_color& color) {
  return fields({integer(color.r), integer(color.g), integer(color.b)});
}

// An unset part leaves null in its place, so the list has three items in every case: a saturation
// of 0.5 alone gives [null, 0.5, null].
Message replyForm(const wire_cst_color_modifier& modifier) {
  return fields({optionalReplyForm(modifier.value), optionalReplyForm(modifier.saturation),
                 optionalReplyForm(modifier.hue)});
}

Message replyForm(const wire_cst_color_reference& reference) {
  return fields({integer(reference.role), optionalReplyForm(reference.modifier)});
}

// Any tag other than the RGB one is read as a reference, so a third variant would need a branch of
// its own. Both payloads are pointers, and a null one gives [tag, null].
Message replyForm(const wire_cst_effect_color& color) {
  if (color.tag == WIRE_EFFECT_COLOR_RGB_COLOR) {
    return fields({integer(color.tag), optionalReplyForm(color.kind.RgbColor.field0)});
  }
  return fields({integer(color.tag), optionalReplyForm(color.kind.ColorReference.field0)});
}

Message replyForm(const wire_cst_list_effect_color& list) {
  return listForm(list);
}

// The key is an integer, not a text, so textMapForm does not fit; an entry has the form [role, [r,
// g, b]].
Message replyForm(const wire_cst_list_record_color_role_rgb_color& map) {
  return elementsForm(map, [](const wire_cst_record_color_role_rgb_color& entry) {
    return fields({integer(entry.field0), replyForm(entry.field1)});
  });
}

Message replyForm(const wire_cst_effect_color_scheme& scheme) {
  return fields({text(scheme.id), text(scheme.name), listField(scheme.roles)});
}

// The tag must be tested before kind is read, because the variants share storage. Each branch puts
// the name at index 1, and the variant's own values follow it.
Message replyForm(const wire_cst_effect_parameter& parameter) {
  const auto& kind = parameter.kind;
  switch (parameter.tag) {
    case WIRE_EFFECT_PARAMETER_COLOR:
      return fields({integer(parameter.tag), text(kind.Color.name), optionalReplyForm(kind.Color.value)});
    case WIRE_EFFECT_PARAMETER_PALETTE:
      return fields({integer(parameter.tag), text(kind.Palette.name), listField(kind.Palette.colors)});
    case WIRE_EFFECT_PARAMETER_FLOAT:
      // The order is value, min, max, the same as in the integer variant: 0.5 within 0 to 1 gives
      // [tag, name, 0.5, 0, 1].
      return fields({integer(parameter.tag), text(kind.Float.name), Message::real(kind.Float.value),
                     Message::real(kind.Float.min), Message::real(kind.Float.max)});
    case WIRE_EFFECT_PARAMETER_INTEGER:
      return fields({integer(parameter.tag), text(kind.Integer.name), integer(kind.Integer.value),
                     integer(kind.Integer.min), integer(kind.Integer.max)});
    // Every tag not listed above is read as a boolean parameter, so a new variant must get its
    // case before this one.
    default:
      return fields({integer(parameter.tag), text(kind.Boolean.name), Message::boolean(kind.Boolean.value)});
  }
}

Message replyForm(const wire_cst_list_effect_parameter& list) {
  return listForm(list);
}

// Only embedded_from can come out as null; the other texts fall back to "" and missing parameters
// to an empty list.
Message replyForm(const wire_cst_effect& effect) {
  return fields({text(effect.id), optText(effect.embedded_from), text(effect.name), integer(effect.runtime),
                 text(effect.source), listField(effect.parameters)});
}

Message replyForm(const wire_cst_effect_item& item) {
  return fields({text(item.id), text(item.name), Message::boolean(item.flag), integer(item.first_time),
                 integer(item.second_time)});
}

Message replyForm(const wire_cst_interpolation& interpolation) {
  const auto& kind = interpolation.kind;
  switch (interpolation.tag) {
    case WIRE_INTERPOLATION_STEP:
      return fields({integer(interpolation.tag), Message::real(kind.Step.field0)});
    case WIRE_INTERPOLATION_BEZIER:
      return fields({integer(interpolation.tag), Message::real(kind.Bezier.field0)});
    case WIRE_INTERPOLATION_STROKE_BEZIER:
      return fields({integer(interpolation.tag), Message::real(kind.StrokeBezier.field0),
                     Message::real(kind.StrokeBezier.field1)});
    // A tag without a case above yields the tag alone, and kind is left unread.
    default:
      return tagOnly(interpolation.tag);
  }
}

// The interpolation stays a nested list at index 2, as in [t, value, [tag, ...]], and is not
// flattened into the key.
Message replyForm(const wire_cst_key& key) {
  return fields({Message::real(key.t), Message::real(key.value), replyForm(key.interpolation)});
}

Message replyForm(const wire_cst_list_key& list) {
  return listForm(list);
}

// The outer list is the record and the inner one its only field, so a curve with two keys gives
// [[key, key]].
Message replyForm(const wire_cst_curve& curve) {
  return fields({listField(curve.field0)});
}

Message replyForm(const wire_cst_curve_parameters& parameters) {
  const auto& kind = parameters.kind;
  switch (parameters.tag) {
    case WIRE_CURVE_PARAMETERS_LOW_PASS:
    case WIRE_CURVE_PARAMETERS_HIGH_PASS:
      // Both variants hold the same four reals at the same places.
      return fields({integer(parameters.tag), Message::real(kind.LowPass.frequency),
                     Message::real(kind.LowPass.width), Message::real(kind.LowPass.min),
                     Message::real(kind.LowPass.max)});
    case WIRE_CURVE_PARAMETERS_BAND_PASS:
      // Each frequency is followed by its own width, and the limits come last, which makes seven
      // items with the tag against five for the variants above.
      return fields({integer(parameters.tag), Message::real(kind.BandPass.frequency_a),
                     Message::real(kind.BandPass.width_a), Message::real(kind.BandPass.frequency_b),
                     Message::real(kind.BandPass.width_b), Message::real(kind.BandPass.min),
                     Message::real(kind.BandPass.max)});
    default:
      return tagOnly(parameters.tag);
  }
}

Message replyForm(const wire_cst_binding& binding) {
  switch (binding.tag) {
    case WIRE_BINDING_EQ_HIGH:
    case WIRE_BINDING_EQ_MID_HIGH:
    case WIRE_BINDING_EQ_MID_LOW:
    case WIRE_BINDING_EQ_LOW:
      // The four equaliser bands hold their option at the same place.
      return fields({integer(binding.tag), integer(binding.kind.EqHigh.field0)});
    default:
      return tagOnly(binding.tag);
  }
}

// The curve, its parameters and the binding are held by value, so they are converted directly and
// have no null form.
Message replyForm(const wire_cst_layer_transform& transform) {
  return fields({replyForm(transform.curve), replyForm(transform.curve_parameters),
                 replyForm(transform.binding), integer(transform.target)});
}

Message replyForm(const wire_cst_list_layer_transform& list) {
  return listForm(list);
}

// A layer without an effect has null at index 1, while one without transforms has an empty list at
// index 2.
Message replyForm(const wire_cst_layer& layer) {
  return fields(
      {text(layer.name), optionalReplyForm(layer.effect), listField(layer.transforms), integer(layer.blend)});
}

Message replyForm(const wire_cst_list_layer& list) {
  return listForm(list);
}

// The scene and fixture ids are both optional, and each gives null when its pointer is null.
Message replyForm(const wire_cst_effect_mix& mix) {
  return fields({text(mix.id), text(mix.name), listField(mix.layers), optionalReplyForm(mix.scene_id),
                 optText(mix.fixture_id)});
}

Message replyForm(const wire_cst_effect_mix_item& item) {
  return fields({text(item.id), text(item.name), integer(item.first_time), integer(item.second_time)});
}

Message replyForm(const wire_cst_channel& channel) {
  return fields({text(channel.name), Message::boolean(channel.enabled)});
}

Message replyForm(const wire_cst_list_channel& list) {
  return listForm(list);
}

Message replyForm(const wire_cst_audio_config& config) {
  return fields({text(config.id), text(config.name), listField(config.channels)});
}

Message replyForm(const wire_cst_fixture_state& state) {
  return fields(
      {optText(state.effect_mix_id), Message::real(state.brightness), Message::boolean(state.is_on)});
}

Message replyForm(const wire_cst_list_record_string_fixture_state& map) {
  return textMapForm(map);
}

Message replyForm(const wire_cst_list_record_string_effect_mix& map) {
  return textMapForm(map);
}

// The fixtures and effect mixes become lists of [text key, value] pairs. The colour scheme is part
// of the scene itself and so is present in every reply.
Message replyForm(const wire_cst_scene& scene) {
  return fields({integer(scene.id), text(scene.name), listField(scene.fixtures),
                 listField(scene.effect_mixes), replyForm(scene.color_scheme)});
}

// The tag tells the reader whether index 1 is a text or a number. A numeric id travels as its bits
// and may appear negative.
Message replyForm(const wire_cst_midi_port_unique_id& id) {
  if (id.tag == WIRE_MIDI_PORT_UNIQUE_ID_STRING) {
    return fields({integer(id.tag), text(id.kind.String.field0)});
  }
  return fields({integer(id.tag), unsignedBits(id.kind.Number.field0)});
}

Message replyForm(const wire_cst_midi_port_id& port) {
  return fields({text(port.name), replyForm(port.unique_id)});
}

Message replyForm(const wire_cst_midi_event& event) {
  return fields({replyForm(event.port), integer(event.channel), integer(event.number)});
}

// ActivateScene is read without looking at the tag, so adding an action with another payload means
// adding a branch here.
Message replyForm(const wire_cst_midi_action& action) {
  return fields({integer(action.tag), integer(action.kind.ActivateScene.field0)});
}

Message replyForm(const wire_cst_midi_binding& binding) {
  return fields({replyForm(binding.event), replyForm(binding.action)});
}

Message replyForm(const wire_cst_rect& rect) {
  return fields(
      {unsignedBits(rect.x), unsignedBits(rect.y), unsignedBits(rect.width), unsignedBits(rect.height)});
}

Message replyForm(const wire_cst_mapped_device& device) {
  return fields({text(device.device_id), replyForm(device.device_rect), replyForm(device.fixture_rect),
                 Message::boolean(device.reversed), Message::boolean(device.second_flag)});
}

Message replyForm(const wire_cst_list_mapped_device& list) {
  return listForm(list);
}

Message replyForm(const wire_cst_fixture& fixture) {
  return fields({text(fixture.id), text(fixture.name), unsignedBits(fixture.width),
                 unsignedBits(fixture.height), listField(fixture.mapped_devices)});
}

// The wrapper keeps its own level: the fixture's list is the single item of the strip's list.
Message replyForm(const wire_cst_strip_fixture& strip) {
  return fields({replyForm(strip.fixture)});
}

// Unreachable and error carry one text, a warning carries a list, and any other tag stands alone.
Message replyForm(const wire_cst_fixture_health& health) {
  switch (health.tag) {
    case WIRE_FIXTURE_HEALTH_UNREACHABLE:
      return fields({integer(health.tag), text(health.kind.Unreachable.field0)});
    case WIRE_FIXTURE_HEALTH_WARNING:
      return fields({integer(health.tag), listField(health.kind.Warning.field0)});
    case WIRE_FIXTURE_HEALTH_ERROR:
      return fields({integer(health.tag), text(health.kind.Error.field0)});
    default:
      return tagOnly(health.tag);
  }
}

// The health is a nested list at index 6, so its varying length does not shift the detail text
// after it.
Message replyForm(const wire_cst_fixture_device& device) {
  return fields({text(device.id), text(device.name), text(device.model), integer(device.light_count),
                 integer(device.fps), Message::real(device.max_brightness), replyForm(device.health),
                 text(device.detail_text)});
}

Message replyForm(const wire_cst_fixture_address& address) {
  return fields({text(address.address_id), text(address.name), text(address.host_text),
                 text(address.ip_address), integer(address.port)});
}

Message replyForm(const wire_cst_fixture_result& result) {
  return fields({text(result.id), integer(result.type), replyForm(result.address)});
}

Message replyForm(const wire_cst_ui_config& config) {
  return fields({Message::real(config.window_width), Message::real(config.window_height)});
}

Message replyForm(const wire_cst_onboarding_state& state) {
  return fields({Message::boolean(state.dismissed), optText(state.step)});
}

}  // namespace lumen
