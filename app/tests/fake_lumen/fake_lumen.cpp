// A scripted engine library for the bridge's tests. It answers nothing by itself: it records what
// the application hands it, and the tests post the replies they need through the posting function
// it kept, or set the reply object of its synchronous operation. It exports the runtime exports,
// the text allocator and three operations, one per call mode; the operation
// "wire__qxroot__api__fake__missing" is deliberately absent.
#include <string>

#include "fake_lumen_state.h"
#include "lumen_content_hash.h"
#include "lumen_wire.h"

extern "C" {

LUMEN_EXPORT FakeLumenState fake_lumen_state = {
    lumen::kLumenContentHash, 0, 0, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0};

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

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fake__call(int64_t port) {
  fake_lumen_state.call_port = port;
}

LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fake__open_stream(int64_t port,
                                                                       wire_cst_list_prim_u_8_strict* sink) {
  fake_lumen_state.stream_call_port = port;
  fake_lumen_state.sink_port =
      std::stoll(std::string(reinterpret_cast<const char*>(sink->ptr), static_cast<size_t>(sink->len)));
  delete[] sink->ptr;
  delete sink;
}

LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__fake__sync(void) {
  return fake_lumen_state.sync_reply;
}

}  // extern "C"
