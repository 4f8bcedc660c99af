#pragma once

#include <cstdint>
#include <functional>

#include "engine/effect.h"
#include "engine/message.h"
#include "engine/reply_poster.h"
#include "engine/stream_sinks.h"

namespace lumen {

// Where the engine's reports about an effect go.
using EffectErrorSink = std::function<void(const EffectError&)>;

// An effect error's reply form: its tag, the effect id, then its own fields.
Message effectErrorReply(const EffectError& error);

// The open effect-error streams: every report about any effect goes to each, in order.
class EffectErrors {
 public:
  explicit EffectErrors(ReplyPoster& poster) : sinks_(poster) {}

  void attach(std::int64_t sinkPort) { sinks_.attach(sinkPort); }
  void report(const EffectError& error) { sinks_.publish(effectErrorReply(error)); }

 private:
  StreamSinks sinks_;
};

}  // namespace lumen
