#include "lumen_content_hash.h"
#include "lumen_wire.h"

extern "C" int32_t qxb_get_lumen_content_hash(void) {
  return lumen::kLumenContentHash;
}
