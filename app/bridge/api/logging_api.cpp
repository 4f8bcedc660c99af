#include "bridge/api/logging_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QString LumenLibApiImpl::qxrootApiLoggingQxbInternalLoggingMaxLevel() {
  return callSyncWithoutArguments<QString>(
      *this, &LumenLibWire::wire__qxroot__api__logging__qxb_internal_logging_max_level,
      {dco_decode_String, {}});
}

LumenStream<QxbLogRecord> LumenLibApiImpl::qxrootApiLoggingQxbInternalInitLogger(const QString& maxLevel) {
  return callStream<QxbLogRecord>(*this,
                                  [this, maxLevel](std::int64_t port, StreamSink<QxbLogRecord>& sink) {
                                    wire().wire__qxroot__api__logging__qxb_internal_init_logger(
                                        port, platform().cst_encode_StreamSink(sink),
                                        platform().cst_encode_String(maxLevel));
                                  },
                                  {dco_decode_qxb_log_record, decodeEngineError});
}

bool LumenLibApiImpl::qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput() {
  return callSyncWithoutArguments<bool>(
      *this, &LumenLibWire::wire__qxroot__api__logging__qxb_internal_logging_setup_qxh_logging_output,
      {dco_decode_bool, {}});
}

}  // namespace glowmere::engine
