#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "channel/method_channel.h"

namespace glowmere::runner {

// A failure on its way to becoming the PlatformError of a channel call.
class PlatformFailure : public std::runtime_error {
 public:
  PlatformFailure(std::string_view code, const std::string& message, ChannelValue details = {})
      : std::runtime_error(message), error_{std::string(code), message, std::move(details)} {}

  const PlatformError& error() const noexcept { return error_; }

 private:
  PlatformError error_;
};

}  // namespace glowmere::runner
