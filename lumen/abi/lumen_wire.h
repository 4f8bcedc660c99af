/* The C interface between glowmere-app and the light engine library: argument structures, reply
 * message objects and the exported entry points, declared from lumen_exports.def. Both sides
 * include this one header; the build-match value is derived from its bytes and the table's, so any
 * change to either must rebuild both sides.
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
#define LUMEN_ALIGNOF(type) alignof(type)
#else
#define LUMEN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#define LUMEN_ALIGNOF(type) _Alignof(type)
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

/* Argument structures. Every structure, list and box an argument points to comes from one of the
 * allocators below; the application fills it and hands it over with a call, and from then on the
 * engine owns the whole tree and frees it. Records lay out their fields in declaration order at
 * their natural alignment; a union is a signed 32-bit tag at offset 0 followed by the chosen
 * variant's fields (at offset 8, or 4 when no variant has a field wider than 4 bytes). A list is a
 * pointer to its first element and a signed 32-bit count at offset 8. Optional values are null
 * pointers when absent; optional 64-bit integers and 32-bit reals point to scalar boxes. */

typedef struct wire_cst_list_prim_i_64_strict {
  int64_t* ptr;
  int32_t len;
} wire_cst_list_prim_i_64_strict;

typedef struct wire_cst_list_String {
  wire_cst_list_prim_u_8_strict** ptr;
  int32_t len;
} wire_cst_list_String;

/* Colours and colour schemes. */
typedef struct wire_cst_rgb_color {
  uint8_t r;
  uint8_t g;
  uint8_t b;
} wire_cst_rgb_color;

typedef struct wire_cst_color_modifier {
  float* value;
  float* saturation;
  float* hue;
} wire_cst_color_modifier;

typedef struct wire_cst_color_reference {
  int32_t role;
  wire_cst_color_modifier* modifier;
} wire_cst_color_reference;

enum { WIRE_EFFECT_COLOR_RGB_COLOR = 0, WIRE_EFFECT_COLOR_COLOR_REFERENCE = 1 };

typedef struct wire_cst_effect_color {
  int32_t tag;
  union {
    struct {
      wire_cst_rgb_color* field0;
    } RgbColor;
    struct {
      wire_cst_color_reference* field0;
    } ColorReference;
  } kind;
} wire_cst_effect_color;

typedef struct wire_cst_list_effect_color {
  wire_cst_effect_color* ptr;
  int32_t len;
} wire_cst_list_effect_color;

typedef struct wire_cst_record_color_role_rgb_color {
  int32_t field0;
  wire_cst_rgb_color field1;
} wire_cst_record_color_role_rgb_color;

typedef struct wire_cst_list_record_color_role_rgb_color {
  wire_cst_record_color_role_rgb_color* ptr;
  int32_t len;
} wire_cst_list_record_color_role_rgb_color;

typedef struct wire_cst_effect_color_scheme {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_record_color_role_rgb_color* roles;
} wire_cst_effect_color_scheme;

/* Effects and their parameters. */
enum {
  WIRE_EFFECT_PARAMETER_COLOR = 0,
  WIRE_EFFECT_PARAMETER_PALETTE = 1,
  WIRE_EFFECT_PARAMETER_FLOAT = 2,
  WIRE_EFFECT_PARAMETER_INTEGER = 3,
  WIRE_EFFECT_PARAMETER_BOOLEAN = 4
};

typedef struct wire_cst_effect_parameter {
  int32_t tag;
  union {
    struct {
      wire_cst_list_prim_u_8_strict* name;
      wire_cst_effect_color* value;
    } Color;
    struct {
      wire_cst_list_prim_u_8_strict* name;
      wire_cst_list_effect_color* colors;
    } Palette;
    struct {
      wire_cst_list_prim_u_8_strict* name;
      float value;
      float min;
      float max;
    } Float;
    struct {
      wire_cst_list_prim_u_8_strict* name;
      int32_t value;
      int32_t min;
      int32_t max;
    } Integer;
    struct {
      wire_cst_list_prim_u_8_strict* name;
      bool value;
    } Boolean;
  } kind;
} wire_cst_effect_parameter;

