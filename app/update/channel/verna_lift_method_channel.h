#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "channel/channel_value.h"
#include "channel/method_channel_registry.h"
#include "update/channel/native_install_recovery.h"
#include "update/channel/native_install_transaction_status.h"
#include "update/core/desktop_version_info.h"

namespace glowmere::update {

// The process's method channels: the desktop runner registers its plugins here.
runner::MethodChannelRegistry& processMethodChannels();

// The update client's platform operations.
class VernaLiftPlatform {
 public:
  virtual ~VernaLiftPlatform() = default;

  // The process-wide instance, made at first use over the process's channel "verna_lift".
  static VernaLiftPlatform& instance();

  // The map with "version" and "buildNumber" (texts or null), or none.
  virtual QCoro::Task<std::optional<runner::ChannelValue::Map>> getCurrentVersionInfo() = 0;
  // The build number of the running application as text, or none.
  virtual QCoro::Task<std::optional<QString>> getCurrentVersion() = 0;
  // Hands a verified stage to the updater plugin; done once the plugin has taken it.
  virtual QCoro::Task<void> installVerifiedUpdate(runner::ChannelValue::Map request) = 0;
  virtual QCoro::Task<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(
      QString transactionId) = 0;
  virtual std::shared_ptr<NativeInstallRecovery> nativeInstallRecovery() = 0;
};

// Hands one channel answer, given on any thread, to the UI thread.
class ChannelReplyWaiter : public QObject {
  Q_OBJECT

 signals:
  void answered();
};

// The platform operations over the channel "verna_lift" of a registry. Each call completes on the
// thread that made it (the UI thread), whichever thread the plugin answers on. A plugin's error is
// raised as VernaLiftPlatformError, a channel nobody serves as VernaLiftMissingPluginError.
class MethodChannelVernaLift : public VernaLiftPlatform {
 public:
  // `channels` must outlive this object and its calls.
  explicit MethodChannelVernaLift(runner::MethodChannelRegistry& channels);

  QCoro::Task<std::optional<runner::ChannelValue::Map>> getCurrentVersionInfo() override;
  QCoro::Task<std::optional<QString>> getCurrentVersion() override;
  QCoro::Task<void> installVerifiedUpdate(runner::ChannelValue::Map request) override;
  // Fails with the argument error "transactionId" "must not be empty" (nothing sent), "Native helper
  // returned no transaction status." on a null reply, the decoding errors, and "Native helper changed
  // the transaction binding." when the reply names another transaction.
  QCoro::Task<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(
      QString transactionId) override;
  // Bound to this object, which must outlive it.
  std::shared_ptr<NativeInstallRecovery> nativeInstallRecovery() override;

  // The method's reply.
  QCoro::Task<runner::ChannelValue> invokeMethod(QString method, runner::ChannelValue arguments);

 private:
  runner::MethodChannelRegistry& channels_;
};

// The running version over the process's channel: "getCurrentVersionInfo", or, when no plugin
// answers it or it gives no map, "getCurrentVersion" read as the build number. None when neither
// gives a version.
QCoro::Task<std::optional<DesktopVersionInfo>> currentVersionInfo();

}  // namespace glowmere::update
