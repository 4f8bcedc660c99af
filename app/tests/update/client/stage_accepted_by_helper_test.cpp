// One story across the two programs: the update client checks a signed release on the test server,
// downloads and stages its ZIP artifact, and the install helper's own stage checks accept that stage
// as it lies on disk: the marker's digest, its canonical bytes, the nonce binding, a fresh inventory,
// and the release manifest read through the helper's descriptor reader.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/release_descriptor.h"
#include "core/stage_inventory.h"
#include "core/stage_provenance.h"
#include "platform/file_handle.h"
#include "platform/file_system_calls.h"
#include "release_server.h"
#include "release_signing_key.h"
#include "scoped_update_folders.h"
#include "update/client/update_client.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

// A file that cannot be opened reads as empty and so fails the comparison with the expected JSON.
QByteArray readStagedBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stage opened below its parent, the way the helper's authorizers hold it.
hoistwarden::platform::FileHandle pinStage(const QString& stagePath) {
  // The path is split into parent and name, because the stage is opened by name relative to the
  // parent's handle and not by its full path.
  const QFileInfo stage(stagePath);
  const std::string name = QFile::encodeName(stage.fileName()).toStdString();
  hoistwarden::platform::OwnedHandle parent(
      ::open(QFile::encodeName(stage.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  hoistwarden::platform::OwnedHandle opened;
  // A failure is only recorded here, since a fatal assertion cannot be used in a function that
  // returns a value.
  EXPECT_EQ(hoistwarden::platform::OpenBeneath(parent.get(), name, hoistwarden::platform::OpenAccess::read,
                                               hoistwarden::platform::OpenKind::directory, false, 0, opened),
            0);
  // The returned handle takes over both descriptors, the parent's nested inside it, so the parent
  // stays open as long as the stage does.
  return hoistwarden::platform::FileHandle(std::move(opened),
                                           hoistwarden::platform::FileHandle(std::move(parent)), name);
}

// Turns the client's entries into the helper's type so that the two lists can be compared with ==.
// The order is kept and counts in that comparison. The client's optional digest and target become
// empty strings when absent.
std::vector<hoistwarden::core::StageProvenanceEntry> asHelperEntries(
    const StagedUpdateProvenance& provenance) {
  std::vector<hoistwarden::core::StageProvenanceEntry> entries;
  for (const StagedUpdateProvenanceEntry& entry : provenance.entries) {
    entries.push_back({entry.path.toStdString(), entry.kind.toStdString(), entry.length,
                       entry.sha256.value_or(QString()).toStdString(),
                       entry.target.value_or(QString()).toStdString()});
  }
  return entries;
}

TEST(StageAcceptedByHelper, AStageTheClientBuiltPassesTheHelpersOwnChecks) {
  // Declared first, so the environment points at the throwaway folders before the client exists
  // and is restored only after the client is gone.
  ScopedUpdateFolders folders;
  ReleaseServer server;
  // The release can be a temporary, because publishing hands the server its own copy of the bytes.
  PublishedRelease(server).publishOn(server);
  // The client claims version 1.4.0, older than the published 1.5.0, so the check has an update to
  // offer. It gets the public half of the key that signed the release.
  UpdateClient client(server.url(kIndexPath), DesktopVersionInfo::fromParts(QStringLiteral("1.4.0")),
                      kPackageId, testing_support::releaseTestKey().keyMap());
  const std::shared_ptr<UpdateCheckResult> checked = waitForTask(client.checkForUpdate());
  // Staging needs the result of the check, so the test stops here when there is none.
  ASSERT_TRUE(checked);
  const std::shared_ptr<UpdateStageResult> staged = waitForTask(client.downloadVerifyAndStage(checked));

  const hoistwarden::platform::FileHandle stage = pinStage(staged->stagePath);
  constexpr std::uint64_t kSignedBytes = 1 << 20;
  // The helper starts from the digest the client reported and from the folder on disk; what it
  // returns is then compared with the client's own record, field by field.
  const hoistwarden::core::StageProvenance verified = hoistwarden::core::VerifyStagedUpdateProvenance(
      stage, staged->stageProvenanceSha256.toStdString(), hoistwarden::core::StageSha256, kSignedBytes);
  EXPECT_EQ(verified.nonce, staged->provenance.nonce.toStdString());
  EXPECT_EQ(verified.packageId, "brightfoldinc_glowmere");
  EXPECT_EQ(verified.descriptorSha256, staged->provenance.descriptorSha256.toStdString());
  EXPECT_EQ(verified.artifactSha256, staged->provenance.artifactSha256.toStdString());
  EXPECT_EQ(verified.entries, asHelperEntries(staged->provenance));
  // This list is built anew from the files in the stage, so it would differ if the marker named a
  // file that is missing or left one out.
  EXPECT_EQ(hoistwarden::core::BuildStagedInventory(stage, hoistwarden::core::StageSha256, kSignedBytes),
            asHelperEntries(staged->provenance));
  // Encoding the parsed marker again must give the file's exact bytes, which shows that the
  // client's writer and the helper's agree on the canonical form.
  EXPECT_EQ(hoistwarden::SerializeCanonicalJson(hoistwarden::core::EncodeStageProvenance(verified)),
            readStagedBytes(staged->stagePath + "/.verna_lift_stage_provenance.json").toStdString());

  const std::string manifest =
      readStagedBytes(staged->stagePath + "/.verna_lift_release_manifest.json").toStdString();
  const hoistwarden::ReleaseDescriptor descriptor = hoistwarden::ParseReleaseDescriptor(manifest);
  // The same round trip for the manifest: parsed and written again by the helper, it must equal
  // the staged text.
  EXPECT_EQ(hoistwarden::SerializeCanonicalJson(descriptor.normalizedJson), manifest);
  // The test key is given as Base64 text, while the helper's key map holds raw bytes under the
  // key's id.
  const QByteArray key =
      QByteArray::fromBase64(testing_support::releaseTestKey().publicKeyBase64().toLatin1());
  const hoistwarden::ReleasePublicKeyMap keys{{testing_support::releaseTestKey().id().toStdString(),
                                               std::vector<std::uint8_t>(key.begin(), key.end())}};
  // The signature made by the test server's key thus still verifies from the staged copy, using
  // only the helper's code.
  EXPECT_TRUE(descriptor.verifySignature(keys));
}

}  // namespace
}  // namespace glowmere::update::testing