typedef struct wire_cst_list_effect_parameter {
  wire_cst_effect_parameter* ptr;
  int32_t len;
} wire_cst_list_effect_parameter;

typedef struct wire_cst_effect {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* embedded_from;
  wire_cst_list_prim_u_8_strict* name;
  int32_t runtime;
  wire_cst_list_prim_u_8_strict* source;
  wire_cst_list_effect_parameter* parameters;
} wire_cst_effect;

typedef struct wire_cst_effect_item {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  bool flag;
  int64_t first_time;
  int64_t second_time;
} wire_cst_effect_item;

/* Layer transforms and curves. */
enum {
  WIRE_INTERPOLATION_STEP = 0,
  WIRE_INTERPOLATION_LINEAR = 1,
  WIRE_INTERPOLATION_COSINE = 2,
  WIRE_INTERPOLATION_CATMULL_ROM = 3,
  WIRE_INTERPOLATION_BEZIER = 4,
  WIRE_INTERPOLATION_STROKE_BEZIER = 5
};

typedef struct wire_cst_interpolation {
  int32_t tag;
  union {
    struct {
      double field0;
    } Step;
    struct {
      double field0;
    } Bezier;
    struct {
      double field0;
      double field1;
    } StrokeBezier;
  } kind;
} wire_cst_interpolation;

typedef struct wire_cst_key {
  double t;
  double value;
  wire_cst_interpolation interpolation;
} wire_cst_key;

typedef struct wire_cst_list_key {
  wire_cst_key* ptr;
  int32_t len;
} wire_cst_list_key;

typedef struct wire_cst_curve {
  wire_cst_list_key* field0;
} wire_cst_curve;

enum {
  WIRE_CURVE_PARAMETERS_CUSTOM = 0,
  WIRE_CURVE_PARAMETERS_LOW_PASS = 1,
  WIRE_CURVE_PARAMETERS_HIGH_PASS = 2,
  WIRE_CURVE_PARAMETERS_BAND_PASS = 3
};

typedef struct wire_cst_curve_parameters {
  int32_t tag;
  union {
    struct {
      double frequency;
      double width;
      double min;
      double max;
    } LowPass;
    struct {
      double frequency;
      double width;
      double min;
      double max;
    } HighPass;
    struct {
      double frequency_a;
      double width_a;
      double frequency_b;
      double width_b;
      double min;
      double max;
    } BandPass;
  } kind;
} wire_cst_curve_parameters;

enum {
  WIRE_BINDING_BEAT = 0,
  WIRE_BINDING_DOWNBEAT = 1,
  WIRE_BINDING_EQ_HIGH = 2,
  WIRE_BINDING_EQ_MID_HIGH = 3,
  WIRE_BINDING_EQ_MID_LOW = 4,
  WIRE_BINDING_EQ_LOW = 5,
  WIRE_BINDING_HIGHS = 6,
  WIRE_BINDING_MID_HIGHS = 7,
  WIRE_BINDING_MID_LOWS = 8,
  WIRE_BINDING_LOWS = 9
};

typedef struct wire_cst_binding {
  int32_t tag;
  union {
    struct {
      int32_t field0;
    } EqHigh;
    struct {
      int32_t field0;
    } EqMidHigh;
    struct {
      int32_t field0;
    } EqMidLow;
    struct {
      int32_t field0;
    } EqLow;
  } kind;
} wire_cst_binding;

typedef struct wire_cst_layer_transform {
  wire_cst_curve curve;
  wire_cst_curve_parameters curve_parameters;
  wire_cst_binding binding;
  int32_t target;
} wire_cst_layer_transform;

typedef struct wire_cst_list_layer_transform {
  wire_cst_layer_transform* ptr;
  int32_t len;
} wire_cst_list_layer_transform;

/* Effect mixes and layers. */
typedef struct wire_cst_layer {
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_effect* effect;
  wire_cst_list_layer_transform* transforms;
  int32_t blend;
} wire_cst_layer;

typedef struct wire_cst_list_layer {
  wire_cst_layer* ptr;
  int32_t len;
} wire_cst_list_layer;

