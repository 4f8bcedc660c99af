#pragma once

#include <QString>
#include <exception>
#include <string>

namespace glowmere::update {

// Base of the update client's six error kinds. Each carries a fixed English message; what() is the
// error's text form, which is what the controller shows and logs.
class UpdateError : public std::exception {
 public:
  const QString& message() const noexcept { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  UpdateError(QString message, const QString& text);

 private:
  QString message_;
  std::string text_;
};

// A text that breaks a format: "FormatException: <message>".
class UpdateFormatError : public UpdateError {
 public:
  explicit UpdateFormatError(const QString& message);
};

// An operation at the wrong moment or a failed check: "Bad state: <message>".
class UpdateStateError : public UpdateError {
 public:
  explicit UpdateStateError(const QString& message);
};

// The state error's message for update work that the application's quit cancelled.
inline const QString kUpdateCancelledMessage = QStringLiteral("The update was cancelled.");

// Something this system does not do: "Unsupported operation: <message>".
class UpdateUnsupportedError : public UpdateError {
 public:
  explicit UpdateUnsupportedError(const QString& message);
};

// A failure tied to a file: "FileSystemException: <message>, path = '<path>'".
class UpdateFileSystemError : public UpdateError {
 public:
  UpdateFileSystemError(const QString& message, QString path);
  // "<what> (<the system's text for errorNumber>)".
  static UpdateFileSystemError fromErrno(const QString& what, int errorNumber, QString path);
  const QString& path() const noexcept { return path_; }

 private:
  QString path_;
};

// A bad argument, naming it and its value: "Invalid argument <name>: <message> (<value>)".
class UpdateArgumentError : public UpdateError {
 public:
  UpdateArgumentError(QString name, const QString& message, QString value);
  const QString& name() const noexcept { return name_; }
  const QString& value() const noexcept { return value_; }

 private:
  QString name_;
  QString value_;
};

// A JSON value of the wrong type: "Type error: <message>".
class UpdateTypeError : public UpdateError {
 public:
  explicit UpdateTypeError(const QString& message);
};

// The text form of a failure: an update error's own form, any other exception's what().
QString describeUpdateError(const std::exception& error);
// The same for a caught error; one that is no std::exception reads "Unknown error", none "null".
QString describeUpdateError(const std::exception_ptr& error);

}  // namespace glowmere::update
