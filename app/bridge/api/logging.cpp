/*
 * Decodes one engine log record from a list of six values and hashes it for use as a key.
 */
#include "bridge/api/logging.h"

#include <QHashFunctions>

#include "bridge/dco_decode.h"

namespace glowmere::engine {

std::size_t qHash(const QxbLogRecord& record, std::size_t seed) {
  return qHashMulti(seed, record.level, record.message, record.tag, record.modulePath.value_or(QString()),
                    record.file.value_or(QString()), record.line.value_or(0));
}

QxbLogRecord dco_decode_qxb_log_record(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 6);
  return QxbLogRecord{dco_decode_String(fields[0]),     dco_decode_String(fields[1]),
                      dco_decode_String(fields[2]),     dco_decode_opt_String(fields[3]),
                      dco_decode_opt_String(fields[4]), dco_decode_opt_box_autoadd_u_32(fields[5])};
}

}  // namespace glowmere::engine
