#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/native_install_request_v1.h"

namespace hoistwarden::core {

// The seams between the platform-neutral install session and the platform: the authorizers and
// prepared transactions, the pipe channel and the wait for the caller's exit. Deadlines are Unix
// milliseconds of the session's clock. Every operation may throw its implementation's own error.

// A transaction that an authorizer built and that the session drives to commit or cancel.
class NativeInstallPreparedTransactionV1 {
 public:
  virtual ~NativeInstallPreparedTransactionV1() = default;
  virtual const std::string& transactionId() const = 0;
  // Makes the transaction ready to commit; returns the journal text whose SHA-256 binds the Ready.
  virtual std::string prepare() = 0;
  virtual void acceptCommit() = 0;
  // The install itself, once the caller has exited.
  virtual void commitAfterExit() = 0;
  // Rolls the prepared transaction back.
  virtual void cancel() = 0;
};

class NativeInstallRequestAuthorizerV1 {
 public:
  virtual ~NativeInstallRequestAuthorizerV1() = default;
  // 64 lower-case hex digits, copied into every Ready.
  virtual const std::string& helperEndpointIdentitySha256() const = 0;
  // The transaction for an authorized request, or empty.
  virtual std::unique_ptr<NativeInstallPreparedTransactionV1> authorize(
      const NativeInstallRequestV1& request) = 0;
};

class NativeInstallWireChannelV1 {
 public:
  virtual ~NativeInstallWireChannelV1() = default;
  // The next frame before the channel's own deadline.
  virtual std::string readFrame() = 0;
  // The next frame; throws when the deadline passes or the pipe fails.
  virtual std::string readFrame(std::int64_t deadlineUnixMilliseconds) = 0;
  virtual void writeFrame(std::string_view payload) = 0;
};

class NativeInstallCallerExitMonitorV1 {
 public:
  virtual ~NativeInstallCallerExitMonitorV1() = default;
  // Returns once the caller's process has exited; throws when the deadline passes or it cannot be watched.
  virtual void waitForExit(std::int64_t deadlineUnixMilliseconds) = 0;
};

class NativeInstallCallerExitMonitorFactoryV1 {
 public:
  virtual ~NativeInstallCallerExitMonitorFactoryV1() = default;
  // A monitor for the process the request's caller names, or empty.
  virtual std::unique_ptr<NativeInstallCallerExitMonitorV1> create(const NativeInstallCallerV1& caller) = 0;
};

}  // namespace hoistwarden::core
