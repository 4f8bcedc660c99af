#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

// The failures of the engine bridge and the texts they carry. Code and tests share the message
// functions below, so a text is written once.
namespace glowmere::engine {

// Base of every bridge failure: a message, and a text form "TypeName(message)" or the bare message.
class BridgeException : public std::exception {
 public:
  explicit BridgeException(QString message);
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }
  virtual QString toString() const { return message_; }

 private:
  QString message_;
  std::string what_;
};

// A failure reported by the engine. A synchronous call lets these through unchanged; every other
// failure there becomes an EnginePanicException. Engine error records thrown by module
// operations derive from this too.
class EngineErrorType : public BridgeException {
 public:
  using BridgeException::BridgeException;
};

// The generic engine error: the message the engine sent with action 1.
class EngineException : public EngineErrorType {
 public:
  using EngineErrorType::EngineErrorType;
  QString toString() const override;
};

// An internal engine failure (action 3), or a failure while calling a synchronous entry point.
class EnginePanicException : public EngineErrorType {
 public:
  using EngineErrorType::EngineErrorType;
  QString toString() const override;
};

// A general failure: a malformed reply, an unsupported action, an error reply nobody declared, a
// text argument the engine could not give back whole.
class BridgeFailure : public BridgeException {
 public:
  using BridgeException::BridgeException;
};

// A call's reply port received the end-of-stream signal (action 2).
class StreamEndedFailure : public BridgeFailure {
 public:
  StreamEndedFailure();
};

// The bridge used out of order: initialised twice, not initialised, or built for another engine.
class StateError : public BridgeException {
 public:
  using BridgeException::BridgeException;
  QString toString() const override;
};

// A runtime export the library lacks.
class ArgumentError : public BridgeException {
 public:
  using BridgeException::BridgeException;
  QString toString() const override;
};

// The system could not open the library, or the library lacks a symbol.
class LibraryError : public BridgeException {
 public:
  using BridgeException::BridgeException;
  QString toString() const override;
};

// The text form of any failure, as error messages quote it.
QString describeFailure(const std::exception& error);
// The name of a failure's kind as the app log shows it: the bridge's engine failures by name,
// anything else "Exception".
QString failureTypeName(const std::exception& failure);

namespace messages {
QString unsupportedMessage(std::int64_t action);
QString noErrorDecoder(const QString& replyText);
QString invalidDataType(std::int32_t kind);
QString invalidTypedDataType(std::int32_t kind);
QString invalidObject();
QString unexpectedArrLength(std::size_t expect, std::size_t see);
QString expectedPair(std::size_t got);
QString unreachable();
QString wrongKind(const QString& expected, const QString& actual);
QString enumOutOfRange(std::int64_t position, std::size_t count);
QString streamEnded();
QString executeSyncAbort(const QString& errorText);
QString initTwice();
QString notInitialised();
QString contentHashMismatch(std::int32_t appValue, std::int32_t libraryValue);
QString missingRuntimeExport(const QString& lookupFailure, const QString& debugText);
QString streamListenedTwice();
QString textHoldsNul();
}  // namespace messages

}  // namespace glowmere::engine
