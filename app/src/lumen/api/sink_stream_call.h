#pragma once

#include <cstdint>

#include "lumen_wire.h"
#include "src/lumen/lumen_lib_api_impl.h"

namespace glowmere::engine {

// A streaming operation whose entry point takes the reply port and the sink's descriptor only;
// its opening call declares no engine error.
template <typename T>
LumenStream<T> callSinkOnlyStream(LumenLibApiImpl& api, const char* entry_point, ReplyCodec<T> item_codec) {
  return api.handler().executeStream(StreamCall<T>{
      [&api, entry_point](std::int64_t port, StreamSink<T>& sink) {
        wire_cst_list_prim_u_8_strict* descriptor = api.platform().cst_encode_StreamSink(sink);
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*)>(entry_point, port, descriptor);
      },
      std::move(item_codec),
      {}});
}

}  // namespace glowmere::engine
