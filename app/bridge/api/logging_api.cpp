/*
 * Opens the engine's log as a stream of decoded records, passing the engine the stream's sink and
 * the highest level wanted.
 */
#include "bridge/api/logging_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<QxbLogRecord> LumenLibApiImpl::qxrootApiLoggingQxbInternalInitLogger(const QString& maxLevel) {
  // The level is captured by copy, so the lambda does not depend on the caller's string staying
  // alive.
  return callStream<QxbLogRecord>(*this,
                                  [this, maxLevel](std::int64_t port, StreamSink<QxbLogRecord>& sink) {
                                    wire().wire__qxroot__api__logging__qxb_internal_init_logger(
                                        port, platform().cst_encode_StreamSink(sink),
                                        platform().cst_encode_String(maxLevel));
                                  },
                                  {dco_decode_qxb_log_record, decodeEngineError});
}

}  // namespace glowmere::engine
