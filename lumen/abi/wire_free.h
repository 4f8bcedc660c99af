#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "lumen_wire.h"

namespace lumen {

// A new zero-filled structure of an argument box.
template <typename Box>
Box* newWireBox() {
  return new Box{};
}

// A new list with room for `len` zero-filled elements and its count set; a negative count is 0.
template <typename List>
List* newWireList(std::int32_t len) {
  using Element = std::remove_pointer_t<decltype(List::ptr)>;
  const std::int32_t count = len > 0 ? len : 0;
  auto* list = new List{};
  list->ptr = new Element[static_cast<std::size_t>(count)]{};
  list->len = count;
  return list;
}

// Deep frees of argument trees: each frees the box or list it is given and everything hanging
// from it, following union tags to the pointers the chosen variant holds. Null is allowed.
void freeWire(std::int64_t* box);
void freeWire(float* box);
void freeWire(wire_cst_list_prim_u_8_strict* list);
void freeWire(wire_cst_list_prim_i_64_strict* list);
void freeWire(wire_cst_list_String* list);
void freeWire(wire_cst_rgb_color* box);
void freeWire(wire_cst_color_modifier* box);
void freeWire(wire_cst_color_reference* box);
void freeWire(wire_cst_effect_color* box);
void freeWire(wire_cst_list_effect_color* list);
void freeWire(wire_cst_list_record_color_role_rgb_color* list);
void freeWire(wire_cst_effect_color_scheme* box);
void freeWire(wire_cst_list_effect_parameter* list);
void freeWire(wire_cst_effect* box);
void freeWire(wire_cst_effect_item* box);
void freeWire(wire_cst_list_key* list);
void freeWire(wire_cst_curve* box);
void freeWire(wire_cst_curve_parameters* box);
void freeWire(wire_cst_list_layer_transform* list);
void freeWire(wire_cst_list_layer* list);
void freeWire(wire_cst_effect_mix* box);
void freeWire(wire_cst_effect_mix_item* box);
void freeWire(wire_cst_list_channel* list);
void freeWire(wire_cst_audio_config* box);
void freeWire(wire_cst_list_record_string_fixture_state* list);
void freeWire(wire_cst_list_record_string_effect_mix* list);
void freeWire(wire_cst_scene* box);
void freeWire(wire_cst_midi_port_id* box);
void freeWire(wire_cst_midi_event* box);
void freeWire(wire_cst_midi_binding* box);
void freeWire(wire_cst_list_mapped_device* list);
void freeWire(wire_cst_fixture* box);
void freeWire(wire_cst_strip_fixture* box);
void freeWire(wire_cst_fixture_device* box);
void freeWire(wire_cst_fixture_result* box);
void freeWire(wire_cst_ui_config* box);
void freeWire(wire_cst_onboarding_state* box);

// An argument tree the engine took over from a call; freed deeply when the owner goes.
struct WireDeleter {
  template <typename Tree>
  void operator()(Tree* tree) const {
    freeWire(tree);
  }
};

template <typename Tree>
using OwnedWire = std::unique_ptr<Tree, WireDeleter>;

template <typename Tree>
OwnedWire<Tree> takeWire(Tree* tree) {
  return OwnedWire<Tree>(tree);
}

}  // namespace lumen
