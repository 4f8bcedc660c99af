// Serves one file over HTTP on 127.0.0.1 for the download benchmark: prints the port, then answers
// every GET with the file's bytes until it is stopped.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "scripted_http_server.h"

using glowmere::update::testing::RecordedHttpRequest;
using glowmere::update::testing::ScriptedHttpResponse;
using glowmere::update::testing::ScriptedHttpServer;

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file to serve>\n", argv[0]);
    return 2;
  }
  QFile file(QFile::decodeName(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = file.readAll();
  const ScriptedHttpServer server(
      [bytes](const RecordedHttpRequest&) { return ScriptedHttpResponse::ok(bytes); });
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}
