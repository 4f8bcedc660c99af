/*
 * Turns each kind of failure into one text, built at construction and held as UTF-8, so what() can
 * return a pointer into the error itself. The describing functions read that text back, also from
 * a stored exception pointer.
 */
#include "update/core/update_error.h"

#include <cstring>
#include <utility>

namespace glowmere::update {

UpdateError::UpdateError(QString message, const QString& text)
    : message_(std::move(message)), text_(text.toStdString()) {}

UpdateFormatError::UpdateFormatError(const QString& message)
    : UpdateError(message, QStringLiteral("FormatException: ") + message) {}

UpdateStateError::UpdateStateError(const QString& message)
    : UpdateError(message, QStringLiteral("Bad state: ") + message) {}

UpdateUnsupportedError::UpdateUnsupportedError(const QString& message)
    : UpdateError(message, QStringLiteral("Unsupported operation: ") + message) {}

// The base is built before path_, so the text uses the path before it is moved away. Passing both
// values to one arg() call keeps a "%2" inside the message from being replaced by the path.
UpdateFileSystemError::UpdateFileSystemError(const QString& message, QString path)
    : UpdateError(message, QStringLiteral("FileSystemException: %1, path = '%2'").arg(message, path)),
      path_(std::move(path)) {}

// The system's text comes in the locale's encoding, so it is decoded as local 8-bit text and not
// as UTF-8.
UpdateFileSystemError UpdateFileSystemError::fromErrno(const QString& what, int errorNumber, QString path) {
  return {QStringLiteral("%1 (%2)").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber))),
          std::move(path)};
}

UpdateArgumentError::UpdateArgumentError(QString name, const QString& message, QString value)
    : UpdateError(message, QStringLiteral("Invalid argument %1: %2 (%3)").arg(name, message, value)),
      name_(std::move(name)),
      value_(std::move(value)) {}

UpdateTypeError::UpdateTypeError(const QString& message)
    : UpdateError(message, QStringLiteral("Type error: ") + message) {}

QString describeUpdateError(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

QString describeUpdateError(const std::exception_ptr& error) {
  if (!error) {
    return QStringLiteral("null");
  }
  try {
    // An exception behind a pointer can only be inspected by throwing it again; its text is copied
    // into a QString before the handler ends.
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return describeUpdateError(caught);
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace glowmere::update
