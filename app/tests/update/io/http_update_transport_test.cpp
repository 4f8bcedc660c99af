/*
 * Drives HttpUpdateTransport against a ScriptedHttpServer and checks the files, digest, progress
 * reports, requests and retry waits that a download leaves. Most cases are rows of one table: a
 * row gives the server's answers, the files present beforehand and the limits, then the expected
 * outcome. Separate tests cover writing off the UI thread, a refused connection, cancelling and
 * other schemes. Except where a real pause is needed, the transport gets recordWait_ as its delay
 * function, so back-off is recorded instead of slept through. Timers and notifiers set up before
 * runDownload do their work while it waits.
 */
#include "update/io/http_update_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "download_outcome.h"
#include "scripted_http_server.h"

namespace glowmere::update::testing {
namespace {

using namespace std::chrono_literals;
using Framing = ScriptedHttpResponse::Framing;

// The literals in the rows depend on this size: a 1024-byte partial file leaves 3072 bytes to
// fetch, and the last byte of the range is 4095.
const QByteArray kBody = patternBytes(4096);

ScriptedHttpResponse body(QByteArray bytes, Framing framing = Framing::contentLength) {
  ScriptedHttpResponse response = ScriptedHttpResponse::ok(std::move(bytes));
  response.framing = framing;
  return response;
}

// A close-delimited body whose end never comes: the connection stays open after its last byte.
ScriptedHttpResponse unendedBody(QByteArray bytes) {
  ScriptedHttpResponse response = body(std::move(bytes), Framing::closeDelimited);
  response.holdOpenAfterBody = true;
  return response;
}

ScriptedHttpResponse withHeader(ScriptedHttpResponse response, QByteArray name, QByteArray value) {
  response.headers.append({std::move(name), std::move(value)});
  return response;
}

// A null contentRange, which is what {} gives, leaves the header out altogether; the row that
// expects "<missing>" in its error relies on that.
ScriptedHttpResponse partial(QByteArray bytes, QByteArray contentRange) {
  ScriptedHttpResponse response = ScriptedHttpResponse::withStatus(206, std::move(bytes));
  if (!contentRange.isNull()) {
    response.headers.append({"Content-Range", std::move(contentRange)});
  }
  return response;
}

// The rest of kBody from byte 1024, but only to a request that asked for exactly that range.
ScriptedHttpServer::Handler resumeFrom1024(qint64 declaredLength = 3072) {
  // Captured by value because the handler runs after this function has returned.
  return [declaredLength](const RecordedHttpRequest& request) {
    // A missing or different range gets a 400, so a row using this handler can't succeed by
    // fetching the whole body.
    if (request.header("Range") != "bytes=1024-") {
      return ScriptedHttpResponse::withStatus(400);
    }
    ScriptedHttpResponse response = partial(kBody.mid(1024), "bytes 1024-4095/4096");
    response.declaredLength = declaredLength;
    // Cut to the declared length, so with 3000 the response itself is complete and only disagrees
    // with its Content-Range, which spans 4095 - 1024 + 1 = 3072 bytes.
    response.body = kBody.mid(1024, declaredLength);
    return response;
  };
}

// /r<n> redirects to /r<n-1>; /r0 answers.
ScriptedHttpResponse redirectChain(const RecordedHttpRequest& request) {
  // Skips the "/r": "/r5" gives 5 and redirects to "/r4". From /r5 the server sees six requests,
  // /r5 down to /r0. From /r6 an attempt stops when /r1 sends the sixth redirect, again after six
  // requests, so three attempts make 18.
  const int left = request.target.mid(2).toInt();
  return left == 0 ? body("done") : ScriptedHttpResponse::redirect("/r" + QByteArray::number(left - 1));
}

// Far more than any caller would drain.
ScriptedHttpResponse endlessError(int status) {
  ScriptedHttpResponse response = ScriptedHttpResponse::withStatus(status, patternBytes(64 * 1024));
  // 2^16 bytes repeated 2^40 times come to 2^56 bytes, so a client that read to the end would hang
  // the test.
  response.bodyRepeat = qint64{1} << 40;
  return response;
}

// One download and what it should leave. A row that sets file expects success; one that leaves it
// empty expects the text in error. The rows use designated initializers, which must follow the
// declaration order, so moving a field here breaks rows that name it.
struct Row {
  const char* name{};
  ScriptedHttpServer::Handler handler{};
  // 1 MiB, far above the 4096 bytes of kBody, so the cap matters only in rows that set their own.
  qint64 maximumBytes = 1 << 20;
  QString path = QStringLiteral("/artifact");
  std::optional<QByteArray> partialFile{};
  std::optional<QByteArray> oldDestination{};
  std::chrono::milliseconds transferTimeout = 10s;
  std::optional<std::chrono::milliseconds> totalLimit{};
  // Expected: the destination's bytes after success, or the error text ("{uri}" stands for the
  // address); an error that comes from the HTTP client is matched by its start only.
  std::optional<QByteArray> file{};
  QString error{};
  bool errorIsPrefix = false;
  // Requests the server sees; every one carries firstRange (or no range when it is empty).
  int requests = 1;
  // The pauses expected between attempts, one fewer than the attempts: three attempts record 500
  // ms and 1 s.
  std::vector<std::chrono::milliseconds> waits{};
  QByteArray firstRange{};
  // Progress: the total every report names, and the count the first report must pass.
  std::optional<qint64> progressTotal{};
  // The resuming row sets 1024, which checks that reports count the bytes already in the partial
  // file and not just those of this request.
  qint64 progressAbove = 0;
  // Failed before any chunk was written.
  bool noProgress = false;
};

class HttpUpdateTransportTest : public ::testing::Test {
 protected:
  // Declared first because destination_ is built from it, and partialPath_ from destination_ in
  // turn.
  QTemporaryDir folder_;
  QString destination_ = folder_.filePath(QStringLiteral("downloads/artifact.bin"));
  QString partialPath_ = destination_ + QStringLiteral(".part");
  std::vector<std::chrono::microseconds> waits_;
  // Notes the requested delay and finishes at once, so rows with retries don't spend 1.5 s each on
  // back-off. It writes to waits_ through this, so it must not be called after the fixture is
  // gone.
  UpdateDelayFunction recordWait_ = [this](std::chrono::microseconds delay) -> QCoro::Task<void> {
    waits_.push_back(delay);
    co_return;
  };
};

// Each row gets its own server and transport, and shares only the destination paths and waits_
// with the others, which are reset before it. The ASSERT checks return from the whole test, so the
// rows after a fatal failure don't run.
TEST_F(HttpUpdateTransportTest, DownloadsUnderCapsRetriesAndResumes) {
  const Row rows[] = {
      {.name = "Content-Length one over the cap fails before any byte is on disk",
       .handler = ScriptedHttpServer::sequence({body(patternBytes(101))}),
       .maximumBytes = 100,
       .error = "Update download from {uri} exceeds the 100-byte limit (101 bytes).",
       .noProgress = true},
      {.name = "close-delimited body fails at cap + 1",
       .handler = ScriptedHttpServer::sequence({unendedBody(patternBytes(300 * 1024 + 1))}),
       .maximumBytes = 300 * 1024,
       .error = "Update download from {uri} exceeds the 307200-byte limit (307201 bytes)."},
      {.name = "chunked body fails at cap + 1",
       .handler = ScriptedHttpServer::sequence({body(patternBytes(300 * 1024 + 1), Framing::chunked)}),
       .maximumBytes = 300 * 1024,
       .error = "Update download from {uri} exceeds the 307200-byte limit (307201 bytes)."},
      {.name = "exactly the cap succeeds",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .maximumBytes = 4096,
       .file = kBody,
       .progressTotal = 4096},
      {.name = "exactly the cap succeeds chunked, with no total",
       .handler = ScriptedHttpServer::sequence({body(kBody, Framing::chunked)}),
       .maximumBytes = 4096,
       .file = kBody},
      {.name = "a 1024-byte partial file resumes with a range",
       .handler = resumeFrom1024(),
       .partialFile = kBody.left(1024),
       .file = kBody,
       .firstRange = "bytes=1024-",
       .progressTotal = 4096,
       .progressAbove = 1024},
      {.name = "a 206 whose Content-Length differs from its range",
       .handler = resumeFrom1024(3000),
       .partialFile = kBody.left(1024),
       .error = "HTTP error: Invalid Content-Range length for {uri}: bytes 1024-4095/4096",
       .firstRange = "bytes=1024-"},
      {.name = "a 206 whose range starts at 0",
       .handler = ScriptedHttpServer::sequence({partial(kBody, "bytes 0-4095/4096")}),
       .partialFile = kBody.left(1024),
       .error = "HTTP error: Invalid Content-Range for {uri}: bytes 0-4095/4096",
       .firstRange = "bytes=1024-"},
      {.name = "a 206 without a range to a range request",
       .handler = ScriptedHttpServer::sequence({partial(kBody.mid(1024), {})}),
       .partialFile = kBody.left(1024),
       .error = "HTTP error: Invalid Content-Range for {uri}: <missing>",
       .firstRange = "bytes=1024-"},
      {.name = "a 206 whose total passes the cap",
       .handler = resumeFrom1024(),
       .maximumBytes = 4000,
       .partialFile = kBody.left(1024),
       .error = "Update download from {uri} exceeds the 4000-byte limit (4096 bytes).",
       .firstRange = "bytes=1024-"},
      {.name = "a 200 to a range request restarts from an empty file",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .partialFile = patternBytes(1024, 7),
       .file = kBody,
       .firstRange = "bytes=1024-",
       .progressTotal = 4096},
      {.name = "a 206 to a request without a range is a full body",
       .handler = ScriptedHttpServer::sequence({partial(kBody, "bytes 0-4095/8192")}),
       .file = kBody,
       .progressTotal = 4096},
      {.name = "a partial file over the cap fails before any request",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .maximumBytes = 1000,
       .partialFile = kBody.left(1024),
       .error = "Update download from {uri} exceeds the 1000-byte limit (1024 bytes).",
       .requests = 0},
      {.name = "503, 503, 200 succeeds after 500 ms and 1 s",
       .handler = ScriptedHttpServer::sequence(
           {withHeader(ScriptedHttpResponse::withStatus(503), "Set-Cookie", "session=1"),
            ScriptedHttpResponse::withStatus(503), body(kBody)}),
       .file = kBody,
       .requests = 3,
       .waits = {500ms, 1000ms},
       .progressTotal = 4096},
      {.name = "503 three times fails after the third attempt",
       .handler = ScriptedHttpServer::sequence({ScriptedHttpResponse::withStatus(503, "busy")}),
       .error = "HTTP error: Failed to download {uri}: HTTP 503",
       .requests = 3,
       .waits = {500ms, 1000ms}},
      {.name = "404 fails at once",
       .handler = ScriptedHttpServer::sequence({ScriptedHttpResponse::withStatus(404, "missing")}),
       .error = "HTTP error: Failed to download {uri}: HTTP 404"},
      {.name = "the address in an error keeps its escapes",
       .handler = ScriptedHttpServer::sequence({ScriptedHttpResponse::withStatus(404)}),
       .path = QStringLiteral("/a%2Fb%20c%25"),
       .error = "HTTP error: Failed to download {uri}: HTTP 404"},
      {.name = "204 to a range request",
       .handler = ScriptedHttpServer::sequence({ScriptedHttpResponse::withStatus(204)}),
       .partialFile = kBody.left(1024),
       .error = "HTTP error: Failed to resume {uri}: HTTP 204",
       .firstRange = "bytes=1024-"},
      {.name = "an endless error body is drained only to 1 MiB",
       .handler = ScriptedHttpServer::sequence({endlessError(500)}),
       .error = "HTTP error: Failed to download {uri}: HTTP 500",
       .requests = 3,
       .waits = {500ms, 1000ms}},
      {.name = "5 redirects are followed",
       .handler = redirectChain,
       .path = QStringLiteral("/r5"),
       .file = "done",
       .requests = 6,
       .progressTotal = 4},
      {.name = "a 6th redirect fails",
       .handler = redirectChain,
       .path = QStringLiteral("/r6"),
       .error = "Network error: Too many redirects, uri = {uri}",
       .requests = 18,
       .waits = {500ms, 1000ms}},
      {.name = "a redirect to file:// fails",
       .handler = ScriptedHttpServer::sequence({ScriptedHttpResponse::redirect("file:///etc/hostname")}),
       .error = "Network error: Redirect to an unsupported address: file:///etc/hostname, uri = {uri}",
       .requests = 3,
       .waits = {500ms, 1000ms}},
      {.name = "slow bytes past the transfer timeout fail after 3 attempts",
       .handler =
           [](const RecordedHttpRequest&) {
             ScriptedHttpResponse response = body(kBody);
             response.byteInterval = 50ms;
             return response;
           },
       .transferTimeout = 200ms,
       .error = "TimeoutException: No bytes from {uri} for 200 ms.",
       .requests = 3,
       .waits = {500ms, 1000ms}},
      {.name = "slow bytes within the transfer timeout end at the total limit, not retried",
       .handler =
           [](const RecordedHttpRequest&) {
             ScriptedHttpResponse response = body(kBody);
             // At one byte each 50 ms the 4096 bytes would need about 205 s, so the 300 ms total
             // limit strikes long before the body is complete. The gaps stay far below the row's
             // 10 s transfer timeout.
             response.byteInterval = 50ms;
             return response;
           },
       .totalLimit = 300ms,
       .error = "TimeoutException: Download from {uri} did not end within 300 ms.",
       .requests = 1},
      {.name = "a body cut short is retried and fails; the old destination stays",
       .handler =
           [](const RecordedHttpRequest&) {
             ScriptedHttpResponse response = body(kBody);
             // The Content-Length still promises 4096 bytes, so the early close can be told from a
             // normal end.
             response.closeAfterBodyBytes = 1000;
             return response;
           },
       .oldDestination = "old",
       .error = "Network error: ",
       .errorIsPrefix = true,
       .requests = 3,
       .waits = {500ms, 1000ms}},
      {.name = "429 and 408 are retried too",
       .handler = ScriptedHttpServer::sequence(
           {ScriptedHttpResponse::withStatus(429), ScriptedHttpResponse::withStatus(408), body(kBody)}),
       .file = kBody,
       .requests = 3,
       .waits = {500ms, 1000ms},
       .progressTotal = 4096},
      {.name = "a body longer than its Content-Length ends at the declared length",
       .handler =
           [](const RecordedHttpRequest&) {
             ScriptedHttpResponse response = body(kBody);
             // The server holds 4096 bytes but announces 100; the row expects exactly the first
             // 100 on disk and 100 as the progress total.
             response.declaredLength = 100;
             return response;
           },
       .file = kBody.left(100),
       .progressTotal = 100},
      {.name = "an encoded body is kept as sent",
       .handler = ScriptedHttpServer::sequence({withHeader(body(kBody), "Content-Encoding", "gzip")}),
       .file = kBody,
       .progressTotal = 4096},
      {.name = "a complete transfer replaces the old destination",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .oldDestination = "old",
       .file = kBody,
       .progressTotal = 4096},
      {.name = "a cap error deletes the old destination",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .maximumBytes = 4095,
       .oldDestination = "old",
       .error = "Update download from {uri} exceeds the 4095-byte limit (4096 bytes)."},
      {.name = "a negative cap fails before anything is touched",
       .handler = ScriptedHttpServer::sequence({body(kBody)}),
       .maximumBytes = -1,
       .partialFile = "kept",
       .oldDestination = "old",
       .error = "Invalid argument maximumBytes: Must not be negative (-1)",
       .requests = 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    waits_.clear();
    // A leftover partial file would turn the next row's request into a range request, and a
    // leftover destination would upset the check on whether one exists.
    QFile::remove(destination_);
    QFile::remove(partialPath_);
    QDir().mkpath(QFileInfo(destination_).path());
    if (row.partialFile) {
      writeFileBytes(partialPath_, *row.partialFile);
    }
    if (row.oldDestination) {
      writeFileBytes(destination_, *row.oldDestination);
    }
    ScriptedHttpServer server(row.handler);
    // A fresh transport for each row, since the timeouts are fixed in its constructor.
    HttpUpdateTransport transport(defaultUpdateRetryPolicy(), recordWait_, row.transferTimeout,
                                  row.totalLimit);
    const QUrl uri = server.url(row.path);

    const DownloadOutcome outcome = runDownload(transport, uri, destination_, row.maximumBytes, true);

    const QList<RecordedHttpRequest> requests = server.requests();
    // Counts redirects and retries alike, since each is a request of its own to the server.
    EXPECT_EQ(requests.size(), row.requests);
    for (const RecordedHttpRequest& request : requests) {
      EXPECT_EQ(request.header("Accept-Encoding"), "identity");
      EXPECT_EQ(request.header("Range"), row.firstRange);
      // Matters in the row whose first 503 sets a cookie: the two retries must not send it back.
      EXPECT_FALSE(request.hasHeader("Cookie"));
    }
    // The rows are written in milliseconds while the transport asks for microseconds; the range
    // constructor converts each value without loss.
    std::vector<std::chrono::microseconds> expectedWaits(row.waits.begin(), row.waits.end());
    EXPECT_EQ(waits_, expectedWaits);

    if (row.file) {
      // The streamed text is evaluated only if the check fails, which is exactly when error holds
      // a value to read.
      ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
      EXPECT_EQ(readFileBytes(destination_), *row.file);
      expectDigestOf(outcome, *row.file, destination_);
      // Guards the first() and last() calls below, which need a non-empty list.
      ASSERT_FALSE(outcome.progress.isEmpty());
      EXPECT_GT(outcome.progress.first().received, row.progressAbove);
      EXPECT_EQ(outcome.progress.last().received, row.file->size());
      for (qsizetype i = 0; i < outcome.progress.size(); ++i) {
        // Compares two optionals: the chunked row leaves progressTotal empty, so there each report
        // must come without a total.
        EXPECT_EQ(outcome.progress[i].total, row.progressTotal);
        EXPECT_TRUE(outcome.progress[i].onUiThread);
        if (i > 0) {
          // Strictly greater, so a repeated report fails as well as one that goes backwards.
          EXPECT_GT(outcome.progress[i].received, outcome.progress[i - 1].received);
        }
      }
    } else {
      ASSERT_TRUE(outcome.error);
      // Works on a copy, because replace changes the string in place and the row is const. The
      // address is fully encoded, which is what the row with "%2F" and "%25" in its path checks.
      const QString expected =
          QString(row.error).replace(QStringLiteral("{uri}"), uri.toString(QUrl::FullyEncoded));
      if (row.errorIsPrefix) {
        // The rest of the message comes from the HTTP client, so only the part before it is fixed.
        EXPECT_TRUE(outcome.error->startsWith(expected)) << outcome.error->toStdString();
      } else {
        EXPECT_EQ(*outcome.error, expected);
      }
      // A negative cap is refused as an argument, so both files must still hold their old bytes.
      // The checks further down expect the partial file to be gone, hence the continue.
      if (row.maximumBytes < 0) {
        EXPECT_EQ(readFileBytes(partialPath_), row.partialFile);
        EXPECT_EQ(readFileBytes(destination_), row.oldDestination);
        continue;
      }
      // A cap error is the one failure here that also deletes the old destination. With "old" in
      // place, a cap of 4095 for 4096 bytes leaves nothing, while a body cut short leaves "old" as
      // it was.
      const bool capError = outcome.error->startsWith(QStringLiteral("Update download from"));
      // Holds as well for the row that sends no request: its 1024-byte partial file is over the
      // 1000-byte cap and is deleted.
      EXPECT_FALSE(QFileInfo::exists(partialPath_));
      EXPECT_EQ(QFileInfo::exists(destination_), row.oldDestination && !capError);
      if (row.oldDestination && !capError) {
        EXPECT_EQ(readFileBytes(destination_), *row.oldDestination);
      }
      if (row.noProgress) {
        EXPECT_TRUE(outcome.progress.isEmpty());
      }
      for (const DownloadOutcome::Progress& report : outcome.progress) {
        // Even a download that fails at cap + 1 must not report the byte over the cap: with 307201
        // bytes sent, no report may pass 307200.
        EXPECT_LE(report.received, row.maximumBytes);
      }
    }
  }
}

// The partial file is a pipe that only the UI thread drains, through its event loop. A download that
// wrote on the UI thread would block there on the full pipe, and nothing would drain it again; the
// watchdog then drains it so that the test ends, and fails.
TEST_F(HttpUpdateTransportTest, WritesAndHashesOffTheUiThread) {
  // 4 MiB is many times what a pipe holds by default, so the writer has to wait for the reader
  // again and again.
  const QByteArray bytes = patternBytes(4 * 1024 * 1024);
  ScriptedHttpServer server(ScriptedHttpServer::sequence({body(bytes)}));
  QDir().mkpath(QFileInfo(destination_).path());
  // Put at the partial path before the download starts, so that what the transport writes to its
  // partial file goes into the pipe.
  ASSERT_EQ(::mkfifo(QFile::encodeName(partialPath_).constData(), 0600), 0);
  // Read and write: the pipe always has a writer, so an empty pipe reads as "try again", not as its end.
  const int pipe = ::open(QFile::encodeName(partialPath_).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  QByteArray drained;
  const auto drain = [&] {
    char buffer[64 * 1024];
    // The descriptor is non-blocking, so read returns -1 once the pipe is empty and the loop ends
    // instead of stalling the event loop.
    for (ssize_t count; (count = ::read(pipe, buffer, sizeof buffer)) > 0;) {
      drained.append(buffer, count);
    }
  };
  // Fires only while this thread's event loop runs, that is, while runDownload waits. This is what
  // ties draining to a free UI thread.
  QSocketNotifier readable(pipe, QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, drain);
  std::promise<void> downloaded;
  std::atomic_bool watchdogDrained = false;
  // Takes the future by move and the rest by reference, so the thread must be joined before pipe,
  // watchdogDrained and downloaded go out of scope.
  std::thread watchdog([&, done = downloaded.get_future()] {
    if (done.wait_for(60s) == std::future_status::ready) {
      return;
    }
    watchdogDrained = true;
    char buffer[64 * 1024];
    // Goes on emptying the pipe every 10 ms until the download reports its end, since one pass
    // would only free room for the next few chunks. The bytes are thrown away, as the test has
    // failed by then.
    while (done.wait_for(10ms) == std::future_status::timeout) {
      while (::read(pipe, buffer, sizeof buffer) > 0) {
      }
    }
  });
  HttpUpdateTransport transport(defaultUpdateRetryPolicy(), recordWait_);

  const DownloadOutcome outcome =
      runDownload(transport, server.url(QStringLiteral("/artifact")), destination_, bytes.size(), true);
  // Has to come before the join: without it the watchdog would sit out its 60 s and then drain
  // without end.
  downloaded.set_value();
  watchdog.join();
  // The download can end while its last bytes are still in the pipe and the notifier hasn't fired
  // for them.
  drain();
  ::close(pipe);

  EXPECT_FALSE(watchdogDrained);
  EXPECT_FALSE(outcome.error) << outcome.error->toStdString();
  EXPECT_EQ(drained, bytes);
  expectDigestOf(outcome, bytes, destination_);
}

// A loopback port bound but never listened on: connections to it are refused, and while it is held
// no other program (such as a parallel copy of this test) can start a server on it.
class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort() : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Zeroed, so the port is 0 and bind picks a free one; getsockname then writes the chosen port
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(descriptor_);
      throw std::runtime_error("cannot bind a loopback port");
    }
    // The socket calls keep the port in network byte order, so it is converted before it goes into
    // a URL.
    port_ = ntohs(address.sin_port);
  }
  ~RefusingLoopbackPort() { ::close(descriptor_); }
  // The object owns its descriptor; a copy would close it a second time and give up the port
  // early.
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

