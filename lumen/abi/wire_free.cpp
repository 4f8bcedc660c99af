/*
 * Frees argument trees from the leaves up. Each `freeWire` overload owns one heap-allocated box or
 * list: it first releases what that holds, then deletes the storage, and it accepts null. The
 * `release` overloads serve structures that lie inside a box, an array or another structure; they
 * free what hangs from the structure but not the structure itself. The two sets call each other
 * down the tree, so a pointer member goes to `freeWire` and an embedded member to `release`.
 * Storage must come from `new` or `new[]`, and a tree may be freed only once, because its pointers
 * are not reset.
 */
#include "wire_free.h"

namespace lumen {

namespace {

// Frees a list's elements with `release` (what each element holds), then the list itself.
template <typename List, typename Release>
void freeList(List* list, Release release) {
  // A null list is an absent optional value, so there is nothing to free.
  if (list == nullptr) {
    return;
  }
  // A negative length frees no elements, which agrees with `elements`, where it reads as an empty
  // list.
  for (std::int32_t i = 0; i < list->len; ++i) {
    release(list->ptr[i]);
  }
  // The array and the list header are separate allocations. The array goes first because its
  // address is kept in the header.
  delete[] list->ptr;
  delete list;
}

// For lists whose elements own no memory. If an element type gains a pointer, its list must move
// to `freeList` with a matching `release`, or that memory leaks.
template <typename List>
void freePlainList(List* list) {
  freeList(list, [](const auto& /*element*/) {});
}

// Frees a box after releasing what it holds.
template <typename Box, typename Release>
void freeBox(Box* box, Release release) {
  if (box == nullptr) {
    return;
  }
  // Must come before the delete, as it reads the pointers stored in the box.
  release(*box);
  delete box;
}

// Members left null need no test here or in the overloads below, since `freeWire` does nothing for
// null.
void release(wire_cst_color_modifier& modifier) {
  freeWire(modifier.value);
  freeWire(modifier.saturation);
  freeWire(modifier.hue);
}

void release(wire_cst_color_reference& reference) {
  freeWire(reference.modifier);
}

void release(wire_cst_effect_color& color) {
  // The tag tells which union member is live. Freeing through the other one would delete the
  // pointer as the wrong type. A color with any other tag has nothing freed.
  if (color.tag == WIRE_EFFECT_COLOR_RGB_COLOR) {
    freeWire(color.kind.RgbColor.field0);
  } else if (color.tag == WIRE_EFFECT_COLOR_COLOR_REFERENCE) {
    freeWire(color.kind.ColorReference.field0);
  }
}

void release(wire_cst_effect_color_scheme& scheme) {
  freeWire(scheme.id);
  freeWire(scheme.name);
  freeWire(scheme.roles);
}

void release(wire_cst_effect_parameter& parameter) {
  // Every variant begins with the name at the same place.
  freeWire(parameter.kind.Color.name);
  // Color and palette own a second allocation besides the name. For the other tags the name is all
  // that is freed.
  if (parameter.tag == WIRE_EFFECT_PARAMETER_COLOR) {
    freeWire(parameter.kind.Color.value);
  } else if (parameter.tag == WIRE_EFFECT_PARAMETER_PALETTE) {
    freeWire(parameter.kind.Palette.colors);
  }
}

void release(wire_cst_effect& effect) {
  freeWire(effect.id);
  freeWire(effect.embedded_from);
  freeWire(effect.name);
  freeWire(effect.source);
  freeWire(effect.parameters);
}

void release(wire_cst_effect_item& item) {
  freeWire(item.id);
  freeWire(item.name);
}

void release(wire_cst_curve& curve) {
  freeWire(curve.field0);
}

// The curve is embedded, so it is released in place; passing its address to `freeWire` would
// delete memory that belongs to the enclosing array. Nothing is freed for the parameters, the
// binding or the target.
void release(wire_cst_layer_transform& transform) {
  release(transform.curve);
}

void release(wire_cst_layer& layer) {
  freeWire(layer.name);
  freeWire(layer.effect);
  freeWire(layer.transforms);
}

// Used both for a boxed mix and for a mix embedded in a scene's list entry, which is why it must
// not delete the mix itself.
void release(wire_cst_effect_mix& mix) {
  freeWire(mix.id);
  freeWire(mix.name);
  freeWire(mix.layers);
  freeWire(mix.scene_id);
  freeWire(mix.fixture_id);
}

void release(wire_cst_effect_mix_item& item) {
  freeWire(item.id);
  freeWire(item.name);
}

void release(wire_cst_channel& channel) {
  freeWire(channel.name);
}

void release(wire_cst_audio_config& config) {
  freeWire(config.id);
  freeWire(config.name);
  freeWire(config.channels);
}

// The fixture state is embedded in the entry, and its mix id is the one member of it that is
// freed.
void release(wire_cst_record_string_fixture_state& entry) {
  freeWire(entry.field0);
  freeWire(entry.field1.effect_mix_id);
}

void release(wire_cst_record_string_effect_mix& entry) {
  freeWire(entry.field0);
  release(entry.field1);
}

// The fixtures and mixes are separate lists, while the color scheme is part of the scene and is
// released in place.
void release(wire_cst_scene& scene) {
  freeWire(scene.name);
  freeWire(scene.fixtures);
  freeWire(scene.effect_mixes);
  release(scene.color_scheme);
}

void release(wire_cst_midi_port_id& port) {
  freeWire(port.name);
  // The unique id owns memory only in its string form; under another tag the same bytes are not a
  // pointer to free.
  if (port.unique_id.tag == WIRE_MIDI_PORT_UNIQUE_ID_STRING) {
    freeWire(port.unique_id.kind.String.field0);
  }
}

void release(wire_cst_midi_event& event) {
  release(event.port);
}

// Binding, event and port are nested by value, so this ends in the port's `release`, where the
// actual freeing happens.
void release(wire_cst_midi_binding& binding) {
  release(binding.event);
}

void release(wire_cst_mapped_device& device) {
  freeWire(device.device_id);
}

void release(wire_cst_fixture& fixture) {
  freeWire(fixture.id);
  freeWire(fixture.name);
  freeWire(fixture.mapped_devices);
}

void release(wire_cst_strip_fixture& strip) {
  release(strip.fixture);
}

// Three health kinds carry an allocation, each in its own union member, so the tag is matched
// before one is freed. For any other tag nothing is done.
void release(wire_cst_fixture_health& health) {
  if (health.tag == WIRE_FIXTURE_HEALTH_UNREACHABLE) {
    freeWire(health.kind.Unreachable.field0);
  } else if (health.tag == WIRE_FIXTURE_HEALTH_WARNING) {
    freeWire(health.kind.Warning.field0);
  } else if (health.tag == WIRE_FIXTURE_HEALTH_ERROR) {
    freeWire(health.kind.Error.field0);
  }
}

void release(wire_cst_fixture_device& device) {
  freeWire(device.id);
  freeWire(device.name);
  freeWire(device.model);
  release(device.health);
  freeWire(device.detail_text);
}

void release(wire_cst_fixture_address& address) {
  freeWire(address.address_id);
  freeWire(address.name);
  freeWire(address.host_text);
  freeWire(address.ip_address);
}

// The address is embedded in the result, so only its texts are freed here; its storage goes with
// the result's box.
void release(wire_cst_fixture_result& result) {
  freeWire(result.id);
  release(result.address);
}

void release(wire_cst_onboarding_state& state) {
  freeWire(state.step);
}

// Gives each `release` overload a name that can be passed as an argument. `release` alone would
// not do, because a template parameter cannot be deduced from an overloaded name.
template <typename Element>
void releaseElement(Element& element) {
  release(element);
}

}  // namespace

void freeWire(std::int64_t* box) {
  delete box;
}
void freeWire(float* box) {
  delete box;
}
void freeWire(wire_cst_list_prim_u_8_strict* list) {
  freePlainList(list);
}
void freeWire(wire_cst_list_prim_i_64_strict* list) {
  freePlainList(list);
}
void freeWire(wire_cst_list_String* list) {
  // The elements are themselves pointers to separately allocated texts, so each one is freed as a
  // list of its own, and a null entry is skipped. The lambda's parameter type picks the right
  // overload.
  freeList(list, [](wire_cst_list_prim_u_8_strict* text) { freeWire(text); });
}
void freeWire(wire_cst_rgb_color* box) {
  delete box;
}
void freeWire(wire_cst_color_modifier* box) {
  freeBox(box, releaseElement<wire_cst_color_modifier>);
}
void freeWire(wire_cst_color_reference* box) {
  freeBox(box, releaseElement<wire_cst_color_reference>);
}
void freeWire(wire_cst_effect_color* box) {
  freeBox(box, releaseElement<wire_cst_effect_color>);
}
void freeWire(wire_cst_list_effect_color* list) {
  // Here the colors lie inside the array, unlike the single box above, yet both share one
  // `release` because it leaves the storage to its caller.
  freeList(list, releaseElement<wire_cst_effect_color>);
}
void freeWire(wire_cst_list_record_color_role_rgb_color* list) {
  freePlainList(list);
}
void freeWire(wire_cst_effect_color_scheme* box) {
  freeBox(box, releaseElement<wire_cst_effect_color_scheme>);
}
void freeWire(wire_cst_list_effect_parameter* list) {
  freeList(list, releaseElement<wire_cst_effect_parameter>);
}
void freeWire(wire_cst_effect* box) {
  freeBox(box, releaseElement<wire_cst_effect>);
}
void freeWire(wire_cst_effect_item* box) {
  freeBox(box, releaseElement<wire_cst_effect_item>);
}
void freeWire(wire_cst_list_key* list) {
  // Keys hold their interpolation inline and own no memory, so dropping the array is enough.
  freePlainList(list);
}
void freeWire(wire_cst_curve* box) {
  freeBox(box, releaseElement<wire_cst_curve>);
}
void freeWire(wire_cst_curve_parameters* box) {
  // A plain delete is enough: every kind stores its numbers inside the box.
  delete box;
}
void freeWire(wire_cst_list_layer_transform* list) {
  freeList(list, releaseElement<wire_cst_layer_transform>);
}
void freeWire(wire_cst_list_layer* list) {
  freeList(list, releaseElement<wire_cst_layer>);
}
void freeWire(wire_cst_effect_mix* box) {
  freeBox(box, releaseElement<wire_cst_effect_mix>);
}
void freeWire(wire_cst_effect_mix_item* box) {
  freeBox(box, releaseElement<wire_cst_effect_mix_item>);
}
void freeWire(wire_cst_list_channel* list) {
  freeList(list, releaseElement<wire_cst_channel>);
}
void freeWire(wire_cst_audio_config* box) {
  freeBox(box, releaseElement<wire_cst_audio_config>);
}
void freeWire(wire_cst_list_record_string_fixture_state* list) {
  freeList(list, releaseElement<wire_cst_record_string_fixture_state>);
}
void freeWire(wire_cst_list_record_string_effect_mix* list) {
  // Each entry releases its key text and then its embedded mix with layers and their transforms,
  // all before the array is deleted.
  freeList(list, releaseElement<wire_cst_record_string_effect_mix>);
}
void freeWire(wire_cst_scene* box) {
  freeBox(box, releaseElement<wire_cst_scene>);
}
void freeWire(wire_cst_midi_port_id* box) {
  freeBox(box, releaseElement<wire_cst_midi_port_id>);
}
void freeWire(wire_cst_midi_event* box) {
  freeBox(box, releaseElement<wire_cst_midi_event>);
}
void freeWire(wire_cst_midi_binding* box) {
  freeBox(box, releaseElement<wire_cst_midi_binding>);
}
void freeWire(wire_cst_list_mapped_device* list) {
  freeList(list, releaseElement<wire_cst_mapped_device>);
}
void freeWire(wire_cst_fixture* box) {
  freeBox(box, releaseElement<wire_cst_fixture>);
}
void freeWire(wire_cst_strip_fixture* box) {
  freeBox(box, releaseElement<wire_cst_strip_fixture>);
}
void freeWire(wire_cst_fixture_device* box) {
  // The device's `release` also covers its embedded health, whose tag decides whether there is a
  // text or list to free.
  freeBox(box, releaseElement<wire_cst_fixture_device>);
}
void freeWire(wire_cst_fixture_result* box) {
  freeBox(box, releaseElement<wire_cst_fixture_result>);
}
void freeWire(wire_cst_ui_config* box) {
  delete box;
}
void freeWire(wire_cst_onboarding_state* box) {
  // Unlike the ui config above, this box can own a step text, so it goes through `freeBox` instead
  // of a plain delete.
  freeBox(box, releaseElement<wire_cst_onboarding_state>);
}

}  // namespace lumen
