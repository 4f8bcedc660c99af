#pragma once

#include "platform/system_error_kind.h"

namespace hoistwarden::core {

// What an error carries of the system call that failed (MessageError's Detail): its errno, 0 when the
// error comes from a check rather than a call. Recovery tells a passing failure (a full disk) from a
// fault in the data by it. It travels in the error itself: errno is not a reliable channel once
// destructors have run during unwinding.
class ErrnoCode {
 public:
  explicit ErrnoCode(int code = 0) noexcept : code_(code) {}

  int code() const noexcept { return code_; }

 private:
  int code_;
};

// The errno with the kind of failure that recovery decides on.
class SystemFailureCode : public ErrnoCode {
 public:
  explicit SystemFailureCode(platform::SystemErrorKind kind, int code = 0) noexcept
      : ErrnoCode(code), kind_(kind) {}

  platform::SystemErrorKind kind() const noexcept { return kind_; }

 private:
  platform::SystemErrorKind kind_;
};

}  // namespace hoistwarden::core
