#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "src/lumen/lumen_lib_api_impl.h"

namespace glowmere::engine {

// An asynchronous operation whose entry point takes the reply port and nothing else.
template <typename T>
QCoro::Task<T> callPortOnly(LumenLibApiImpl& api, const char* entry_point, ReplyCodec<T> codec) {
  return api.handler().executeNormal(NormalCall<T>{
      [&api, entry_point](std::int64_t port) { api.wire().call<void(std::int64_t)>(entry_point, port); },
      std::move(codec)});
}

// A synchronous operation whose entry point takes no arguments.
template <typename T>
Decoded<T> callSyncWithoutArguments(LumenLibApiImpl& api, const char* entry_point, ReplyCodec<T> codec) {
  return api.handler().executeSync(SyncCall<T>{
      [&api, entry_point] { return api.wire().call<lumen_cobject*()>(entry_point); }, std::move(codec)});
}

}  // namespace glowmere::engine
