/*
 * Serves scripted HTTP responses on the loopback address, down to cut bodies, wrong lengths and
 * slow trickles. The server object starts a thread whose core listens and hands each connection to
 * an exchange; the exchange parses a request head, records it, asks the handler for a response and
 * feeds that to the socket piece by piece. The handler runs on the server's thread, while the
 * recorded requests can be read from another, so a mutex guards the list.
 */
#include "scripted_http_server.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace glowmere::update::testing {

namespace {

constexpr qint64 kWriteSlice = 64 * 1024;
constexpr qint64 kMaxQueuedBytes = 256 * 1024;
constexpr qsizetype kMaxRequestHead = 64 * 1024;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Splits at line feeds and trims off the carriage returns. The request line must have exactly
// three parts. A header is cut at its first colon, so Host: a:80 gives Host and a:80; lines
// without a name before a colon are skipped.
std::optional<RecordedHttpRequest> parseRequestHead(const QByteArray& head) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3) {
    return std::nullopt;
  }
  RecordedHttpRequest request{requestLine[0], requestLine[1], {}};
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
  }
  return request;
}

// Answers the requests of one connection in turn, each with the handler's scripted response. The
// connection stays open between responses unless a response needs its end (a close-delimited or cut
// body, a body longer than declared, a dropped connection). Deletes itself with the connection.
class Exchange : public QObject {
 public:
  Exchange(QTcpSocket* socket, const ScriptedHttpServer::Handler& handler,
           std::function<void(const RecordedHttpRequest&)> record)
      : QObject(socket), socket_(socket), handler_(handler), record_(std::move(record)) {
    connect(socket_, &QTcpSocket::readyRead, this, &Exchange::readRequest);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Exchange::pump);
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    connect(&trickle_, &QTimer::timeout, this, &Exchange::trickleOne);
  }

 private:
  void readRequest() {
    // Bytes are taken in even while a response is under way; endResponse calls back here for a
    // request that arrived early.
    received_ += socket_->readAll();
    if (responding_ || closing_) {
      return;
    }
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (received_.size() > kMaxRequestHead) {
        socket_->abort();
      }
      return;
    }
    const std::optional<RecordedHttpRequest> request = parseRequestHead(received_.left(end));
    // Only the head is read, so whatever follows the blank line counts as the start of the next
    // request.
    received_.remove(0, end + 4);
    if (!request) {
      socket_->abort();
      return;
    }
    record_(*request);
    response_ = handler_(*request);
    if (response_.dropConnection) {
      socket_->abort();
      return;
    }
    responding_ = true;
    finished_ = false;
    bodySent_ = 0;
    // A trickled response closes the connection too. This must be settled before responseHead
    // runs, which announces the close.
    keepAlive_ = response_.framing != ScriptedHttpResponse::Framing::closeDelimited &&
                 !response_.closeAfterBodyBytes && !response_.declaredLength &&
                 response_.byteInterval.count() == 0;
    pending_ = responseHead();
    // declaredLength changes the header alone: with 100 declared and a body length of 60, the
    // client is told 100, gets 60 and then sees the close.
    bodyLimit_ = response_.closeAfterBodyBytes.value_or(response_.bodyLength());
    if (response_.byteInterval.count() > 0) {
      trickle_.start(response_.byteInterval);
    } else {
      pump();
    }
  }

  QByteArray responseHead() const {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + reasonPhrase(response_.status) + "\r\n";
    if (!keepAlive_) {
      head += "Connection: close\r\n";
    }
    switch (response_.framing) {
      case ScriptedHttpResponse::Framing::contentLength:
        head += "Content-Length: " +
                QByteArray::number(response_.declaredLength.value_or(response_.bodyLength())) + "\r\n";
        break;
      case ScriptedHttpResponse::Framing::chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
      case ScriptedHttpResponse::Framing::closeDelimited:
        break;
    }
    for (const auto& [name, value] : response_.headers) {
      head += name + ": " + value + "\r\n";
    }
    return head + "\r\n";
  }

  // The next bytes of the response: what is pending (head, chunk framing), then the body.
  QByteArray nextBytes(qint64 limit) {
    if (pending_.isEmpty() && !finished_) {
      const qint64 left = bodyLimit_ - bodySent_;
      if (left > 0 && !response_.body.isEmpty()) {
        // The body repeats until the limit is reached: a body of 10 bytes and a limit of 25 give
        // slices of 10, 10 and 5.
        const qint64 at = bodySent_ % response_.body.size();
        const qint64 size = std::min({left, kWriteSlice, response_.body.size() - at});
        const QByteArray slice = response_.body.mid(at, size);
        bodySent_ += size;
        pending_ = response_.framing == ScriptedHttpResponse::Framing::chunked
                       ? QByteArray::number(size, 16) + "\r\n" + slice + "\r\n"
                       : slice;
      } else {
        // Set once, so the closing chunk is queued a single time. A cut body gets none, and the
        // client can tell that it is incomplete.
        finished_ = true;
        if (response_.framing == ScriptedHttpResponse::Framing::chunked && !response_.closeAfterBodyBytes) {
          pending_ = "0\r\n\r\n";
        }
      }
    }
    const QByteArray out = pending_.left(limit);
    pending_.remove(0, out.size());
    return out;
  }

  void pump() {
    // bytesWritten also fires for trickled bytes; without the timer check it would send the rest
    // at once.
    if (!responding_ || trickle_.isActive()) {
      return;
    }
    // Ends the response when nothing is left to send. If the queue fills first, the loop stops and
    // the next bytesWritten resumes it.
    while (socket_->bytesToWrite() < kMaxQueuedBytes) {
      const QByteArray bytes = nextBytes(kWriteSlice);
      if (bytes.isEmpty()) {
        endResponse();
        return;
      }
      socket_->write(bytes);
    }
  }

  // Sends a single byte per tick, the head and chunk framing included, and ends the response on
  // the first tick that finds nothing left.
  void trickleOne() {
    const QByteArray byte = nextBytes(1);
    if (byte.isEmpty()) {
      trickle_.stop();
      endResponse();
      return;
    }
    socket_->write(byte);
  }

  void endResponse() {
    // Cleared first, since readRequest returns without answering while it is set.
    responding_ = false;
    if (response_.holdOpenAfterBody) {
      // The connection stays open but silent: later requests are taken in and not answered.
      closing_ = true;
    } else if (!keepAlive_) {
      closing_ = true;
      // Unlike abort, this lets the queued bytes go out before the connection closes.
      socket_->disconnectFromHost();
    } else if (!received_.isEmpty()) {
      readRequest();
    }
  }

  QTcpSocket* socket_;
  const ScriptedHttpServer::Handler& handler_;
  std::function<void(const RecordedHttpRequest&)> record_;
  QByteArray received_;
  bool responding_ = false;
  bool finished_ = false;
  bool closing_ = false;
  bool keepAlive_ = true;
  ScriptedHttpResponse response_;
  QByteArray pending_;
  qint64 bodyLimit_ = 0;
  qint64 bodySent_ = 0;
  QTimer trickle_;
};

}  // namespace

