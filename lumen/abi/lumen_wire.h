/* The C interface between glowmere-app and the light engine library: exported entry points,
 * argument structures and reply message objects. Both sides include this one header; the
 * build-match value is derived from its bytes. */
#ifndef LUMEN_WIRE_H
#define LUMEN_WIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMEN_EXPORT __attribute__((visibility("default")))

/* Runtime exports. */
LUMEN_EXPORT int32_t qxb_get_lumen_content_hash(void);

#ifdef __cplusplus
}
#endif

#endif
