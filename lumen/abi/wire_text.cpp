/*
 * Allocates text arguments for a caller to fill, and turns a filled one into a string.
 */
#include "wire_text.h"

extern "C" wire_cst_list_prim_u_8_strict* qxbgen_glowmere_cst_new_list_prim_u_8_strict(int32_t len) {
  auto* list = new wire_cst_list_prim_u_8_strict;
  list->ptr = new uint8_t[static_cast<size_t>(len > 0 ? len : 0)];
  list->len = len;
  return list;
}

namespace lumen {

std::string takeText(wire_cst_list_prim_u_8_strict* text) {
  std::string result(reinterpret_cast<const char*>(text->ptr), static_cast<size_t>(text->len));
  // The bytes were copied above, so both allocations can go; the caller's pointer is dead
  // afterwards.
  delete[] text->ptr;
  delete text;
  return result;
}

}  // namespace lumen
