#pragma once

#include <cstdint>

#include "lumen_wire.h"

// What the scripted fake engine library records and replays. The library exports one instance,
// "fake_lumen_state"; tests reach it with dlsym on the same library file the bridge opened.
struct FakeLumenState {
  // Returned by qxb_get_lumen_content_hash; this build's value unless a test changes it.
  std::int32_t content_hash;
  // How often each hand-over export was called.
  std::int32_t posting_handovers;
  std::int32_t api_handovers;
  std::int32_t shutdown_requests;
  std::int32_t shutdown_calls;
  // The posting function the application handed over.
  lumen_post_cobject_fn post;
  // Reply ports received by the asynchronous and streaming operations, and the sink's port.
  std::int64_t call_port;
  std::int64_t stream_call_port;
  std::int64_t sink_port;
  // The reply object the synchronous operation returns, and what was freed.
  lumen_cobject* sync_reply;
  lumen_cobject* last_freed;
  std::int32_t frees;
  // The engine log: the level the application opened the stream at, the stream's sink port, and
  // whether the engine asks the application to echo its log.
  char log_level[16];
  std::int64_t log_sink_port;
  bool echo_log;
  // The preview handle: reference-count changes, and the address the last preview operation got.
  std::int32_t preview_increments;
  std::int32_t preview_decrements;
  std::uintptr_t preview_handle;
};
