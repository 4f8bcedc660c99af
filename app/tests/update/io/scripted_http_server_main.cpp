// Serves over HTTP on 127.0.0.1 until it is stopped, after printing the port: given a file, that
// file's bytes for every GET (the download benchmark); given a folder, each file below it at its path
// and 404 for any other path (a release folder for the end-to-end tests).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

#include "scripted_http_server.h"

using glowmere::update::testing::RecordedHttpRequest;
using glowmere::update::testing::ScriptedHttpResponse;
using glowmere::update::testing::ScriptedHttpServer;

namespace {

// The file below `root` that `request` names; none for a path that leaves the folder or no file.
ScriptedHttpResponse serveFromFolder(const QString& root, const RecordedHttpRequest& request) {
  const QString path = QDir::cleanPath(QUrl(QString::fromUtf8(request.target)).path());
  QFile file(root + path);
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral("/../")) ||
      path.endsWith(QStringLiteral("/..")) || !QFileInfo(file.fileName()).isFile() ||
      !file.open(QIODevice::ReadOnly)) {
    return ScriptedHttpResponse::withStatus(404);
  }
  return ScriptedHttpResponse::ok(file.readAll());
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file or folder to serve>\n", argv[0]);
    return 2;
  }
  const QFileInfo target(QFile::decodeName(argv[1]));
  ScriptedHttpServer::Handler handler;
  if (target.isDir()) {
    handler = [root = target.absoluteFilePath()](const RecordedHttpRequest& request) {
      return serveFromFolder(root, request);
    };
  } else {
    QFile file(target.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    handler = [bytes = file.readAll()](const RecordedHttpRequest&) {
      return ScriptedHttpResponse::ok(bytes);
    };
  }
  const ScriptedHttpServer server(std::move(handler));
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}
