/* The C interface between glowmere-app and the light engine library: exported entry points,
 * argument structures and reply message objects. Both sides include this one header; the
 * build-match value is derived from its bytes, so any change here must rebuild both sides.
 *
 * Calls: an asynchronous or streaming entry point takes a reply port (signed 64-bit) first and
 * returns at once; the engine later posts a reply message to that port through the posting
 * function handed over by store_qxh_post_cobject. A synchronous entry point returns its reply
 * message object, which the caller frees with qxb_free_wire_sync_lumen2qxh_dco.
 *
 * A reply message is an array of two objects: the action code (0 success, 1 error, 2 end of
 * stream, 3 engine panic) and the payload. */
#ifndef LUMEN_WIRE_H
#define LUMEN_WIRE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define LUMEN_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define LUMEN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#define LUMEN_EXPORT __attribute__((visibility("default")))

/* Message objects: a kind code at offset 0, the value from offset 8. */
enum lumen_cobject_kind {
  LUMEN_COBJECT_NULL = 0,
  LUMEN_COBJECT_BOOL = 1,
  LUMEN_COBJECT_INT32 = 2,
  LUMEN_COBJECT_INT64 = 3,
  LUMEN_COBJECT_DOUBLE = 4,
  LUMEN_COBJECT_STRING = 5,
  LUMEN_COBJECT_ARRAY = 6,
  LUMEN_COBJECT_TYPED_DATA = 7,
  LUMEN_COBJECT_EXTERNAL_TYPED_DATA = 8
};

/* Element kinds of typed data. */
enum lumen_typed_data_kind {
  LUMEN_TYPED_DATA_INT8 = 0,
  LUMEN_TYPED_DATA_UINT8 = 1,
  LUMEN_TYPED_DATA_INT16 = 2,
  LUMEN_TYPED_DATA_UINT16 = 3,
  LUMEN_TYPED_DATA_INT32 = 4,
  LUMEN_TYPED_DATA_UINT32 = 5,
  LUMEN_TYPED_DATA_INT64 = 6,
  LUMEN_TYPED_DATA_UINT64 = 7,
  LUMEN_TYPED_DATA_FLOAT32 = 8,
  LUMEN_TYPED_DATA_FLOAT64 = 9
};

/* Gives external typed data back to its owner once the receiver has copied it. */
typedef void (*lumen_release_fn)(intptr_t length, void* owner);

typedef struct lumen_cobject lumen_cobject;

struct lumen_cobject {
  int32_t kind;
  union {
    bool as_bool;
    int32_t as_int32;
    int64_t as_int64;
    double as_double;
    char* as_string; /* UTF-8, ending in a zero byte */
    struct {
      intptr_t length;
      lumen_cobject** values;
    } as_array;
    struct {
      int32_t kind;
      intptr_t length; /* in elements */
      uint8_t* values;
    } as_typed_data;
    struct {
      int32_t kind;
      intptr_t length; /* in elements */
      uint8_t* data;
      void* owner;
      lumen_release_fn release;
    } as_external_typed_data;
  } value;
};

LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value) == 8, "message object value offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_array.length) == 8, "array length offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_array.values) == 16, "array values offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_typed_data.kind) == 8, "typed data kind offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_typed_data.length) == 16, "typed data length offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_typed_data.values) == 24, "typed data values offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_external_typed_data.owner) == 32,
                    "external typed data owner offset");
LUMEN_STATIC_ASSERT(offsetof(lumen_cobject, value.as_external_typed_data.release) == 40,
                    "external typed data release offset");

/* The application's posting function: queues a message for the port; false when the port is
 * closed. The message stays the caller's: the receiver copies what it keeps. */
typedef bool (*lumen_post_cobject_fn)(int64_t port, lumen_cobject* message);

/* The application runtime's native interface table handed over by qxb_init_qxb_qxh_api_dl. */
#define LUMEN_QXH_API_MAJOR 1
#define LUMEN_QXH_API_MINOR 0

typedef struct lumen_qxh_api {
  int32_t major;
  int32_t minor;
} lumen_qxh_api;

typedef void (*lumen_shutdown_callback)(void* unused);

/* Text argument: UTF-8 bytes without a terminating zero. */
typedef struct wire_cst_list_prim_u_8_strict {
  uint8_t* ptr;
  int32_t len;
} wire_cst_list_prim_u_8_strict;

LUMEN_STATIC_ASSERT(offsetof(wire_cst_list_prim_u_8_strict, len) == 8, "list count offset");
LUMEN_STATIC_ASSERT(sizeof(wire_cst_list_prim_u_8_strict) == 16, "list structure size");

/* Runtime exports. */
LUMEN_EXPORT int32_t qxb_get_lumen_content_hash(void);
LUMEN_EXPORT void store_qxh_post_cobject(lumen_post_cobject_fn post);
LUMEN_EXPORT intptr_t qxb_init_qxb_qxh_api_dl(void* api);
LUMEN_EXPORT lumen_shutdown_callback qxb_create_shutdown_callback(void);
LUMEN_EXPORT void qxb_free_wire_sync_lumen2qxh_dco(lumen_cobject* reply);

/* Allocators: the engine owns and frees what they return once it is passed to an entry point. */
LUMEN_EXPORT wire_cst_list_prim_u_8_strict* qxbgen_glowmere_cst_new_list_prim_u_8_strict(int32_t len);

/* Test aids of the stand-in, outside the engine's operations: an asynchronous call answered
 * with its argument from a worker thread, and its synchronous twin. */
LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__testing__echo(int64_t port, int64_t value);
LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__testing__echo_sync(int64_t value);

#ifdef __cplusplus
}
#endif

#endif