typedef struct wire_cst_effect_mix {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_layer* layers;
  int64_t* scene_id;
  wire_cst_list_prim_u_8_strict* fixture_id;
} wire_cst_effect_mix;

typedef struct wire_cst_effect_mix_item {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  int64_t first_time;
  int64_t second_time;
} wire_cst_effect_mix_item;

/* Audio input. */
typedef struct wire_cst_channel {
  wire_cst_list_prim_u_8_strict* name;
  bool enabled;
} wire_cst_channel;

typedef struct wire_cst_list_channel {
  wire_cst_channel* ptr;
  int32_t len;
} wire_cst_list_channel;

typedef struct wire_cst_audio_config {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_channel* channels;
} wire_cst_audio_config;

/* Scenes. */
typedef struct wire_cst_fixture_state {
  wire_cst_list_prim_u_8_strict* effect_mix_id;
  float brightness;
  bool is_on;
} wire_cst_fixture_state;

typedef struct wire_cst_record_string_fixture_state {
  wire_cst_list_prim_u_8_strict* field0;
  wire_cst_fixture_state field1;
} wire_cst_record_string_fixture_state;

typedef struct wire_cst_list_record_string_fixture_state {
  wire_cst_record_string_fixture_state* ptr;
  int32_t len;
} wire_cst_list_record_string_fixture_state;

typedef struct wire_cst_record_string_effect_mix {
  wire_cst_list_prim_u_8_strict* field0;
  wire_cst_effect_mix field1;
} wire_cst_record_string_effect_mix;

typedef struct wire_cst_list_record_string_effect_mix {
  wire_cst_record_string_effect_mix* ptr;
  int32_t len;
} wire_cst_list_record_string_effect_mix;

typedef struct wire_cst_scene {
  int64_t id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_record_string_fixture_state* fixtures;
  wire_cst_list_record_string_effect_mix* effect_mixes;
  wire_cst_effect_color_scheme color_scheme;
} wire_cst_scene;

/* MIDI. */
enum { WIRE_MIDI_PORT_UNIQUE_ID_STRING = 0, WIRE_MIDI_PORT_UNIQUE_ID_NUMBER = 1 };

typedef struct wire_cst_midi_port_unique_id {
  int32_t tag;
  union {
    struct {
      wire_cst_list_prim_u_8_strict* field0;
    } String;
    struct {
      uint64_t field0;
    } Number;
  } kind;
} wire_cst_midi_port_unique_id;

typedef struct wire_cst_midi_port_id {
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_midi_port_unique_id unique_id;
} wire_cst_midi_port_id;

typedef struct wire_cst_midi_event {
  wire_cst_midi_port_id port;
  uint8_t channel;
  uint8_t number;
} wire_cst_midi_event;

enum { WIRE_MIDI_ACTION_ACTIVATE_SCENE = 0 };

typedef struct wire_cst_midi_action {
  int32_t tag;
  union {
    struct {
      int64_t field0;
    } ActivateScene;
  } kind;
} wire_cst_midi_action;

typedef struct wire_cst_midi_binding {
  wire_cst_midi_event event;
  wire_cst_midi_action action;
} wire_cst_midi_binding;

/* Fixtures and strip mapping. */
typedef struct wire_cst_rect {
  uint64_t x;
  uint64_t y;
  uint64_t width;
  uint64_t height;
} wire_cst_rect;

typedef struct wire_cst_mapped_device {
  wire_cst_list_prim_u_8_strict* device_id;
  wire_cst_rect device_rect;
  wire_cst_rect fixture_rect;
  bool reversed;
  bool second_flag;
} wire_cst_mapped_device;

typedef struct wire_cst_list_mapped_device {
  wire_cst_mapped_device* ptr;
  int32_t len;
} wire_cst_list_mapped_device;

typedef struct wire_cst_fixture {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  uint64_t width;
  uint64_t height;
  wire_cst_list_mapped_device* mapped_devices;
} wire_cst_fixture;

typedef struct wire_cst_strip_fixture {
  wire_cst_fixture fixture;
} wire_cst_strip_fixture;

