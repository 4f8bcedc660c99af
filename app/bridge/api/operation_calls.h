#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

#include "bridge/lumen_lib_api_impl.h"
#include "lumen_wire.h"

// The shapes in which a module's operations call the engine. An encoding step calls its entry
// point as a member of the symbol table (api.wire()), so the arguments pass as the export table's
// parameter types; the shorthands below take the entry point as such a member, which must have the
// signature the shorthand names.
namespace glowmere::engine {

template <typename Signature>
using EntryPoint = ExportSlot<Signature> LumenLibWire::*;

// The result decoder with the generic engine error decoder.
template <typename T>
ReplyCodec<T> withEngineError(std::function<Decoded<T>(const WireValue&)> decode) {
  return {std::move(decode), decodeEngineError};
}

// Asynchronous: `encode(port)` encodes the arguments and calls the entry point with the port first.
template <typename T, typename Encode>
QCoro::Task<T> callAsync(LumenLibApiImpl& api, Encode encode, ReplyCodec<T> codec) {
  return api.handler().executeNormal(NormalCall<T>{std::move(encode), std::move(codec)});
}

// Synchronous: `encode()` encodes the arguments and returns the entry point's reply object.
template <typename T, typename Encode>
Decoded<T> callSync(LumenLibApiImpl& api, Encode encode, ReplyCodec<T> codec) {
  return api.handler().executeSync(SyncCall<T>{std::move(encode), std::move(codec)});
}

// Streaming: `encode(port, sink)` encodes the arguments with the sink where the entry point takes
// it; the opening call decodes its own error with `callError`, none when empty.
template <typename T, typename Encode>
LumenStream<T> callStream(LumenLibApiImpl& api, Encode encode, ReplyCodec<T> itemCodec,
                          ErrorDecoder callError = {},
                          StreamItemErrors itemErrors = StreamItemErrors::kEndStream) {
  return api.handler().executeStream(
      StreamCall<T>{std::move(encode), std::move(itemCodec), std::move(callError), itemErrors});
}

// The value an operation's result carries: T of a pending QCoro::Task<T> or a LumenStream<T>,
// else the result itself.
template <typename Result>
struct OperationValueOf {
  using Type = Result;
};
template <typename T>
struct OperationValueOf<QCoro::Task<T>> {
  using Type = T;
};
template <typename T>
struct OperationValueOf<LumenStream<T>> {
  using Type = T;
};
template <typename Result>
using OperationValue = typename OperationValueOf<Result>::Type;

// An asynchronous operation whose entry point takes the reply port and nothing else.
template <typename T>
QCoro::Task<T> callPortOnly(LumenLibApiImpl& api, EntryPoint<void(std::int64_t)> entry, ReplyCodec<T> codec) {
  return callAsync<T>(
      api, [&api, entry](std::int64_t port) { (api.wire().*entry)(port); }, std::move(codec));
}

// A synchronous operation whose entry point takes no arguments.
template <typename T>
Decoded<T> callSyncWithoutArguments(LumenLibApiImpl& api, EntryPoint<lumen_cobject*()> entry,
                                    ReplyCodec<T> codec) {
  return callSync<T>(
      api, [&api, entry] { return (api.wire().*entry)(); }, std::move(codec));
}

// An asynchronous operation whose entry point takes the reply port and one text.
template <typename T>
QCoro::Task<T> callWithText(LumenLibApiImpl& api,
                            EntryPoint<void(std::int64_t, wire_cst_list_prim_u_8_strict*)> entry,
                            const QString& text, ReplyCodec<T> codec) {
  return callAsync<T>(
      api,
      [&api, entry, &text](std::int64_t port) {
        (api.wire().*entry)(port, api.platform().cst_encode_String(text));
      },
      std::move(codec));
}

// An asynchronous operation whose entry point takes the reply port and one record, boxed by
// `encode`. The record is encoded before this returns, so the caller's reference suffices.
template <typename T, typename Box, typename Value>
QCoro::Task<T> callWithRecord(LumenLibApiImpl& api, EntryPoint<void(std::int64_t, Box*)> entry,
                              const Value& value, Box* (*encode)(LumenLibApiImplPlatform&, const Value&),
                              ReplyCodec<T> codec) {
  return callAsync<T>(
      api,
      [&api, entry, &value, encode](std::int64_t port) {
        (api.wire().*entry)(port, encode(api.platform(), value));
      },
      std::move(codec));
}

// A synchronous operation whose entry point takes one record, boxed by `encode`.
template <typename T, typename Box, typename Value>
Decoded<T> callSyncWithRecord(LumenLibApiImpl& api, EntryPoint<lumen_cobject*(Box*)> entry,
                              const Value& value, Box* (*encode)(LumenLibApiImplPlatform&, const Value&),
                              ReplyCodec<T> codec) {
  return callSync<T>(
      api, [&api, entry, &value, encode] { return (api.wire().*entry)(encode(api.platform(), value)); },
      std::move(codec));
}

// An asynchronous operation whose entry point takes the reply port and the values as they are.
template <typename T, typename... Parameters, typename... Values>
QCoro::Task<T> callWithValues(LumenLibApiImpl& api, EntryPoint<void(std::int64_t, Parameters...)> entry,
                              ReplyCodec<T> codec, Values... values) {
  return callAsync<T>(
      api, [&api, entry, values...](std::int64_t port) { (api.wire().*entry)(port, values...); },
      std::move(codec));
}

// A streaming operation whose entry point takes the reply port and the sink's descriptor only;
// its opening call declares no engine error.
template <typename T>
LumenStream<T> callSinkOnlyStream(LumenLibApiImpl& api,
                                  EntryPoint<void(std::int64_t, wire_cst_list_prim_u_8_strict*)> entry,
                                  ReplyCodec<T> itemCodec,
                                  StreamItemErrors itemErrors = StreamItemErrors::kEndStream) {
  return callStream<T>(
      api,
      [&api, entry](std::int64_t port, StreamSink<T>& sink) {
        (api.wire().*entry)(port, api.platform().cst_encode_StreamSink(sink));
      },
      std::move(itemCodec), {}, itemErrors);
}

}  // namespace glowmere::engine

