#pragma once

#include <QString>

#include "channel/channel_value.h"
#include "update/core/update_error.h"

namespace glowmere::update {

// A failure the updater plugin reported on the channel: "Platform error <code>: <message> (details:
// <details>)".
class VernaLiftPlatformError : public UpdateError {
 public:
  VernaLiftPlatformError(QString code, const QString& message, runner::ChannelValue details);
  const QString& code() const noexcept { return code_; }
  const runner::ChannelValue& details() const noexcept { return details_; }

 private:
  QString code_;
  runner::ChannelValue details_;
};

// No plugin serves the method on the channel: "No plugin answers <method> on channel verna_lift".
class VernaLiftMissingPluginError : public UpdateError {
 public:
  explicit VernaLiftMissingPluginError(const QString& method);
};

// A channel value as compact JSON text; a text value stands as it is.
QString channelValueText(const runner::ChannelValue& value);

}  // namespace glowmere::update