/* Fixture devices and discovery. */
enum {
  WIRE_FIXTURE_HEALTH_OK = 0,
  WIRE_FIXTURE_HEALTH_UNREACHABLE = 1,
  WIRE_FIXTURE_HEALTH_WARNING = 2,
  WIRE_FIXTURE_HEALTH_ERROR = 3
};

typedef struct wire_cst_fixture_health {
  int32_t tag;
  union {
    struct {
      wire_cst_list_prim_u_8_strict* field0;
    } Unreachable;
    struct {
      wire_cst_list_String* field0;
    } Warning;
    struct {
      wire_cst_list_prim_u_8_strict* field0;
    } Error;
  } kind;
} wire_cst_fixture_health;

typedef struct wire_cst_fixture_device {
  wire_cst_list_prim_u_8_strict* id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_prim_u_8_strict* model;
  int32_t light_count;
  int32_t fps;
  float max_brightness;
  wire_cst_fixture_health health;
  wire_cst_list_prim_u_8_strict* detail_text;
} wire_cst_fixture_device;

typedef struct wire_cst_fixture_address {
  wire_cst_list_prim_u_8_strict* address_id;
  wire_cst_list_prim_u_8_strict* name;
  wire_cst_list_prim_u_8_strict* host_text;
  wire_cst_list_prim_u_8_strict* ip_address;
  uint16_t port;
} wire_cst_fixture_address;

typedef struct wire_cst_fixture_result {
  wire_cst_list_prim_u_8_strict* id;
  int32_t type;
  wire_cst_fixture_address address;
} wire_cst_fixture_result;

/* The application's own settings. */
typedef struct wire_cst_ui_config {
  float window_width;
  float window_height;
} wire_cst_ui_config;

typedef struct wire_cst_onboarding_state {
  bool dismissed;
  wire_cst_list_prim_u_8_strict* step;
} wire_cst_onboarding_state;

#define LUMEN_LAYOUT(type, size, align) \
  LUMEN_STATIC_ASSERT(sizeof(type) == (size) && LUMEN_ALIGNOF(type) == (align), #type " layout")
#define LUMEN_OFFSET(type, field, offset) \
  LUMEN_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field)

