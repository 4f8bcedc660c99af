/*
 * Serves a signed test release over HTTP from memory. A PublishedRelease is loaded from a vector
 * on disk, pointed at the server's own URLs, edited by the test, and signed only when it is
 * published, so edits made before that are covered by the signatures. The table of files is shared
 * between the test and the server's request handler, so every access to it takes the mutex.
 */
#include "release_server.h"

#include <QFile>
#include <QMutexLocker>

#include "release_signing_key.h"
#include "release_test_documents.h"
#include "update/core/canonical_json_writer.h"
#include "update/core/sha256_hasher.h"

namespace glowmere::update::testing {

namespace {

using testing_support::releaseTestKey;
using testing_support::setMember;
using testing_support::text;

// A file of a committed vector; an empty array when the vector has none of that name.
QByteArray readVectorFile(const QString& vector, const char* name) {
  QFile file(QStringLiteral(GLOWMERE_TESTDATA_DIR "/release/") + vector + QLatin1Char('/') +
             QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The index and the descriptor are signed with the same key but over different bytes, so the
// caller passes the function that yields them.
QByteArray signedText(const JsonValue::Object& members,
                      QByteArray (*signingBytes)(const JsonValue::Object&)) {
  return writeCanonicalJson(
      JsonValue::object(testing_support::signedMembers(members, releaseTestKey(), signingBytes)));
}

}  // namespace

// The handler uses mutex_ and files_, so server_ has to stay the last member: it is then
// constructed after them and destroyed before them.
ReleaseServer::ReleaseServer()
    : server_([this](const RecordedHttpRequest& request) { return respond(request); }) {}

void ReleaseServer::publish(const QString& path, QByteArray bytes) {
  const QMutexLocker lock(&mutex_);
  files_.insert(path.toUtf8(), std::move(bytes));
}

ScriptedHttpResponse ReleaseServer::respond(const RecordedHttpRequest& request) const {
  const QMutexLocker lock(&mutex_);
  // The request's target has to equal the published path byte for byte; paths are stored as UTF-8
  // for this comparison.
  const auto file = files_.constFind(request.target);
  return file == files_.constEnd() ? ScriptedHttpResponse::withStatus(404) : ScriptedHttpResponse::ok(*file);
}

QByteArray ReleaseServer::published(const QString& path) const {
  const QMutexLocker lock(&mutex_);
  return files_.value(path.toUtf8());
}

PublishedRelease::PublishedRelease(const ReleaseServer& server, const QString& vector)
    : index(testing_support::minimalIndexMembers()),
      descriptor(testing_support::objectOf(readVectorFile(vector, "release.json"))),
      artifact(readVectorFile(vector, "artifact.zip")) {
  // The vector's own signature is dropped because the descriptor changes here; publishOn signs it
  // afresh.
  setMember(descriptor, QStringLiteral("signature"), std::nullopt);
  setMember(descriptor, QStringLiteral("artifact.url"), text(server.url(kArtifactPath).toString()));
  // These are copies made once: a later change to the descriptor's version does not reach the
  // index item, which a test changes through item().
  for (const char* key : {"version", "buildNumber", "platform", "channel"}) {
    item_.insert_or_assign(QString::fromLatin1(key), descriptor.at(QString::fromLatin1(key)));
  }
  setMember(item_, QStringLiteral("release"), text(server.url(kDescriptorPath).toString()));
}

void PublishedRelease::setArtifact(QByteArray bytes) {
  setMember(descriptor, QStringLiteral("artifact.length"), JsonValue::integer(bytes.size()));
  setMember(descriptor, QStringLiteral("artifact.sha256"), text(Sha256Hasher::hexOf(bytes)));
  // Moved last, because the length and the digest above still read the bytes.
  artifact = std::move(bytes);
}

void PublishedRelease::publishOn(ReleaseServer& server) const {
  // The item is put into a copy, so the release can be edited and published again. Any "items" a
  // test set in index itself are replaced.
  JsonValue::Object published = index;
  published.insert_or_assign(QStringLiteral("items"), JsonValue::array({JsonValue::object(item_)}));
  server.publish(kIndexPath, signedText(published, testing_support::indexSigningBytes));
  server.publish(kDescriptorPath, signedText(descriptor, testing_support::descriptorSigningBytes));
  server.publish(kArtifactPath, artifact);
}

}  // namespace glowmere::update::testing
