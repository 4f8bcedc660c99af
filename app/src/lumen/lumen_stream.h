#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "src/lumen/port_table.h"
#include "src/lumen/reply_codec.h"

namespace glowmere::engine {

// The receiving end of one engine stream: its port, the messages not yet delivered, and its one
// listener. The port is opened when the sink is first encoded, so it exists before the engine
// learns its number; messages are kept in arrival order until someone listens. Until then the
// stream lives only as long as its holders; once listened to, it lives until it ends or is
// cancelled.
class StreamCore : public std::enable_shared_from_this<StreamCore> {
 public:
  // Delivers one message to the listener; false once the stream has ended.
  using Dispatch = std::function<bool(const PortMessage&)>;

  explicit StreamCore(PortTable& ports);
  ~StreamCore();
  StreamCore(const StreamCore&) = delete;
  StreamCore& operator=(const StreamCore&) = delete;

  std::int64_t port();
  void listen(Dispatch dispatch);
  void pause();
  void resume();
  void cancel();

 private:
  struct Receiver;

  void receive(PortMessage message);
  void scheduleFlush();
  void flush();
  void finish();

  PortTable& ports_;
  std::optional<std::int64_t> port_;
  std::shared_ptr<Receiver> receiver_;
  std::deque<PortMessage> buffer_;
  std::shared_ptr<Dispatch> dispatch_;
  bool listened_ = false;
  bool paused_ = false;
  bool done_ = false;
};

// The listener's handle: pausing stops the reading, cancelling closes the port; the engine then
// sees its next post fail.
class StreamSubscription {
 public:
  explicit StreamSubscription(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}
  void pause() { core_->pause(); }
  void resume() { core_->resume(); }
  void cancel() { core_->cancel(); }

 private:
  std::shared_ptr<StreamCore> core_;
};

// A single-listener stream of engine items. Each message is decoded when it is delivered:
// action 0 is an item, action 2 ends the stream, anything else (action 1 or 3, an unknown code,
// a decoding failure) is delivered as the stream's error and ends it.
template <typename T>
class LumenStream {
 public:
  LumenStream(std::shared_ptr<StreamCore> core, ReplyCodec<T> codec)
      : core_(std::move(core)), codec_(std::move(codec)) {}

  // Every error reaches onError, so none goes unseen. Fails with a StateError when the stream
  // was listened to before.
  StreamSubscription listen(std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError,
                            std::function<void()> onDone = {}) {
    core_->listen([codec = codec_, onData = std::move(onData), onError = std::move(onError),
                   onDone = std::move(onDone)](const PortMessage& message) {
      ReplyOutcome<T> outcome = decodeReply(message, codec);
      if (outcome.value) {
        onData(std::move(*outcome.value));
        return true;
      }
      if (outcome.failure) {
        onError(outcome.failure);
      }
      if (onDone) {
        onDone();
      }
      return false;
    });
    return StreamSubscription(core_);
  }

 private:
  std::shared_ptr<StreamCore> core_;
  ReplyCodec<T> codec_;
};

// The sink a streaming operation encodes into its arguments; its codec decodes the items.
template <typename T>
class StreamSink {
 public:
  StreamSink(PortTable& ports, ReplyCodec<T> itemCodec)
      : core_(std::make_shared<StreamCore>(ports)), codec_(std::move(itemCodec)) {}

  std::int64_t port() { return core_->port(); }
  LumenStream<T> stream() const { return LumenStream<T>(core_, codec_); }

 private:
  std::shared_ptr<StreamCore> core_;
  ReplyCodec<T> codec_;
};

}  // namespace glowmere::engine
