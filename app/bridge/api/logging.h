#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"

// Module logging: the engine's own log, read by the engine log bridge only.
namespace glowmere::engine {

// One record of the engine log. Only level, message and tag are used. An immutable value.
struct QxbLogRecord {
  QString level;  // the engine's level name
  QString message;
  QString tag;  // the engine's log target: the name of the app logger that records it
  std::optional<QString> modulePath;
  std::optional<QString> file;
  std::optional<std::uint32_t> line;

  friend bool operator==(const QxbLogRecord&, const QxbLogRecord&) = default;
};

std::size_t qHash(const QxbLogRecord& record, std::size_t seed = 0);

// A list of exactly six values.
QxbLogRecord dco_decode_qxb_log_record(const WireValue& raw);

}  // namespace glowmere::engine
