/*
 * Brings the engine's log records to the application as a stream and exposes two synchronous
 * logging queries. qxrootApiLoggingQxbInternalInitLogger sends a sink and the level text to the
 * engine, and each record arriving on the stream passes through dco_decode_qxb_log_record.
 */
#include "src/lumen/api/logging.h"

#include <QHashFunctions>

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

std::size_t qHash(const QxbLogRecord& record, std::size_t seed) {
  return qHashMulti(seed, record.level, record.message, record.tag, record.modulePath.value_or(QString()),
                    record.file.value_or(QString()), record.line.value_or(0));
}

// The first three fields must be present; the last three may be absent. Neighbouring fields share
// a type, so swapping two of them would still compile.
QxbLogRecord dco_decode_qxb_log_record(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 6);
  return QxbLogRecord{dco_decode_String(fields[0]),     dco_decode_String(fields[1]),
                      dco_decode_String(fields[2]),     dco_decode_opt_String(fields[3]),
                      dco_decode_opt_String(fields[4]), dco_decode_opt_box_autoadd_u_32(fields[5])};
}

QString qxrootApiLoggingQxbInternalLoggingMaxLevel(LumenLibApiImpl& api) {
  return callSyncWithoutArguments<QString>(api, "wire__qxroot__api__logging__qxb_internal_logging_max_level",
                                           {dco_decode_String, {}});
}

LumenStream<QxbLogRecord> qxrootApiLoggingQxbInternalInitLogger(LumenLibApiImpl& api,
                                                                const QString& maxLevel) {
  // maxLevel is captured by value, so the lambda does not depend on the caller's string.
  return api.handler().executeStream(StreamCall<QxbLogRecord>{
      [&api, maxLevel](std::int64_t port, StreamSink<QxbLogRecord>& sink) {
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*, wire_cst_list_prim_u_8_strict*)>(
            "wire__qxroot__api__logging__qxb_internal_init_logger", port,
            api.platform().cst_encode_StreamSink(sink), api.platform().cst_encode_String(maxLevel));
      },
      {dco_decode_qxb_log_record, decodeEngineError},
      {}});
}

bool qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput(LumenLibApiImpl& api) {
  return callSyncWithoutArguments<bool>(
      api, "wire__qxroot__api__logging__qxb_internal_logging_setup_qxh_logging_output",
      {dco_decode_bool, {}});
}

}  // namespace glowmere::engine
