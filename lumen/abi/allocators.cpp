// Argument allocators: the application fills what they return and hands it over with a call;
// from then on the engine owns it and frees it.
#include "lumen_wire.h"

extern "C" wire_cst_list_prim_u_8_strict* qxbgen_glowmere_cst_new_list_prim_u_8_strict(int32_t len) {
  auto* list = new wire_cst_list_prim_u_8_strict;
  list->ptr = new uint8_t[static_cast<size_t>(len > 0 ? len : 0)];
  list->len = len;
  return list;
}
