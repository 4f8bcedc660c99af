#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "src/lumen/lumen_lib_api_impl.h"

namespace glowmere::engine {

// An asynchronous operation whose entry point takes the reply port and one record, boxed by
// `encode`. The record is encoded before this returns, so the caller's reference suffices.
template <typename T, typename Box, typename Value>
QCoro::Task<T> callWithRecord(LumenLibApiImpl& api, const char* entry_point, const Value& value,
                              Box* (*encode)(LumenLibApiImplPlatform&, const Value&), ReplyCodec<T> codec) {
  return api.handler().executeNormal(NormalCall<T>{[&api, entry_point, &value, encode](std::int64_t port) {
                                                     Box* wire = encode(api.platform(), value);
                                                     api.wire().call<void(std::int64_t, Box*)>(entry_point,
                                                                                               port, wire);
                                                   },
                                                   std::move(codec)});
}

}  // namespace glowmere::engine