// A row of engine_operations.h as the member of LumenLibApiImpl that calls the engine in the row's
// shape; a row of shape (OWN) makes nothing.
#define GLOWMERE_ENGINE_DEFINITION(shape, result, name, parameters, arguments, entry, decoder, error, \
                                   wrapper)                                                           \
  GLOWMERE_ENGINE_BY_KIND(GLOWMERE_ENGINE_DEFINITION_, GLOWMERE_ENGINE_FIRST shape)                   \
  (shape, result, name, parameters, arguments, entry, decoder, error)
// A row's entry point as a member of the symbol table.
#define GLOWMERE_ENGINE_ENTRY(entry) &LumenLibWire::wire__qxroot__api__##entry
#define GLOWMERE_ENGINE_DEFINITION_OWN(...)
#define GLOWMERE_ENGINE_DEFINITION_PORT_ONLY(shape, result, name, parameters, arguments, entry, decoder,    \
                                             error)                                                         \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                          \
    return callPortOnly<OperationValue<GLOWMERE_ENGINE_UNWRAP result>>(*this, GLOWMERE_ENGINE_ENTRY(entry), \
                                                                       {decoder, error});                   \
  }
#define GLOWMERE_ENGINE_DEFINITION_SYNC_WITHOUT_ARGUMENTS(shape, result, name, parameters, arguments, entry, \
                                                          decoder, error)                                    \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                           \
    return callSyncWithoutArguments<GLOWMERE_ENGINE_UNWRAP result>(*this, GLOWMERE_ENGINE_ENTRY(entry),      \
                                                                   {decoder, error});                        \
  }
#define GLOWMERE_ENGINE_DEFINITION_TEXT(shape, result, name, parameters, arguments, entry, decoder, error) \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                         \
    return callWithText<OperationValue<GLOWMERE_ENGINE_UNWRAP result>>(                                    \
        *this, GLOWMERE_ENGINE_ENTRY(entry), GLOWMERE_ENGINE_UNWRAP arguments, {decoder, error});          \
  }
#define GLOWMERE_ENGINE_DEFINITION_RECORD(shape, result, name, parameters, arguments, entry, decoder, error) \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                           \
    return callWithRecord<OperationValue<GLOWMERE_ENGINE_UNWRAP result>>(                                    \
        *this, GLOWMERE_ENGINE_ENTRY(entry), GLOWMERE_ENGINE_UNWRAP arguments, GLOWMERE_ENGINE_SECOND shape, \
        {decoder, error});                                                                                   \
  }
#define GLOWMERE_ENGINE_DEFINITION_SYNC_RECORD(shape, result, name, parameters, arguments, entry, decoder,   \
                                               error)                                                        \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                           \
    return callSyncWithRecord<GLOWMERE_ENGINE_UNWRAP result>(                                                \
        *this, GLOWMERE_ENGINE_ENTRY(entry), GLOWMERE_ENGINE_UNWRAP arguments, GLOWMERE_ENGINE_SECOND shape, \
        {decoder, error});                                                                                   \
  }
#define GLOWMERE_ENGINE_DEFINITION_VALUES(shape, result, name, parameters, arguments, entry, decoder, error) \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                           \
    return callWithValues<OperationValue<GLOWMERE_ENGINE_UNWRAP result>>(                                    \
        *this, GLOWMERE_ENGINE_ENTRY(entry), {decoder, error}, GLOWMERE_ENGINE_UNWRAP arguments);            \
  }
#define GLOWMERE_ENGINE_DEFINITION_SINK_STREAM(shape, result, name, parameters, arguments, entry, decoder, \
                                               error)                                                      \
  GLOWMERE_ENGINE_UNWRAP result LumenLibApiImpl::name parameters {                                         \
    return callSinkOnlyStream<OperationValue<GLOWMERE_ENGINE_UNWRAP result>>(                              \
        *this, GLOWMERE_ENGINE_ENTRY(entry), {decoder, error},                                             \
        StreamItemErrors::GLOWMERE_ENGINE_SECOND shape);                                                   \
  }