// Lives on the server's thread: accepts connections and gives each an exchange.
class ScriptedHttpServerCore : public QObject {
 public:
  // Passes no parent to QObject, because Qt does not move an object with a parent to another
  // thread. The QTcpServer is a child of the core and moves along with it.
  explicit ScriptedHttpServerCore(ScriptedHttpServer* owner) : owner_(owner) {}

  // Must run on the server's thread, where the sockets are to live. Port 0 lets the system pick a
  // free one; a returned 0 means failure.
  quint16 listen() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
      return 0;
    }
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        new Exchange(socket, owner_->handler_, [this](const RecordedHttpRequest& r) { owner_->record(r); });
      }
    });
    return server_.serverPort();
  }

 private:
  ScriptedHttpServer* owner_;
  QTcpServer server_{this};
};

// Ignores case and returns the first match. An empty result can mean a missing or an empty header;
// hasHeader tells them apart.
QByteArray RecordedHttpRequest::header(QByteArrayView name) const {
  for (const auto& [headerName, value] : headers) {
    if (headerName.compare(name, Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return {};
}

bool RecordedHttpRequest::hasHeader(QByteArrayView name) const {
  for (const auto& entry : headers) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

ScriptedHttpResponse ScriptedHttpResponse::ok(QByteArray body) {
  ScriptedHttpResponse response;
  response.body = std::move(body);
  return response;
}

ScriptedHttpResponse ScriptedHttpResponse::withStatus(int status, QByteArray body) {
  ScriptedHttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

ScriptedHttpResponse ScriptedHttpResponse::redirect(const QByteArray& location, int status) {
  ScriptedHttpResponse response;
  response.status = status;
  response.headers.append({"Location", location});
  return response;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
  auto* core = new ScriptedHttpServerCore(this);
  core->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, core, &QObject::deleteLater);
  core_ = core;
  thread_.start();
  // Blocks until the core has tried to listen on its thread, so port_ is set before the
  // constructor returns and url can be used.
  QMetaObject::invokeMethod(
      core, [this, core] { port_ = core->listen(); }, Qt::BlockingQueuedConnection);
  if (port_ == 0) {
    throw std::runtime_error("the scripted HTTP server could not listen on 127.0.0.1");
  }
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // The exchanges use the handler, the mutex and the list, so the thread must end before these
  // members are destroyed.
  thread_.quit();
  thread_.wait();
}

// No slash is added between port and path, so the path must begin with one.
QUrl ScriptedHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

QList<RecordedHttpRequest> ScriptedHttpServer::requests() const {
  QMutexLocker lock(&mutex_);
  return requests_;
}

void ScriptedHttpServer::record(const RecordedHttpRequest& request) {
  QMutexLocker lock(&mutex_);
  requests_.append(request);
}

// Answers in list order and then repeats the last response: with three, four requests get indexes
// 0, 1, 2 and 2. The counter is shared, so copies of the handler continue one count. The list
// needs at least one response, or the index would be -1.
ScriptedHttpServer::Handler ScriptedHttpServer::sequence(QList<ScriptedHttpResponse> responses) {
  auto next = std::make_shared<std::atomic<qsizetype>>(0);
  return [responses = std::move(responses), next](const RecordedHttpRequest&) {
    const qsizetype index = next->fetch_add(1);
    return responses.at(std::min(index, responses.size() - 1));
  };
}

}  // namespace glowmere::update::testing
