/*
 * Copies a text's UTF-8 bytes into a list that the engine allocates for exactly that many bytes.
 */
#include "src/lumen/lumen_lib_api_impl_platform.h"

#include <cstring>

namespace glowmere::engine {

wire_cst_list_prim_u_8_strict* LumenLibApiImplPlatform::cst_encode_String(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  auto* list = wire_.call<wire_cst_list_prim_u_8_strict*(int32_t)>("cst_new_list_prim_u_8_strict",
                                                                   static_cast<int32_t>(bytes.size()));
  // An empty text still gets a list, of size 0, without a copy.
  if (!bytes.isEmpty()) {
    std::memcpy(list->ptr, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return list;
}

}  // namespace glowmere::engine
