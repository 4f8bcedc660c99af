#pragma once

#include <optional>
#include <string>

#include "engine/message.h"
#include "lumen_wire.h"

namespace lumen {

// Texts of argument trees: UTF-8 bytes without a terminating zero. A null text reads as "".
std::string wireText(const wire_cst_list_prim_u_8_strict* text);
std::optional<std::string> wireOptText(const wire_cst_list_prim_u_8_strict* text);

// The reply form of an argument value, the way the engine sends the same value back: a record as
// the list of its fields in declaration order, a union as its tag followed by the variant's
// fields, an enum as its position, an optional as null or the value, a map as a list of
// [key, value] pairs, a 64-bit unsigned integer as its bits, a 32-bit real widened.
Message replyForm(const wire_cst_list_prim_u_8_strict& text);
Message replyForm(const wire_cst_list_prim_i_64_strict& list);
Message replyForm(const wire_cst_list_String& list);
Message replyForm(const wire_cst_rgb_color& color);
Message replyForm(const wire_cst_color_modifier& modifier);
Message replyForm(const wire_cst_color_reference& reference);
Message replyForm(const wire_cst_effect_color& color);
Message replyForm(const wire_cst_list_effect_color& list);
Message replyForm(const wire_cst_list_record_color_role_rgb_color& map);
Message replyForm(const wire_cst_effect_color_scheme& scheme);
Message replyForm(const wire_cst_effect_parameter& parameter);
Message replyForm(const wire_cst_list_effect_parameter& list);
Message replyForm(const wire_cst_effect& effect);
Message replyForm(const wire_cst_effect_item& item);
Message replyForm(const wire_cst_interpolation& interpolation);
Message replyForm(const wire_cst_key& key);
Message replyForm(const wire_cst_list_key& list);
Message replyForm(const wire_cst_curve& curve);
Message replyForm(const wire_cst_curve_parameters& parameters);
Message replyForm(const wire_cst_binding& binding);
Message replyForm(const wire_cst_layer_transform& transform);
Message replyForm(const wire_cst_list_layer_transform& list);
Message replyForm(const wire_cst_layer& layer);
Message replyForm(const wire_cst_list_layer& list);
Message replyForm(const wire_cst_effect_mix& mix);
Message replyForm(const wire_cst_effect_mix_item& item);
Message replyForm(const wire_cst_channel& channel);
Message replyForm(const wire_cst_list_channel& list);
Message replyForm(const wire_cst_audio_config& config);
Message replyForm(const wire_cst_fixture_state& state);
Message replyForm(const wire_cst_list_record_string_fixture_state& map);
Message replyForm(const wire_cst_list_record_string_effect_mix& map);
Message replyForm(const wire_cst_scene& scene);
Message replyForm(const wire_cst_midi_port_unique_id& id);
Message replyForm(const wire_cst_midi_port_id& port);
Message replyForm(const wire_cst_midi_event& event);
Message replyForm(const wire_cst_midi_action& action);
Message replyForm(const wire_cst_midi_binding& binding);
Message replyForm(const wire_cst_rect& rect);
Message replyForm(const wire_cst_mapped_device& device);
Message replyForm(const wire_cst_list_mapped_device& list);
Message replyForm(const wire_cst_fixture& fixture);
Message replyForm(const wire_cst_strip_fixture& strip);
Message replyForm(const wire_cst_fixture_health& health);
Message replyForm(const wire_cst_fixture_device& device);
Message replyForm(const wire_cst_fixture_address& address);
Message replyForm(const wire_cst_fixture_result& result);
Message replyForm(const wire_cst_ui_config& config);
Message replyForm(const wire_cst_onboarding_state& state);

// A box or optional field: null when absent.
template <typename Value>
Message optionalReplyForm(const Value* value) {
  return value == nullptr ? Message::null() : replyForm(*value);
}
Message optionalReplyForm(const std::int64_t* value);
Message optionalReplyForm(const float* value);

}  // namespace lumen
