#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/effect.h"

namespace lumen {

// The open effect-error streams: every report goes to each of them; a stream whose port closed
// (its post fails) is dropped.
class EffectErrorStreams {
 public:
  static EffectErrorStreams& instance();

  void attach(std::int64_t port);
  void publish(const EffectError& error);

 private:
  std::mutex mutex_;
  std::vector<std::int64_t> ports_;
};

}  // namespace lumen