LUMEN_LAYOUT(wire_cst_list_prim_i_64_strict, 16, 8);
LUMEN_LAYOUT(wire_cst_list_String, 16, 8);
LUMEN_LAYOUT(wire_cst_rgb_color, 3, 1);
LUMEN_LAYOUT(wire_cst_color_modifier, 24, 8);
LUMEN_LAYOUT(wire_cst_color_reference, 16, 8);
LUMEN_OFFSET(wire_cst_color_reference, modifier, 8);
LUMEN_LAYOUT(wire_cst_effect_color, 16, 8);
LUMEN_OFFSET(wire_cst_effect_color, kind, 8);
LUMEN_LAYOUT(wire_cst_record_color_role_rgb_color, 8, 4);
LUMEN_OFFSET(wire_cst_record_color_role_rgb_color, field1, 4);
LUMEN_LAYOUT(wire_cst_effect_color_scheme, 24, 8);
LUMEN_LAYOUT(wire_cst_effect_parameter, 32, 8);
LUMEN_OFFSET(wire_cst_effect_parameter, kind.Color.name, 8);
LUMEN_OFFSET(wire_cst_effect_parameter, kind.Float.value, 16);
LUMEN_OFFSET(wire_cst_effect_parameter, kind.Integer.max, 24);
LUMEN_OFFSET(wire_cst_effect_parameter, kind.Boolean.value, 16);
LUMEN_LAYOUT(wire_cst_effect, 48, 8);
LUMEN_OFFSET(wire_cst_effect, runtime, 24);
LUMEN_OFFSET(wire_cst_effect, parameters, 40);
LUMEN_LAYOUT(wire_cst_effect_item, 40, 8);
LUMEN_OFFSET(wire_cst_effect_item, flag, 16);
LUMEN_OFFSET(wire_cst_effect_item, first_time, 24);
LUMEN_LAYOUT(wire_cst_interpolation, 24, 8);
LUMEN_OFFSET(wire_cst_interpolation, kind.StrokeBezier.field1, 16);
LUMEN_LAYOUT(wire_cst_key, 40, 8);
LUMEN_LAYOUT(wire_cst_curve, 8, 8);
LUMEN_LAYOUT(wire_cst_curve_parameters, 56, 8);
LUMEN_OFFSET(wire_cst_curve_parameters, kind.BandPass.max, 48);
LUMEN_LAYOUT(wire_cst_binding, 8, 4);
LUMEN_OFFSET(wire_cst_binding, kind.EqLow.field0, 4);
LUMEN_LAYOUT(wire_cst_layer_transform, 80, 8);
LUMEN_OFFSET(wire_cst_layer_transform, curve_parameters, 8);
LUMEN_OFFSET(wire_cst_layer_transform, binding, 64);
LUMEN_OFFSET(wire_cst_layer_transform, target, 72);
LUMEN_LAYOUT(wire_cst_layer, 32, 8);
LUMEN_OFFSET(wire_cst_layer, blend, 24);
LUMEN_LAYOUT(wire_cst_effect_mix, 40, 8);
LUMEN_OFFSET(wire_cst_effect_mix, scene_id, 24);
LUMEN_LAYOUT(wire_cst_effect_mix_item, 32, 8);
LUMEN_LAYOUT(wire_cst_channel, 16, 8);
LUMEN_OFFSET(wire_cst_channel, enabled, 8);
LUMEN_LAYOUT(wire_cst_audio_config, 24, 8);
LUMEN_LAYOUT(wire_cst_fixture_state, 16, 8);
LUMEN_OFFSET(wire_cst_fixture_state, brightness, 8);
LUMEN_OFFSET(wire_cst_fixture_state, is_on, 12);
LUMEN_LAYOUT(wire_cst_record_string_fixture_state, 24, 8);
LUMEN_LAYOUT(wire_cst_record_string_effect_mix, 48, 8);
LUMEN_LAYOUT(wire_cst_scene, 56, 8);
LUMEN_OFFSET(wire_cst_scene, color_scheme, 32);
LUMEN_LAYOUT(wire_cst_midi_port_unique_id, 16, 8);
LUMEN_LAYOUT(wire_cst_midi_port_id, 24, 8);
LUMEN_LAYOUT(wire_cst_midi_event, 32, 8);
LUMEN_OFFSET(wire_cst_midi_event, channel, 24);
LUMEN_OFFSET(wire_cst_midi_event, number, 25);
LUMEN_LAYOUT(wire_cst_midi_action, 16, 8);
LUMEN_LAYOUT(wire_cst_midi_binding, 48, 8);
LUMEN_OFFSET(wire_cst_midi_binding, action, 32);
LUMEN_LAYOUT(wire_cst_rect, 32, 8);
LUMEN_LAYOUT(wire_cst_mapped_device, 80, 8);
LUMEN_OFFSET(wire_cst_mapped_device, fixture_rect, 40);
LUMEN_OFFSET(wire_cst_mapped_device, reversed, 72);
LUMEN_OFFSET(wire_cst_mapped_device, second_flag, 73);
LUMEN_LAYOUT(wire_cst_fixture, 40, 8);
LUMEN_LAYOUT(wire_cst_strip_fixture, 40, 8);
LUMEN_LAYOUT(wire_cst_fixture_health, 16, 8);
LUMEN_LAYOUT(wire_cst_fixture_device, 64, 8);
LUMEN_OFFSET(wire_cst_fixture_device, max_brightness, 32);
LUMEN_OFFSET(wire_cst_fixture_device, health, 40);
LUMEN_OFFSET(wire_cst_fixture_device, detail_text, 56);
LUMEN_LAYOUT(wire_cst_fixture_address, 40, 8);
LUMEN_OFFSET(wire_cst_fixture_address, port, 32);
LUMEN_LAYOUT(wire_cst_fixture_result, 56, 8);
LUMEN_OFFSET(wire_cst_fixture_result, address, 16);
LUMEN_LAYOUT(wire_cst_ui_config, 8, 4);
LUMEN_LAYOUT(wire_cst_onboarding_state, 16, 8);
LUMEN_OFFSET(wire_cst_onboarding_state, step, 8);

