// Argument allocators: the application fills what they return and hands it over with a call;
// from then on the engine owns it and frees it (wire_free.h). Everything starts zero-filled, so a
// field the application leaves alone reads as null or zero, never as garbage to free.
#include "lumen_wire.h"
#include "wire_free.h"

extern "C" {

// The struct allocators from here on work alike: newWireBox makes one zero-filled struct of the
// named type. Each type needs a function of its own because extern "C" names cannot be overloaded.
// Only the outer struct is made; whatever it points to starts as null and comes from a further
// allocator, as the channels of an audio config do.
wire_cst_audio_config* qxbgen_glowmere_cst_new_box_autoadd_audio_config(void) {
  return lumen::newWireBox<wire_cst_audio_config>();
}

wire_cst_color_modifier* qxbgen_glowmere_cst_new_box_autoadd_color_modifier(void) {
  return lumen::newWireBox<wire_cst_color_modifier>();
}

// Goes with a colour scheme into effect_color_scheme_get_color, which takes and frees both trees,
// so neither box may be used after that call.
wire_cst_color_reference* qxbgen_glowmere_cst_new_box_autoadd_color_reference(void) {
  return lumen::newWireBox<wire_cst_color_reference>();
}

wire_cst_curve* qxbgen_glowmere_cst_new_box_autoadd_curve(void) {
  return lumen::newWireBox<wire_cst_curve>();
}

wire_cst_curve_parameters* qxbgen_glowmere_cst_new_box_autoadd_curve_parameters(void) {
  return lumen::newWireBox<wire_cst_curve_parameters>();
}

// An export that reads this through readEffect takes over the whole tree and frees it even when
// the reading fails. The application must therefore neither free the box nor pass it a second
// time.
wire_cst_effect* qxbgen_glowmere_cst_new_box_autoadd_effect(void) {
  return lumen::newWireBox<wire_cst_effect>();
}

wire_cst_effect_color* qxbgen_glowmere_cst_new_box_autoadd_effect_color(void) {
  return lumen::newWireBox<wire_cst_effect_color>();
}

// Writing, deleting and looking up a colour each consume the scheme they are given, so three such
// calls need three boxes, even for the same scheme.
wire_cst_effect_color_scheme* qxbgen_glowmere_cst_new_box_autoadd_effect_color_scheme(void) {
  return lumen::newWireBox<wire_cst_effect_color_scheme>();
}

wire_cst_effect_item* qxbgen_glowmere_cst_new_box_autoadd_effect_item(void) {
  return lumen::newWireBox<wire_cst_effect_item>();
}

wire_cst_effect_mix* qxbgen_glowmere_cst_new_box_autoadd_effect_mix(void) {
  return lumen::newWireBox<wire_cst_effect_mix>();
}

wire_cst_effect_mix_item* qxbgen_glowmere_cst_new_box_autoadd_effect_mix_item(void) {
  return lumen::newWireBox<wire_cst_effect_mix_item>();
}

wire_cst_fixture* qxbgen_glowmere_cst_new_box_autoadd_fixture(void) {
  return lumen::newWireBox<wire_cst_fixture>();
}

wire_cst_fixture_device* qxbgen_glowmere_cst_new_box_autoadd_fixture_device(void) {
  return lumen::newWireBox<wire_cst_fixture_device>();
}

wire_cst_fixture_result* qxbgen_glowmere_cst_new_box_autoadd_fixture_result(void) {
  return lumen::newWireBox<wire_cst_fixture_result>();
}

wire_cst_midi_binding* qxbgen_glowmere_cst_new_box_autoadd_midi_binding(void) {
  return lumen::newWireBox<wire_cst_midi_binding>();
}

wire_cst_midi_event* qxbgen_glowmere_cst_new_box_autoadd_midi_event(void) {
  return lumen::newWireBox<wire_cst_midi_event>();
}

wire_cst_midi_port_id* qxbgen_glowmere_cst_new_box_autoadd_midi_port_id(void) {
  return lumen::newWireBox<wire_cst_midi_port_id>();
}

wire_cst_onboarding_state* qxbgen_glowmere_cst_new_box_autoadd_onboarding_state(void) {
  return lumen::newWireBox<wire_cst_onboarding_state>();
}

wire_cst_rgb_color* qxbgen_glowmere_cst_new_box_autoadd_rgb_color(void) {
  return lumen::newWireBox<wire_cst_rgb_color>();
}

wire_cst_scene* qxbgen_glowmere_cst_new_box_autoadd_scene(void) {
  return lumen::newWireBox<wire_cst_scene>();
}

wire_cst_strip_fixture* qxbgen_glowmere_cst_new_box_autoadd_strip_fixture(void) {
  return lumen::newWireBox<wire_cst_strip_fixture>();
}

wire_cst_ui_config* qxbgen_glowmere_cst_new_box_autoadd_ui_config(void) {
  return lumen::newWireBox<wire_cst_ui_config>();
}

// Takes its value at once, since a lone number has no fields to fill in later. It comes from plain
// new, so it must be released by delete on an int64_t pointer, not by free or delete[].
int64_t* qxbgen_glowmere_cst_new_box_autoadd_i_64(int64_t value) {
  return new int64_t(value);
}

// Follows the same rule as the integer box but with its own type: the release must go through a
// float pointer, because deleting it as another type is undefined.
float* qxbgen_glowmere_cst_new_box_autoadd_f_32(float value) {
  return new float(value);
}

// The list allocators hand newWireList just the list type and the length, so the element type has
// to follow from the list struct. The length is signed and passed on as given; any rule for zero
// or negative values belongs in newWireList, where it covers all lists at once.
wire_cst_list_String* qxbgen_glowmere_cst_new_list_String(int32_t len) {
  return lumen::newWireList<wire_cst_list_String>(len);
}

// configFromWire walks this list by its length, so ask for exactly as many channels as will be
// filled. One left alone reads as a disabled channel with a null name.
wire_cst_list_channel* qxbgen_glowmere_cst_new_list_channel(int32_t len) {
  return lumen::newWireList<wire_cst_list_channel>(len);
}

wire_cst_list_effect_color* qxbgen_glowmere_cst_new_list_effect_color(int32_t len) {
  return lumen::newWireList<wire_cst_list_effect_color>(len);
}

wire_cst_list_effect_parameter* qxbgen_glowmere_cst_new_list_effect_parameter(int32_t len) {
  return lumen::newWireList<wire_cst_list_effect_parameter>(len);
}

wire_cst_list_key* qxbgen_glowmere_cst_new_list_key(int32_t len) {
  return lumen::newWireList<wire_cst_list_key>(len);
}

wire_cst_list_layer* qxbgen_glowmere_cst_new_list_layer(int32_t len) {
  return lumen::newWireList<wire_cst_list_layer>(len);
}

wire_cst_list_layer_transform* qxbgen_glowmere_cst_new_list_layer_transform(int32_t len) {
  return lumen::newWireList<wire_cst_list_layer_transform>(len);
}

wire_cst_list_mapped_device* qxbgen_glowmere_cst_new_list_mapped_device(int32_t len) {
  return lumen::newWireList<wire_cst_list_mapped_device>(len);
}

wire_cst_list_prim_i_64_strict* qxbgen_glowmere_cst_new_list_prim_i_64_strict(int32_t len) {
  return lumen::newWireList<wire_cst_list_prim_i_64_strict>(len);
}

// Also carries text: readText and takeSinkPort both accept this list and read it with wireText. A
// stream's port travels this way as decimal digits, so port 4821 needs a length of 4.
wire_cst_list_prim_u_8_strict* qxbgen_glowmere_cst_new_list_prim_u_8_strict(int32_t len) {
  return lumen::newWireList<wire_cst_list_prim_u_8_strict>(len);
}

wire_cst_list_record_color_role_rgb_color* qxbgen_glowmere_cst_new_list_record_color_role_rgb_color(
    int32_t len) {
  return lumen::newWireList<wire_cst_list_record_color_role_rgb_color>(len);
}

wire_cst_list_record_string_effect_mix* qxbgen_glowmere_cst_new_list_record_string_effect_mix(int32_t len) {
  return lumen::newWireList<wire_cst_list_record_string_effect_mix>(len);
}

wire_cst_list_record_string_fixture_state* qxbgen_glowmere_cst_new_list_record_string_fixture_state(
    int32_t len) {
  return lumen::newWireList<wire_cst_list_record_string_fixture_state>(len);
}

}  // extern "C"
