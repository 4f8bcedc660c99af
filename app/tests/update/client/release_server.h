#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include "scripted_http_server.h"
#include "update/core/json_value.h"

namespace glowmere::update::testing {

// A release server on the scripted HTTP server: each path serves the bytes last published for it,
// any other path a 404. Counts the requests it answered.
class ReleaseServer {
 public:
  ReleaseServer();

  QUrl url(const QString& path) const { return server_.url(path); }
  void publish(const QString& path, QByteArray bytes);
  QByteArray published(const QString& path) const;
  qsizetype requestCount() const { return server_.requests().size(); }

 private:
  ScriptedHttpResponse respond(const RecordedHttpRequest& request) const;

  mutable QMutex mutex_;
  QHash<QByteArray, QByteArray> files_;
  ScriptedHttpServer server_;
};

// One release as the server publishes it: the index, the descriptor and the artifact, all editable
// before publishing. Made from a committed descriptor vector ("stage-zip-1.5.0" unless named): its
// descriptor pointed at the server and signed with the unit tests' release key, its artifact, and an
// index whose one item names that descriptor with the descriptor's version, build and platform.
struct PublishedRelease {
  explicit PublishedRelease(const ReleaseServer& server,
                            const QString& vector = QStringLiteral("stage-zip-1.5.0"));

  // Serves `bytes` as the artifact, with the descriptor's length and SHA-256 to match.
  void setArtifact(QByteArray bytes);

  // Signs the index and the descriptor and publishes all three at their paths.
  void publishOn(ReleaseServer& server) const;
  // The item of the index ("items[0]").
  JsonValue::Object& item() { return item_; }

  JsonValue::Object index;
  JsonValue::Object descriptor;
  QByteArray artifact;

 private:
  JsonValue::Object item_;
};

inline const QString kIndexPath = QStringLiteral("/app-archive.json");
inline const QString kDescriptorPath = QStringLiteral("/1.5.0/release.json");
inline const QString kArtifactPath = QStringLiteral("/1.5.0/glowmere-linux.zip");
inline const QString kPackageId = QStringLiteral("brightfoldinc_glowmere");

}  // namespace glowmere::update::testing
