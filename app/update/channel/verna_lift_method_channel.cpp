/*
 * Turns calls on the "verna_lift" method channel into coroutines that resume on the application's
 * thread. The operations go through invokeMethod, which sends the call, waits for the posted
 * answer and returns its value or throws the matching channel error; each operation then checks
 * the reply's type. A PendingReply shared by the waiting coroutine and the plugin's callback
 * carries the answer between them. currentVersionInfo builds on two of these operations to find
 * the running version.
 */
#include "update/channel/verna_lift_method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>
#include <variant>

#include <QCoroSignal>

#include "update/channel/verna_lift_channel_errors.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

constexpr std::string_view kChannelName = "verna_lift";

// One call's answer; set on the UI thread only.
struct PendingReply {
  // Empty until the answer has arrived, which is how invokeMethod tells whether it still has to
  // wait.
  std::optional<runner::MethodResult> result;
  // Becomes null by itself when the waiter is destroyed, so a late answer does not signal a dead
  // object.
  QPointer<ChannelReplyWaiter> waiter;
};

std::optional<QString> optionalText(const runner::ChannelValue::Map& map, std::string_view key) {
  for (const auto& [name, value] : map) {
    if (name == key) {
      if (const std::string* text = value.asString()) {
        return QString::fromStdString(*text);
      }
      // A key whose value is null or not a text counts as absent, and the search ends at the first
      // entry of that name.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

runner::MethodChannelRegistry& processMethodChannels() {
  static runner::MethodChannelRegistry channels;
  return channels;
}

VernaLiftPlatform& VernaLiftPlatform::instance() {
  // The registry finishes construction before this object does, so at exit it is destroyed after
  // it, as the reference held in channels_ requires.
  static MethodChannelVernaLift platform(processMethodChannels());
  return platform;
}

MethodChannelVernaLift::MethodChannelVernaLift(runner::MethodChannelRegistry& channels)
    : channels_(channels) {}

QCoro::Task<runner::ChannelValue> MethodChannelVernaLift::invokeMethod(QString method,
                                                                       runner::ChannelValue arguments) {
  ChannelReplyWaiter waiter;
  // Shared because the callback may outlive this coroutine: the waiter lives in the coroutine's
  // frame, the reply must not.
  auto pending = std::make_shared<PendingReply>();
  pending->waiter = &waiter;
  // The method name is copied, not moved, since the missing plugin error below still needs it.
  channels_.invoke(kChannelName, runner::MethodCall{method.toStdString(), std::move(arguments)},
                   [pending](runner::MethodResult result) {
                     // Runs on the plugin's thread: the answer is posted to the application's thread.
                     QMetaObject::invokeMethod(
                         QCoreApplication::instance(),
                         [pending, result = std::move(result)]() mutable {
                           // Stored before the signal, because emitting it can resume the
                           // coroutine, which reads the result at once.
                           pending->result = std::move(result);
                           if (pending->waiter) {
                             emit pending->waiter->answered();
                           }
                         },
                         Qt::QueuedConnection);
                   });
  // The answer arrives as a queued event. When the call is made on the application's thread, that
  // event cannot run between this test and the wait, so the signal is not missed.
  if (!pending->result) {
    co_await qCoro(&waiter, &ChannelReplyWaiter::answered);
  }
  runner::MethodResult& result = *pending->result;
  if (const auto* error = std::get_if<runner::PlatformError>(&result)) {
    throw VernaLiftPlatformError(QString::fromStdString(error->code), QString::fromStdString(error->message),
                                 error->details);
  }
  if (std::holds_alternative<runner::NotImplemented>(result)) {
    throw VernaLiftMissingPluginError(method);
  }
  // Error and missing method have been thrown above, so the variant holds a value here; that value
  // may still be null.
  co_return std::get<runner::ChannelValue>(std::move(result));
}

QCoro::Task<std::optional<runner::ChannelValue::Map>> MethodChannelVernaLift::getCurrentVersionInfo() {
  const runner::ChannelValue reply = co_await invokeMethod(QStringLiteral("getCurrentVersionInfo"), {});
  if (const runner::ChannelValue::Map* map = reply.asMap()) {
    co_return *map;
  }
  // A null reply and one of another type both end as none, without an error.
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MethodChannelVernaLift::getCurrentVersion() {
  const runner::ChannelValue reply = co_await invokeMethod(QStringLiteral("getCurrentVersion"), {});
  if (const std::string* text = reply.asString()) {
    co_return QString::fromStdString(*text);
  }
  co_return std::nullopt;
}

QCoro::Task<void> MethodChannelVernaLift::installVerifiedUpdate(runner::ChannelValue::Map request) {
  // The reply's value is dropped; only a thrown channel error tells the caller of a failure.
  co_await invokeMethod(QStringLiteral("installUpdate"), std::move(request));
}

QCoro::Task<NativeInstallTransactionStatus> MethodChannelVernaLift::resolvePendingInstallTransactionAfterExit(
    QString transactionId) {
  // Tested before anything is sent. Inside a coroutine the error is kept in the task and reaches
  // the caller when it awaits it.
  if (transactionId.isEmpty()) {
    throw UpdateArgumentError(QStringLiteral("transactionId"), QStringLiteral("must not be empty"),
                              transactionId);
  }
  runner::ChannelValue::Map arguments;
  arguments.emplace_back("transactionId", transactionId.toStdString());
  const runner::ChannelValue reply = co_await invokeMethod(
      QStringLiteral("resolvePendingInstallTransactionAfterExit"), std::move(arguments));
  if (reply.isNull()) {
    throw UpdateStateError(QStringLiteral("Native helper returned no transaction status."));
  }
  const runner::ChannelValue::Map* map = reply.asMap();
  if (map == nullptr) {
    throw UpdateTypeError(QStringLiteral("Native helper returned a transaction status that is not a map."));
  }
  NativeInstallTransactionStatus status = NativeInstallTransactionStatus::fromJson(*map);
  // The reply must name the very transaction that was asked about; otherwise another transaction's
  // state would be taken for this one's.
  if (status.transactionId != transactionId) {
    throw UpdateFormatError(QStringLiteral("Native helper changed the transaction binding."));
  }
  co_return status;
}

std::shared_ptr<NativeInstallRecovery> MethodChannelVernaLift::nativeInstallRecovery() {
  return std::make_shared<AtomicAfterExitNativeInstallRecovery>([this](QString transactionId) {
    return resolvePendingInstallTransactionAfterExit(std::move(transactionId));
  });
}

QCoro::Task<std::optional<DesktopVersionInfo>> currentVersionInfo() {
  MethodChannelVernaLift channel(processMethodChannels());
  std::optional<runner::ChannelValue::Map> info;
  // Only the missing plugin error leads to the fallback; a platform error passes on to the caller.
  // The fallback call stands after the try block because co_await is not allowed in a catch
  // handler.
  try {
    info = co_await channel.getCurrentVersionInfo();
  } catch (const VernaLiftMissingPluginError&) {
    // An older plugin without the method: the build number alone follows.
    info.reset();
  }
  // A map settles the matter even if it lacks one of the two texts; getCurrentVersion is then not
  // asked.
  if (info) {
    co_return DesktopVersionInfo::fromParts(optionalText(*info, "version"),
                                            optionalText(*info, "buildNumber"));
  }
  const std::optional<QString> buildNumber = co_await channel.getCurrentVersion();
  // A blank text counts as no version; " 42 " is passed on as "42".
  if (buildNumber && !buildNumber->trimmed().isEmpty()) {
    co_return DesktopVersionInfo::fromParts(std::nullopt, buildNumber->trimmed());
  }
  co_return std::nullopt;
}

}  // namespace glowmere::update
