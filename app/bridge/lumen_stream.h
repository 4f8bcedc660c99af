#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "bridge/listener_failure.h"
#include "bridge/port_table.h"
#include "bridge/reply_codec.h"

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

// The listener's handle, owned by whoever listens: pausing stops the reading, cancelling closes
// the port (the engine then sees its next post fail). Destroying the handle cancels, so a listener
// that goes away is never called again. Movable, not copyable.
class StreamSubscription {
 public:
  explicit StreamSubscription(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}
  ~StreamSubscription() { cancel(); }
  StreamSubscription(StreamSubscription&& other) noexcept = default;
  StreamSubscription& operator=(StreamSubscription&& other) noexcept;
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;

  void pause();
  void resume();
  void cancel();

 private:
  std::shared_ptr<StreamCore> core_;
};

// What an error item does to a stream: most streams end at their first one; the streams that run
// for the application's life (audio levels, signal data) log it, hand it to the listener and go on.
enum class StreamItemErrors { kEndStream, kSkip };

// The logger of listeners that give no name of their own.
inline constexpr const char* kLumenStreamLogger = "glowmere.lumen_stream";

// Logs an error item that a kSkip stream passes over, under the listener's logger name.
void logSkippedStreamItem(const QString& loggerName, const std::exception_ptr& failure);

// A single-listener stream of engine items. Each message is decoded when it is delivered:
// action 0 is an item, action 2 ends the stream, anything else (action 1 or 3, an unknown code,
// a decoding failure) is delivered as an error, which ends the stream unless it skips errors.
template <typename T>
class LumenStream {
 public:
  LumenStream(std::shared_ptr<StreamCore> core, ReplyCodec<T> codec,
              StreamItemErrors itemErrors = StreamItemErrors::kEndStream)
      : core_(std::move(core)), codec_(std::move(codec)), itemErrors_(itemErrors) {}

  // The same as below, with the streams' own logger name for the listener's failures.
  [[nodiscard]] StreamSubscription listen(std::function<void(T)> onData,
                                          std::function<void(std::exception_ptr)> onError,
                                          std::function<void()> onDone = {}) {
    return listen(QString::fromUtf8(kLumenStreamLogger), std::move(onData), std::move(onError),
                  std::move(onDone));
  }
  // Every error reaches onError, so none goes unseen. A failure that the listener raises is
  // logged under `loggerName` and the stream goes on. Fails with a StateError when the stream
  // was listened to before.
  [[nodiscard]] StreamSubscription listen(QString loggerName, std::function<void(T)> onData,
                                          std::function<void(std::exception_ptr)> onError,
                                          std::function<void()> onDone = {}) {
    core_->listen([codec = codec_, itemErrors = itemErrors_, loggerName = std::move(loggerName),
                   onData = std::move(onData), onError = std::move(onError),
                   onDone = std::move(onDone)](const PortMessage& message) {
      ReplyOutcome<T> outcome = decodeReply(message, codec);
      if (outcome.value) {
        callListener(loggerName, [&] { onData(std::move(*outcome.value)); });
        return true;
      }
      if (outcome.failure) {
        if (itemErrors == StreamItemErrors::kSkip) {
          logSkippedStreamItem(loggerName, outcome.failure);
        }
        callListener(loggerName, [&] { onError(outcome.failure); });
        if (itemErrors == StreamItemErrors::kSkip) {
          return true;
        }
      }
      if (onDone) {
        callListener(loggerName, onDone);
      }
      return false;
    });
    return StreamSubscription(core_);
  }

 private:
  std::shared_ptr<StreamCore> core_;
  ReplyCodec<T> codec_;
  StreamItemErrors itemErrors_;
};

// The sink a streaming operation encodes into its arguments; its codec decodes the items.
template <typename T>
class StreamSink {
 public:
  StreamSink(PortTable& ports, ReplyCodec<T> itemCodec,
             StreamItemErrors itemErrors = StreamItemErrors::kEndStream)
      : core_(std::make_shared<StreamCore>(ports)), codec_(std::move(itemCodec)), itemErrors_(itemErrors) {}

  std::int64_t port() { return core_->port(); }
  LumenStream<T> stream() const { return LumenStream<T>(core_, codec_, itemErrors_); }

 private:
  std::shared_ptr<StreamCore> core_;
  ReplyCodec<T> codec_;
  StreamItemErrors itemErrors_;
};

}  // namespace glowmere::engine
