#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace glowmere::update::testing {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server read it: request line and headers, names as sent.
struct RecordedHttpRequest {
  QByteArray method;
  QByteArray target;
  HttpHeaderList headers;

  // The value of the first header with this name (any letter case), or a null array.
  QByteArray header(QByteArrayView name) const;
  bool hasHeader(QByteArrayView name) const;
};

// What the server answers to one request, faults included.
struct ScriptedHttpResponse {
  enum class Framing { contentLength, chunked, closeDelimited };

  int status = 200;
  HttpHeaderList headers{};
  // The body is `body` sent `bodyRepeat` times in a row, so large bodies need no large buffer.
  QByteArray body{};
  qint64 bodyRepeat = 1;
  Framing framing = Framing::contentLength;
  // The Content-Length to declare when it differs from the body's real length.
  std::optional<qint64> declaredLength{};
  // Cut the connection after this many body bytes.
  std::optional<qint64> closeAfterBodyBytes{};
  // Above zero: the whole response, status line and headers included, one byte per interval.
  std::chrono::milliseconds byteInterval{0};
  // Close the connection without answering.
  bool dropConnection = false;
  // Leave the connection open after the body until the client closes it, so that a close-delimited
  // body never ends: the client must stop on its own count. Ending it with a close right after the
  // last byte lets the client library take the close for a lost connection and send the request again.
  bool holdOpenAfterBody = false;

  qint64 bodyLength() const { return body.size() * bodyRepeat; }

  static ScriptedHttpResponse ok(QByteArray body);
  static ScriptedHttpResponse withStatus(int status, QByteArray body = {});
  static ScriptedHttpResponse redirect(const QByteArray& location, int status = 302);
};

// An HTTP/1.1 server on 127.0.0.1 with a port of the system's choice, running in a thread of its
// own so that a client on the test's thread sees real network timing. Each request is recorded and
// answered by the handler, which runs on the server's thread.
class ScriptedHttpServer {
 public:
  using Handler = std::function<ScriptedHttpResponse(const RecordedHttpRequest&)>;

  explicit ScriptedHttpServer(Handler handler);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  quint16 port() const { return port_; }
  // http://127.0.0.1:<port> followed by the path.
  QUrl url(const QString& path) const;
  QList<RecordedHttpRequest> requests() const;

  // A handler that gives the n-th request the n-th response; the last response repeats.
  static Handler sequence(QList<ScriptedHttpResponse> responses);

 private:
  friend class ScriptedHttpServerCore;
  void record(const RecordedHttpRequest& request);

  Handler handler_;
  mutable QMutex mutex_;
  QList<RecordedHttpRequest> requests_;
  QThread thread_;
  QObject* core_ = nullptr;
  quint16 port_ = 0;
};

}  // namespace glowmere::update::testing
