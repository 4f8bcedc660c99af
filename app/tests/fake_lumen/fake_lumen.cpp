// A scripted engine library for the bridge's tests. It answers nothing by itself: it records what
// the application hands it, and the tests post the replies they need through the posting function
// it kept, or set the reply object of its synchronous operation. It exports the runtime exports,
// the text allocator, three operations that stand for one call mode each (scene_active_scene_id
// asynchronous, effect_mix_create synchronous, create_app_event_stream streaming, like the
// signal and audio-level streams), the three
// operations of the engine log (its maximum level is "TRACE"), and of the preview the two
// reference-count functions with set_color_scheme and delete (but not the allocator of a colour
// scheme, so encoding one fails). Every other operation and allocator is absent.
// lumen_wire.h declares all of them from the export table, so each definition here must match it.
#include <cstring>
#include <string>

#include "fake_lumen_state.h"
#include "lumen_content_hash.h"
#include "lumen_wire.h"

extern "C" {

LUMEN_EXPORT FakeLumenState fake_lumen_state = {
    lumen::kLumenContentHash, 0, 0, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0, {}, 0, false, 0, 0, 0};

int32_t qxb_get_lumen_content_hash(void) {
  return fake_lumen_state.content_hash;
}

void store_qxh_post_cobject(lumen_post_cobject_fn post) {
  ++fake_lumen_state.posting_handovers;
  fake_lumen_state.post = post;
}

intptr_t qxb_init_qxb_qxh_api_dl(void* /*api*/) {
  ++fake_lumen_state.api_handovers;
  return 0;
}

static void fakeShutdown(void* /*unused*/) {
  ++fake_lumen_state.shutdown_calls;
}

lumen_shutdown_callback qxb_create_shutdown_callback(void) {
  ++fake_lumen_state.shutdown_requests;
  return &fakeShutdown;
}

void qxb_free_wire_sync_lumen2qxh_dco(lumen_cobject* reply) {
  fake_lumen_state.last_freed = reply;
  ++fake_lumen_state.frees;
}

wire_cst_list_prim_u_8_strict* qxbgen_glowmere_cst_new_list_prim_u_8_strict(int32_t len) {
  auto* list = new wire_cst_list_prim_u_8_strict;
  list->ptr = new uint8_t[static_cast<size_t>(len)];
  list->len = len;
  return list;
}

static std::string takeText(wire_cst_list_prim_u_8_strict* text) {
  std::string value(reinterpret_cast<const char*>(text->ptr), static_cast<size_t>(text->len));
  delete[] text->ptr;
  delete text;
  return value;
}

// A synchronous success reply [0, payload] built in static storage.
static lumen_cobject* successReply(lumen_cobject* payload) {
  static lumen_cobject code{LUMEN_COBJECT_INT64, {}};
  static lumen_cobject* elements[2];
  static lumen_cobject reply{LUMEN_COBJECT_ARRAY, {}};
  elements[0] = &code;
  elements[1] = payload;
  reply.value.as_array.length = 2;
  reply.value.as_array.values = elements;
  return &reply;
}

LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_logging_max_level(void) {
  static char level[] = "TRACE";
  static lumen_cobject text{LUMEN_COBJECT_STRING, {}};
  text.value.as_string = level;
  return successReply(&text);
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_init_logger(
    int64_t /*port*/, wire_cst_list_prim_u_8_strict* sink, wire_cst_list_prim_u_8_strict* max_level) {
  fake_lumen_state.log_sink_port = std::stoll(takeText(sink));
  const std::string level = takeText(max_level);
  std::strncpy(fake_lumen_state.log_level, level.c_str(), sizeof(fake_lumen_state.log_level) - 1);
}

LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_logging_setup_qxh_logging_output(void) {
  static lumen_cobject flag{LUMEN_COBJECT_BOOL, {}};
  flag.value.as_bool = fake_lumen_state.echo_log;
  return successReply(&flag);
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_active_scene_id(int64_t port) {
  fake_lumen_state.call_port = port;
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__app_events__create_app_event_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  fake_lumen_state.stream_call_port = port;
  fake_lumen_state.sink_port = std::stoll(takeText(sink));
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__signal_data__create_signal_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  fake_lumen_state.stream_call_port = port;
  fake_lumen_state.sink_port = std::stoll(takeText(sink));
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio_levels__create_levels_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  fake_lumen_state.stream_call_port = port;
  fake_lumen_state.sink_port = std::stoll(takeText(sink));
}

LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_create(void) {
  return fake_lumen_state.sync_reply;
}

LUMEN_EXPORT void
qxbgen_glowmere_lumen_arc_increment_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
    const void* /*pointer*/) {
  ++fake_lumen_state.preview_increments;
}

LUMEN_EXPORT void
qxbgen_glowmere_lumen_arc_decrement_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
    const void* /*pointer*/) {
  ++fake_lumen_state.preview_decrements;
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_set_color_scheme(
    int64_t port, uintptr_t handle, wire_cst_effect_color_scheme* /*scheme*/) {
  fake_lumen_state.call_port = port;
  fake_lumen_state.preview_handle = handle;
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_delete(
    int64_t port, uintptr_t handle) {
  fake_lumen_state.call_port = port;
  fake_lumen_state.preview_handle = handle;
}

}  // extern "C"