/* Test aids for argument encoding: the engine reads what it was given and answers with the reply
 * form of the value (positional lists, as replies carry records), then frees the tree. echo_wire
 * takes any allocated tree by this kind; echo_scalars the by-value kinds, answered as
 * [u64 bits, i64, i32, u32, u16, u8, bool, f32 widened, f64]. */
enum lumen_wire_kind {
  LUMEN_WIRE_BOX_AUDIO_CONFIG = 0,
  LUMEN_WIRE_BOX_COLOR_MODIFIER = 1,
  LUMEN_WIRE_BOX_COLOR_REFERENCE = 2,
  LUMEN_WIRE_BOX_CURVE = 3,
  LUMEN_WIRE_BOX_CURVE_PARAMETERS = 4,
  LUMEN_WIRE_BOX_EFFECT = 5,
  LUMEN_WIRE_BOX_EFFECT_COLOR = 6,
  LUMEN_WIRE_BOX_EFFECT_COLOR_SCHEME = 7,
  LUMEN_WIRE_BOX_EFFECT_ITEM = 8,
  LUMEN_WIRE_BOX_EFFECT_MIX = 9,
  LUMEN_WIRE_BOX_EFFECT_MIX_ITEM = 10,
  LUMEN_WIRE_BOX_FIXTURE = 11,
  LUMEN_WIRE_BOX_FIXTURE_DEVICE = 12,
  LUMEN_WIRE_BOX_FIXTURE_RESULT = 13,
  LUMEN_WIRE_BOX_MIDI_BINDING = 14,
  LUMEN_WIRE_BOX_MIDI_EVENT = 15,
  LUMEN_WIRE_BOX_MIDI_PORT_ID = 16,
  LUMEN_WIRE_BOX_ONBOARDING_STATE = 17,
  LUMEN_WIRE_BOX_RGB_COLOR = 18,
  LUMEN_WIRE_BOX_SCENE = 19,
  LUMEN_WIRE_BOX_STRIP_FIXTURE = 20,
  LUMEN_WIRE_BOX_UI_CONFIG = 21,
  LUMEN_WIRE_BOX_I_64 = 22,
  LUMEN_WIRE_BOX_F_32 = 23,
  LUMEN_WIRE_LIST_STRING = 24,
  LUMEN_WIRE_LIST_CHANNEL = 25,
  LUMEN_WIRE_LIST_EFFECT_COLOR = 26,
  LUMEN_WIRE_LIST_EFFECT_PARAMETER = 27,
  LUMEN_WIRE_LIST_KEY = 28,
  LUMEN_WIRE_LIST_LAYER = 29,
  LUMEN_WIRE_LIST_LAYER_TRANSFORM = 30,
  LUMEN_WIRE_LIST_MAPPED_DEVICE = 31,
  LUMEN_WIRE_LIST_PRIM_I_64_STRICT = 32,
  LUMEN_WIRE_LIST_PRIM_U_8_STRICT = 33,
  LUMEN_WIRE_LIST_RECORD_COLOR_ROLE_RGB_COLOR = 34,
  LUMEN_WIRE_LIST_RECORD_STRING_EFFECT_MIX = 35,
  LUMEN_WIRE_LIST_RECORD_STRING_FIXTURE_STATE = 36
};

/* The exports, declared from the one table of their names and signatures. */
#define LUMEN_RUNTIME_EXPORT(symbol, result, parameters) LUMEN_EXPORT result symbol parameters;
#define LUMEN_WIRE_EXPORT(member, result, parameters) LUMEN_EXPORT result qxbgen_glowmere_##member parameters;
#define LUMEN_TEST_EXPORT LUMEN_WIRE_EXPORT
#include "lumen_exports.def"
#undef LUMEN_RUNTIME_EXPORT
#undef LUMEN_WIRE_EXPORT
#undef LUMEN_TEST_EXPORT

#ifdef __cplusplus
}
#endif

#endif
