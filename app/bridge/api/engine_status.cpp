/*
 * Turns engine status and error values into text and hashes, and decodes them from tagged reply
 * lists. A status in its error state holds a whole EngineError, so the status functions pass that
 * part on to their error counterparts.
 */
#include "bridge/api/engine_status.h"

#include <QHashFunctions>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "bridge/overloaded.h"
#include "bridge/record_text.h"

namespace glowmere::engine {

QString EngineError::toString() const {
  // Overloaded has no catch-all lambda here, so a variant added to the union stops compiling until
  // it gets its own text.
  return std::visit(
      Overloaded{
          [](const EngineError_AudioDeviceNotFound&) {
            return recordText(QStringLiteral("EngineError.audioDeviceNotFound"), {});
          },
          [](const EngineError_Unexpected& unexpected) {
            return recordText(QStringLiteral("EngineError.unexpected"), {{"field0", unexpected.field0}});
          },
      },
      variant());
}

QString EngineStatus::toString() const {
  return std::visit(
      Overloaded{
          [](const EngineStatus_Stopped&) { return recordText(QStringLiteral("EngineStatus.stopped"), {}); },
          [](const EngineStatus_Running&) { return recordText(QStringLiteral("EngineStatus.running"), {}); },
          [](const EngineStatus_Error& error) {
            return recordText(QStringLiteral("EngineStatus.error"), {{"field0", error.field0.toString()}});
          },
      },
      variant());
}

std::size_t qHash(const EngineError& error, std::size_t seed) {
  const auto* unexpected = error.as<EngineError_Unexpected>();
  // Index and text are what operator== compares, so equal errors hash alike.
  return qHashMulti(seed, error.variant().index(), unexpected != nullptr ? unexpected->field0 : QString());
}

std::size_t qHash(const EngineStatus& status, std::size_t seed) {
  const auto* error = status.as<EngineStatus_Error>();
  // The nested error is hashed with the default seed 0; the caller's seed enters once, through
  // qHashMulti.
  return qHashMulti(seed, status.variant().index(), error != nullptr ? qHash(error->field0) : 0);
}

EngineError dco_decode_engine_error(const WireValue& raw) {
  const WireList& list = expectList(raw);
  const std::int64_t tag = unionTag(list);
  if (tag == 0) {
    return EngineError::audioDeviceNotFound();
  }
  if (tag != 1) {
    // Must not return, or a tag such as 5 would be decoded as unexpected.
    failUnreachable();
  }
  return EngineError::unexpected(dco_decode_String(elementAt(list, 1)));
}

EngineStatus dco_decode_engine_status(const WireValue& raw) {
  const WireList& list = expectList(raw);
  const std::int64_t tag = unionTag(list);
  if (tag == 0) {
    return EngineStatus::stopped();
  }
  if (tag == 1) {
    return EngineStatus::running();
  }
  if (tag != 2) {
    failUnreachable();
  }
  // For example, [2, [1, "x"]] has tag 2, and its element 1, the list [1, "x"], becomes
  // unexpected("x").
  return EngineStatus::error(dco_decode_engine_error(elementAt(list, 1)));
}

GLOWMERE_ENGINE_STATUS_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
