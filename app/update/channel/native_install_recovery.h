#pragma once

#include <QString>
#include <functional>
#include <utility>

#include <QCoroTask>

#include "update/channel/native_install_transaction_status.h"

namespace glowmere::update {

// The platform's way of resolving an install transaction after the process that started it exited.
class NativeInstallRecovery {
 public:
  virtual ~NativeInstallRecovery() = default;
};

// Resolution by the updater plugin once the earlier application process is gone: one channel call.
class AtomicAfterExitNativeInstallRecovery : public NativeInstallRecovery {
 public:
  using Resolver = std::function<QCoro::Task<NativeInstallTransactionStatus>(QString)>;

  explicit AtomicAfterExitNativeInstallRecovery(Resolver resolver) : resolver_(std::move(resolver)) {}

  QCoro::Task<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(
      QString transactionId) const {
    return resolver_(std::move(transactionId));
  }

 private:
  Resolver resolver_;
};

}  // namespace glowmere::update