  QUrl url(const QString& path) const {
    // The path follows the port directly, so it has to begin with a slash, as "/artifact" does.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
  }

 private:
  int descriptor_;
  quint16 port_ = 0;
};

TEST_F(HttpUpdateTransportTest, RetriesARefusedConnection) {
  const RefusingLoopbackPort refusing;
  const QUrl uri = refusing.url(QStringLiteral("/artifact"));
  HttpUpdateTransport transport(defaultUpdateRetryPolicy(), recordWait_);
  const DownloadOutcome outcome = runDownload(transport, uri, destination_, 4096);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(*outcome.error, "Network error: Connection refused, uri = " + uri.toString(QUrl::FullyEncoded));
  // No server counts requests here, so the two recorded waits stand for the three attempts.
  EXPECT_EQ(waits_, (std::vector<std::chrono::microseconds>{500ms, 1000ms}));
}

// A cancel ends the transfer in flight at once, without a retry and without its partial file, and
// refuses the next download: nothing awaits a transfer past the application's quit.
TEST_F(HttpUpdateTransportTest, CancelEndsTheTransferInFlightAndRefusesTheNext) {
  ScriptedHttpServer server([](const RecordedHttpRequest&) {
    ScriptedHttpResponse response = body(kBody);
    // Sending all 4096 bytes at this pace takes over three minutes, which leaves the transfer in
    // flight when the cancel comes.
    response.byteInterval = 50ms;
    return response;
  });
  HttpUpdateTransport transport(defaultUpdateRetryPolicy(), recordWait_);
  const QUrl uri = server.url(QStringLiteral("/artifact"));
  // Polls on the UI thread while runDownload waits, so the cancel arrives in the middle of the
  // transfer and not before it has begun.
  QTimer cancelOnceBytesArrive;
  QObject::connect(&cancelOnceBytesArrive, &QTimer::timeout, [&] {
    // A new QFileInfo at each tick, because one that is kept may go on returning a cached size. A
    // file that doesn't exist yet has size 0.
    if (QFileInfo(partialPath_).size() > 0) {
      cancelOnceBytesArrive.stop();
      transport.cancel();
    }
  });
  cancelOnceBytesArrive.start(5);

  const DownloadOutcome cancelled = runDownload(transport, uri, destination_, 4096);
  EXPECT_EQ(cancelled.error, "Bad state: The update was cancelled.");
  EXPECT_FALSE(QFileInfo::exists(partialPath_));
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(server.requests().size(), 1);

  // Uses the same transport again, because the cancelled state has to outlast the download it
  // ended.
  const DownloadOutcome refused = runDownload(transport, uri, destination_, 4096);
  EXPECT_EQ(refused.error, "Bad state: The update was cancelled.");
  // Still the one request from before: the second download was refused without reaching the
  // server.
  EXPECT_EQ(server.requests().size(), 1);
}

// A cancel also ends the pause before a retry: the refused connection would otherwise be tried
// twice more, half a second and then a second later.
TEST_F(HttpUpdateTransportTest, CancelEndsThePauseBeforeARetry) {
  const RefusingLoopbackPort refusing;
  // Built without recordWait_, which would finish the pause at once and leave nothing to cancel.
  HttpUpdateTransport transport;
  // A refusal on the loopback address comes almost at once, so 100 ms falls inside the first
  // half-second pause.
  QTimer::singleShot(100ms, [&] { transport.cancel(); });
  const DownloadOutcome outcome =
      runDownload(transport, refusing.url(QStringLiteral("/artifact")), destination_, 4096);
  EXPECT_EQ(outcome.error, "Bad state: The update was cancelled.");
}

TEST_F(HttpUpdateTransportTest, RefusesOtherSchemes) {
  HttpUpdateTransport transport(defaultUpdateRetryPolicy(), recordWait_);
  const DownloadOutcome outcome =
      runDownload(transport, QUrl(QStringLiteral("ftp://127.0.0.1/artifact")), destination_, 10);
  EXPECT_EQ(outcome.error, "Unsupported operation: HTTP transport cannot fetch ftp.");
  // Nothing in this test makes the download folder, so its absence shows that the scheme is
  // refused before the disk is touched.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(destination_).path()));
}

}  // namespace
}  // namespace glowmere::update::testing
