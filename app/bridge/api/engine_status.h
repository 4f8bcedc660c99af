#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>

#include "bridge/engine_union.h"
#include "bridge/wire_value.h"

// Module engine_status: whether the engine runs, and why it failed when it does not.
namespace glowmere::engine {

struct EngineError_AudioDeviceNotFound {
  friend bool operator==(const EngineError_AudioDeviceNotFound&,
                         const EngineError_AudioDeviceNotFound&) = default;
};

struct EngineError_Unexpected {
  QString field0;  // the engine's description of the failure
  friend bool operator==(const EngineError_Unexpected&, const EngineError_Unexpected&) = default;
};

// Why the engine is in its error state. An immutable value, equal by variant and fields.
class EngineError : public EngineUnion<EngineError_AudioDeviceNotFound, EngineError_Unexpected> {
 public:
  using EngineUnion::EngineUnion;
  static EngineError audioDeviceNotFound() { return EngineError(EngineError_AudioDeviceNotFound{}); }
  static EngineError unexpected(QString field0) {
    return EngineError(EngineError_Unexpected{std::move(field0)});
  }

  // "EngineError.audioDeviceNotFound()", "EngineError.unexpected(field0: <text>)".
  QString toString() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

struct EngineStatus_Stopped {
  friend bool operator==(const EngineStatus_Stopped&, const EngineStatus_Stopped&) = default;
};

struct EngineStatus_Running {
  friend bool operator==(const EngineStatus_Running&, const EngineStatus_Running&) = default;
};

struct EngineStatus_Error {
  EngineError field0;
  friend bool operator==(const EngineStatus_Error&, const EngineStatus_Error&) = default;
};

// The engine's status as the engine sees it. An immutable value, equal by variant and fields.
class EngineStatus : public EngineUnion<EngineStatus_Stopped, EngineStatus_Running, EngineStatus_Error> {
 public:
  using EngineUnion::EngineUnion;
  static EngineStatus stopped() { return EngineStatus(EngineStatus_Stopped{}); }
  static EngineStatus running() { return EngineStatus(EngineStatus_Running{}); }
  static EngineStatus error(EngineError field0) {
    return EngineStatus(EngineStatus_Error{std::move(field0)});
  }

  // "EngineStatus.stopped()", "EngineStatus.running()", "EngineStatus.error(field0: <error>)".
  QString toString() const;

  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

std::size_t qHash(const EngineError& error, std::size_t seed = 0);
std::size_t qHash(const EngineStatus& status, std::size_t seed = 0);

// Replies: [0], [1, text]; [0], [1], [2, error]. A tag outside the tables fails with "unreachable".
EngineError dco_decode_engine_error(const WireValue& raw);
EngineStatus dco_decode_engine_status(const WireValue& raw);

// Read once by the status indicator when it opens; later changes arrive as app events.
QCoro::Task<EngineStatus> getEngineStatus();

}  // namespace glowmere::engine
