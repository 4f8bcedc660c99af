// The committed signed vectors (testdata/release): every case read as manifest.json records for the
// app, with the same bytes the install helper and the release tooling produce.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>

#include "await_task.h"
#include "update/core/artifact_verifier.h"
#include "update/core/json_object_reader.h"
#include "update/core/json_reader.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_index_selection.h"
#include "update/core/release_public_keys.h"
#include "update/core/release_signature_verifiers.h"
#include "update/core/release_url.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

const QString kVectorDir = QStringLiteral(GLOWMERE_TESTDATA_DIR "/release/");

// Keeps a file that cannot be opened apart from an empty one. Comparing bytes with a missing file
// gives a mismatch, so an absent expectation file fails the test.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return file.readAll();
}

// A missing member and a null one both read as an empty string, so optional expectations need no
// special handling by the callers.
QString member(const JsonValue::Object& object, const QString& key) {
  const auto found = object.find(key);
  return found == object.end() || found->second.isNull() ? QString() : found->second.toString();
}

class ReleaseVectorsTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can dereference keys_
  // without checking it.
  void SetUp() override {
    const std::optional<QByteArray> text = readFile(kVectorDir + "manifest.json");
    ASSERT_TRUE(text);
    manifest_ = readJson(*text);
    ReleasePublicKeyEntries keys;
    for (const auto& [id, key] : manifest_.toObject().at("keys").toObject()) {
      keys.emplace_back(id, key.toString());
    }
    // The manifest's keys pass through the same normalisation as other key maps, so a malformed
    // one throws here.
    keys_.emplace(normalizeReleasePublicKeys(keys));
  }

  // The reference points into manifest_, which must not be reassigned while it is in use.
  const JsonValue::Array& entries(const QString& key) const { return manifest_.toObject().at(key).toArray(); }

  JsonValue manifest_;
  std::optional<ReleasePublicKeys> keys_;
};

TEST_F(ReleaseVectorsTest, DescriptorsReadVerifyAndWriteAsTheManifestSays) {
  const Ed25519ReleaseSignatureVerifier verifier(*keys_);
  const ArtifactVerifier artifactVerifier(
      ArtifactVerificationPolicy::requireEd25519Signature(keys_->entries()));
  // A lower bound lets vectors be added freely, but a manifest that has lost its cases cannot pass
  // with a nearly empty loop.
  ASSERT_GE(entries("cases").size(), 15u);
  for (const JsonValue& vector : entries("cases")) {
    const JsonValue::Object& fields = vector.toObject();
    const QString name = fields.at("name").toString();
    SCOPED_TRACE(name.toStdString());
    const JsonValue::Object& expect = fields.at("appExpect").toObject();
    const QString folder = kVectorDir + name + "/";
    const std::optional<QByteArray> release = readFile(folder + "release.json");
    ASSERT_TRUE(release);

    std::optional<ReleaseDescriptor> descriptor;
    // Parsing and the check for an object both run inside the capture, so an error from either can
    // be compared with the manifest. The descriptor stays empty if one is thrown.
    const QString readError = testing_support::updateErrorOf([&] {
      descriptor = ReleaseDescriptor::fromJson(requireJsonObject(readJson(*release), "release.json"));
    });
    // A rejected case has no descriptor, so the remaining checks do not apply. A case without a
    // "read" member counts as accepted.
    if (member(expect, "read") == "rejected") {
      EXPECT_EQ(readError, member(expect, "readError"));
      continue;
    }
    // Ends the whole test, not just this case, because everything below uses the descriptor.
    ASSERT_TRUE(descriptor) << readError.toStdString();
    EXPECT_EQ(descriptor->manifestBytes(), readFile(folder + "normalized.json"));
    EXPECT_EQ(descriptor->canonicalSignatureBytes(), readFile(folder + "signing.json"));
    // Whatever the manifest says other than "valid" expects false here.
    EXPECT_EQ(verifier.verify(*descriptor), member(expect, "signature") == "valid");
    const QString verifyError =
        testing_support::updateErrorOf([&] { artifactVerifier.verifyDescriptor(*descriptor); });
    // The manifest writes "passed" for success and the exact message for a failure, so the
    // placeholder for no error is translated first.
    EXPECT_EQ(verifyError == "<no error>" ? QStringLiteral("passed") : verifyError,
              member(expect, "verifyDescriptor"));

    // A committed artifact is the one its descriptor signs.
    if (QFile::exists(folder + "artifact.zip")) {
      // Runs whenever the file exists, whatever verifyDescriptor gave above. Waiting inside the
      // capture keeps the descriptor and the path alive until the task is done.
      EXPECT_EQ(testing_support::updateErrorOf([&] {
                  testing_support::awaitTask(
                      artifactVerifier.verifyArtifactFile(descriptor->artifact, folder + "artifact.zip"));
                }),
                "<no error>");
    }
  }
}

TEST_F(ReleaseVectorsTest, IndexesReadVerifyAndSelectAsTheManifestSays) {
  const Ed25519ReleaseIndexSignatureVerifier verifier(*keys_);
  ASSERT_GE(entries("indexes").size(), 4u);
  for (const JsonValue& vector : entries("indexes")) {
    const JsonValue::Object& fields = vector.toObject();
    const QString name = fields.at("name").toString();
    SCOPED_TRACE(name.toStdString());
    const JsonValue::Object& expect = fields.at("appExpect").toObject();
    const QString folder = kVectorDir + "index/" + name + "/";
    const std::optional<QByteArray> text = readFile(folder + "app-archive.json");
    ASSERT_TRUE(text);
    // Unlike the descriptor cases, index vectors have no branch for rejection: each one must be
    // readable.
    ASSERT_EQ(member(expect, "read"), "accepted");
    const ReleaseIndex index = ReleaseIndex::fromJson(requireJsonObject(readJson(*text), "app-archive.json"));
    EXPECT_EQ(index.canonicalSignatureBytes(), readFile(folder + "signing.json"));
    EXPECT_EQ(verifier.verify(index), member(expect, "signature") == "valid");

    const DesktopVersionInfo running = DesktopVersionInfo::fromParts(member(expect, "runningVersion"));
    // One index is tried for several platforms with the same running version, and the second trace
    // names the platform that failed.
    for (const auto& [platform, release] : expect.at("selectedRelease").toObject()) {
      SCOPED_TRACE(platform.toStdString());
      const std::optional<ReleaseIndexItem> item = selectReleaseIndexItem(running, index, platform);
      // No selected item and a null in the manifest both become an empty string, so "no update for
      // this platform" is compared like any other result.
      EXPECT_EQ(item ? writeReleaseUrl(item->release) : QString(),
                release.isNull() ? QString() : release.toString());
    }
  }
}

}  // namespace
}  // namespace glowmere::update
