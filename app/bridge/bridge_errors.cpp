/*
 * Defines how bridge failures are worded, described and named. The exception classes keep a
 * message and add a prefix in toString(), while the functions in messages build the message texts
 * from the values at hand. Code that catches a std::exception can pass it to describeFailure for
 * its full text or to failureTypeName for a short type name.
 */
#include "bridge/bridge_errors.h"

namespace glowmere::engine {

// what_ is built from the member message_, because the parameter has already been moved from.
// Members initialise in declaration order, so message_ must stay declared before what_. The stored
// UTF-8 copy gives what() bytes that live as long as the exception.
BridgeException::BridgeException(QString message)
    : message_(std::move(message)), what_(message_.toStdString()) {}

QString EngineException::toString() const {
  return QStringLiteral("EngineException(%1)").arg(message());
}

QString EnginePanicException::toString() const {
  return QStringLiteral("EnginePanicException(%1)").arg(message());
}

StreamEndedFailure::StreamEndedFailure() : BridgeFailure(messages::streamEnded()) {}

QString StateError::toString() const {
  return QStringLiteral("Bad state: %1").arg(message());
}

QString ArgumentError::toString() const {
  return QStringLiteral("Invalid argument(s): %1").arg(message());
}

QString LibraryError::toString() const {
  return QStringLiteral("LibraryError: %1").arg(message());
}

// Bridge exceptions answer with toString(), which adds their prefix; others have only what(), read
// here as UTF-8. An EngineException with the message "disk full" gives "EngineException(disk
// full)".
QString describeFailure(const std::exception& error) {
  if (const auto* bridge = dynamic_cast<const BridgeException*>(&error)) {
    return bridge->toString();
  }
  return QString::fromUtf8(error.what());
}

// The specific types are tested before BridgeFailure, so that they keep their own names even where
// they share a base. A StreamEndedFailure is reported as "BridgeFailure", and a type that matches
// none of the tests as "Exception".
QString failureTypeName(const std::exception& failure) {
  if (dynamic_cast<const EngineException*>(&failure) != nullptr) {
    return QStringLiteral("EngineException");
  }
  if (dynamic_cast<const EnginePanicException*>(&failure) != nullptr) {
    return QStringLiteral("EnginePanicException");
  }
  if (dynamic_cast<const BridgeFailure*>(&failure) != nullptr) {
    return QStringLiteral("BridgeFailure");
  }
  return QStringLiteral("Exception");
}

namespace messages {

QString unsupportedMessage(std::int64_t action) {
  return QStringLiteral("Unsupported message (action=%1)").arg(action);
}

QString noErrorDecoder(const QString& replyText) {
  return QStringLiteral("An error reply arrived for an operation that declares no engine error. Reply: %1")
      .arg(replyText);
}

QString invalidDataType(std::int32_t kind) {
  return QStringLiteral("Can't read invalid data type %1").arg(kind);
}

QString invalidTypedDataType(std::int32_t kind) {
  return QStringLiteral("Can't read invalid typed data type %1").arg(kind);
}

QString invalidObject() {
  return QStringLiteral("Can't read a malformed message object");
}

QString unexpectedArrLength(std::size_t expect, std::size_t see) {
  return QStringLiteral("unexpected arr length: expect %1 but see %2").arg(expect).arg(see);
}

QString expectedPair(std::size_t got) {
  return QStringLiteral("Expected 2 elements, got %1").arg(got);
}

QString unreachable() {
  return QStringLiteral("unreachable");
}

// The actual type comes first in the text although it is the second parameter. Passing both to one
// arg() call fills the places together, so a "%2" inside a type name is not replaced.
QString wrongKind(const QString& expected, const QString& actual) {
  return QStringLiteral("type '%1' is not a subtype of type '%2'").arg(actual, expected);
}

// The upper bound shown is the last valid position, so count must be at least 1. Position 4 of a
// four-value enum reads "enum position 4 is outside 0 to 3".
QString enumOutOfRange(std::int64_t position, std::size_t count) {
  return QStringLiteral("enum position %1 is outside 0 to %2").arg(position).arg(count - 1);
}

QString streamEnded() {
  return QStringLiteral("The engine ended the stream on a call's reply port");
}

QString executeSyncAbort(const QString& errorText) {
  return QStringLiteral("EXECUTE_SYNC_ABORT %1").arg(errorText);
}

QString initTwice() {
  return QStringLiteral("Should not initialize the engine bridge twice: LumenLib.init has already completed");
}

QString notInitialised() {
  return QStringLiteral(
      "The engine bridge has not been initialised. Await LumenLib.init before calling the engine.");
}

QString contentHashMismatch(std::int32_t appValue, std::int32_t libraryValue) {
  return QStringLiteral(
             "Content hash on the app side (%1) is different from the engine library side (%2). The "
             "two sides are out of sync: rebuild the app and the engine library together. (This "
             "check is a sanity check only.)")
      .arg(appValue)
      .arg(libraryValue);
}

// One arg() call fills both places, so percent signs in the loader's text cannot be taken for
// place markers.
QString missingRuntimeExport(const QString& lookupFailure, const QString& debugText) {
  return QStringLiteral("%1\nThe engine library may not have been loaded correctly.\nLibrary: %2")
      .arg(lookupFailure, debugText);
}

QString streamListenedTwice() {
  return QStringLiteral("Stream has already been listened to.");
}

QString textHoldsNul() {
  return QStringLiteral(
      "Text holding the character U+0000 cannot be sent to the engine: remove that character and try again.");
}

}  // namespace messages

}  // namespace glowmere::engine
