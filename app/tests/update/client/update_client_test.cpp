/*
 * Runs an update client against a test server through its whole path: check for a release,
 * download and stage it, claim the stage for dispatch. A check yields a result, staging turns that
 * result into a stage folder with a manifest and a provenance marker, and the claim turns the
 * stage result into a retained stage. The results carry the client's token, a check serial and a
 * claimed flag, and much of what is tested is how these refuse reuse, staleness and mixed
 * sessions. The tables publish a release, bend one thing in it and compare the exact error text,
 * then look in the temporary folder for leftovers.
 */
#include "update/client/update_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "release_server.h"
#include "release_signing_key.h"
#include "release_test_documents.h"
#include "scoped_update_folders.h"
#include "stage_fixture.h"
#include "update/client/update_client_messages.h"
#include "update/core/canonical_json_writer.h"
#include "update/core/sha256_hasher.h"
#include "update/core/update_error.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "update_error_capture.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::releaseTestKey;
using testing_support::setMember;
using testing_support::text;
using testing_support::updateErrorOf;

// These two share the outcome column with error texts, so a row can expect an offer, no offer or
// one exact failure in the same field.
const QString kOffered = QStringLiteral("offered");
const QString kNone = QStringLiteral("none");

// The messages are compared with the prefix that a state error puts before its text, so a
// different kind of error with the same message fails the test.
QString stateError(const QString& text) {
  return QStringLiteral("Bad state: ") + text;
}

// The marker text keeps a missing file apart from an empty one. It is 12 bytes long, so it also
// fails the check for 32 bytes of glowmere-app.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// lstat looks at the entry itself, so a symbolic link would show its own mode and not its
// target's. The mask 07777 keeps the setuid, setgid and sticky bits, so 0700 matches only when
// none of them is set. If lstat fails, the test records a failure and the result is 0, from the
// zeroed struct.
unsigned permissionsOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status.st_mode & 07777;
}

class UpdateClientTest : public ::testing::Test {
 protected:
  // The default version 1.4.0 is below the 1.5.0 that the fixture's release offers, so a client
  // made without arguments finds an update. The platform is passed in, which lets a test ask for
  // another one than that of its host.
  std::unique_ptr<UpdateClient> makeClient(const QString& runningVersion = QStringLiteral("1.4.0"),
                                           const QString& packageId = kPackageId,
                                           const QString& platform = QStringLiteral("linux")) {
    return std::make_unique<UpdateClient>(server_.url(kIndexPath),
                                          DesktopVersionInfo::fromParts(runningVersion), packageId,
                                          releaseTestKey().keyMap(), platform);
  }

  // Blocks until the check ends. The pointer is null when there is nothing to offer; a failure
  // arrives as an exception, which updateErrorOf turns into text.
  std::shared_ptr<UpdateCheckResult> check(UpdateClient& client) {
    return waitForTask(client.checkForUpdate());
  }

  // Overwrites lastProgress_ on every progress call, so afterwards it holds the last byte count
  // reported, not a sum. The callback captures the fixture, which outlives the wait here.
  std::shared_ptr<UpdateStageResult> stage(UpdateClient& client, std::shared_ptr<UpdateCheckResult> result) {
    return waitForTask(client.downloadVerifyAndStage(
        std::move(result), [this](qint64 received, std::optional<qint64>) { lastProgress_ = received; }));
  }

  // What staging a fresh check of the published release does: "staged" or the error's text.
  QString stageError(UpdateClient& client, std::shared_ptr<UpdateCheckResult> result) {
    return updateErrorOf([&] { stage(client, std::move(result)); });
  }

  // Lists stage folders by name prefix, so tests can tell a deleted stage from one left behind
  // without knowing its nonce.
  QStringList stagesLeft() const {
    return folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_stage_"));
  }

  // The order of these members matters: they are built from top to bottom, and release_ takes
  // server_ in its initializer. The folders come first and go last, so they are there for as long
  // as the server and the release are.
  ScopedUpdateFolders folders_;
  ReleaseServer server_;
  PublishedRelease release_{server_};
  // Starts at -1 so that no progress call at all differs from a call that reports 0 bytes.
  qint64 lastProgress_ = -1;
};

TEST_F(UpdateClientTest, ChecksTheSignedIndexAndDescriptorAndLeavesNoTransientFolder) {
  struct Row {
    const char* name;
    // The two hooks differ in time: change edits the documents before publishOn, tamper replaces
    // what the server holds afterwards. An edit that must get past the signature check belongs in
    // change.
    std::function<void(PublishedRelease&)> change;
    // Run after publishing: what the server then serves instead.
    std::function<void(ReleaseServer&)> tamper;
    QString outcome;
  };
  const auto none = [](ReleaseServer&) {};
  const Row rows[] = {
      {"the published release", [](PublishedRelease&) {}, none, kOffered},
      {"no item newer than the running version",
       [](PublishedRelease& r) {
         // Equal is not newer: 1.4.0 is offered to a client running 1.4.0. The descriptor still
         // says 1.5.0, yet no mismatch is reported, so the item is ruled out before the two
         // documents are compared.
         setMember(r.item(), QStringLiteral("version"), text(QStringLiteral("1.4.0")));
       },
       none, kNone},
      {"a beta descriptor behind a stable item",
       [](PublishedRelease& r) {
         // Only the descriptor changes here. A channel that does not fit ends as no offer, not as
         // an error.
         setMember(r.descriptor, QStringLiteral("channel"), text(QStringLiteral("beta")));
       },
       none, kNone},
      {"a release that needs updater 4.0.0",
       [](PublishedRelease& r) {
         setMember(r.descriptor, QStringLiteral("minimumUpdaterVersion"), text(QStringLiteral("4.0.0")));
       },
       none, kNone},
      {"a release that needs updater 3.2.1",
       [](PublishedRelease& r) {
         // The bound is inclusive: 3.2.1 is still offered while 4.0.0 above is not. A version too
         // high is a quiet no offer, whereas the unparsable one below is an error.
         setMember(r.descriptor, QStringLiteral("minimumUpdaterVersion"), text(QStringLiteral("3.2.1")));
       },
       none, kOffered},
      {"a minimum updater version that is no version",
       [](PublishedRelease& r) {
         setMember(r.descriptor, QStringLiteral("minimumUpdaterVersion"), text(QStringLiteral("three")));
       },
       none, QStringLiteral("FormatException: Could not parse \"three\".")},
      {"an item with build 42 and a descriptor without one",
       [](PublishedRelease& r) {
         setMember(r.item(), QStringLiteral("buildNumber"), JsonValue::integer(42));
         // Removing the member, rather than giving it another number, shows that an absent build
         // number counts as a mismatch once the item names one; the message prints it as null.
         setMember(r.descriptor, QStringLiteral("buildNumber"), std::nullopt);
       },
       none,
       QStringLiteral("FormatException: release.json buildNumber does not match app-archive.json: expected "
                      "42, got null.")},
      {"a descriptor of another version",
       [](PublishedRelease& r) {
         setMember(r.descriptor, QStringLiteral("version"), text(QStringLiteral("1.5.1")));
       },
       none,
       QStringLiteral("FormatException: release.json version does not match app-archive.json: expected "
                      "1.5.0, got 1.5.1.")},
      {"a descriptor of another package",
       [](PublishedRelease& r) {
         setMember(r.descriptor, QStringLiteral("packageId"), text(QStringLiteral("other")));
       },
       none,
       QStringLiteral(
           "FormatException: release.json packageId does not match expected package identity: expected "
           "brightfoldinc_glowmere, got other.")},
      {"an index changed after signing", [](PublishedRelease&) {},
       [](ReleaseServer& s) {
         // The replacement has the same length and leaves the JSON well formed, so the signature
         // is what fails and not the parser.
         s.publish(kIndexPath, s.published(kIndexPath).replace("Glowmere", "Glowmerf"));
       },
       QStringLiteral("FormatException: ") + update_client_message::kIndexSignatureFailed},
      {"an index that is an array", [](PublishedRelease&) {},
       [](ReleaseServer& s) { s.publish(kIndexPath, "[]"); },
       QStringLiteral("Type error: app-archive.json must be an object, but is an array.")},
      {"a descriptor the server does not have",
       [&](PublishedRelease& r) {
         // The address comes from the running server, so the same call builds the expected message
         // below.
         setMember(r.item(), QStringLiteral("release"),
                   text(server_.url(QStringLiteral("/missing.json")).toString()));
       },
       none,
       QStringLiteral("HTTP error: Failed to download %1: HTTP 404")
           .arg(server_.url(QStringLiteral("/missing.json")).toString())},
      {"a descriptor that is not signed", [](PublishedRelease&) {},
       [](ReleaseServer& s) {
         // The descriptor is parsed, stripped of one member and written again, so the rest of it
         // stays as published and the missing signature decides the outcome.
         JsonValue::Object members = testing_support::objectOf(s.published(kDescriptorPath));
         setMember(members, QStringLiteral("signature"), std::nullopt);
         s.publish(kDescriptorPath, writeCanonicalJson(JsonValue::object(members)));
       },
       QStringLiteral("Bad state: release.json signature is required in production mode.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new release for each row keeps one row's edits out of the next, and publishing it again
    // replaces what an earlier tamper left on the server.
    PublishedRelease release(server_);
    row.change(release);
    release.publishOn(server_);
    row.tamper(server_);
    const std::unique_ptr<UpdateClient> client = makeClient();
    std::shared_ptr<UpdateCheckResult> result;
    const QString error = updateErrorOf([&] { result = check(*client); });
    // Folds three results into one string. For the row with item 1.4.0 nothing is thrown and the
    // result is null, so this gives "none"; any thrown error takes its own text instead.
    EXPECT_EQ(error == QStringLiteral("<no error>") ? (result ? kOffered : kNone) : error, row.outcome);
    if (result) {
      EXPECT_EQ(result->clientToken, client->identityToken());
      // The client is new in each row, so its first check has serial 1. The token and serial are
      // what staging and dispatch later match against.
      EXPECT_EQ(result->checkSerial, 1);
      EXPECT_FALSE(result->claimed);
      EXPECT_EQ(result->descriptor.version, QStringLiteral("1.5.0"));
    }
    // Runs after failed rows as well, so the folder a check works in has to go on the error paths
    // too.
    EXPECT_THAT(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_index_")), ::testing::IsEmpty());
  }
}

TEST_F(UpdateClientTest, RefusesABlankPackageIdOrABadKeyMapBeforeAnyRequest) {
  // Publishing first means the server has documents to hand out, so a count of 0 comes from the
  // constructor throwing and not from an empty server.
  release_.publishOn(server_);
  // Spaces and a tab count as blank, and the message quotes the value as it was given, untrimmed.
  EXPECT_EQ(updateErrorOf([&] { makeClient(QStringLiteral("1.4.0"), QStringLiteral("  \t")); }),
            QStringLiteral("Invalid argument expectedPackageId: must not be blank (  \t)"));
  EXPECT_EQ(updateErrorOf([&] {
              UpdateClient(server_.url(kIndexPath), DesktopVersionInfo::fromParts(QStringLiteral("1.4.0")),
                           kPackageId, {});
            }),
            QStringLiteral("FormatException: Release public keys must contain at least one key."));
  EXPECT_EQ(server_.requestCount(), 0);
}

TEST_F(UpdateClientTest, StagesTheVerifiedZipReleaseWithItsManifestAndMarker) {
  release_.publishOn(server_);
  const std::unique_ptr<UpdateClient> client = makeClient();
  const std::shared_ptr<UpdateCheckResult> checked = check(*client);
  ASSERT_TRUE(checked);
  const std::shared_ptr<UpdateStageResult> staged = stage(*client, checked);

  // Staging marks the check result as used, while the stage result starts unclaimed. They are
  // separate flags: one guards staging, the other dispatch.
  EXPECT_TRUE(checked->claimed);
  EXPECT_FALSE(staged->dispatchClaimed);
  EXPECT_EQ(staged->clientToken, client->identityToken());
  EXPECT_EQ(staged->checkSerial, 1);
  const QString stagePath = staged->stagePath;
  EXPECT_EQ(QFileInfo(stagePath).path(), folders_.temp());
  // The nonce in the folder name is the one recorded in the provenance, which ties the marker to
  // this very folder.
  EXPECT_EQ(QFileInfo(stagePath).fileName(), QStringLiteral("verna_lift_stage_") + staged->provenance.nonce);
  EXPECT_EQ(permissionsOf(stagePath), 0700u);

  EXPECT_EQ(readBytes(stagePath + "/.verna_lift_artifact.zip"), release_.artifact);
  EXPECT_EQ(readBytes(stagePath + "/glowmere-app").size(), 32);
  EXPECT_EQ(readBytes(stagePath + "/.verna_lift_release_manifest.json"), checked->descriptor.manifestBytes());
  EXPECT_EQ(permissionsOf(stagePath + "/.verna_lift_release_manifest.json"), 0600u);
  const QByteArray marker = readBytes(stagePath + "/.verna_lift_stage_provenance.json");
  // The hash is taken over the marker's bytes on disk, and those bytes must equal the canonical
  // JSON. A change in member order or spacing would therefore change the hash that the claim
  // relies on.
  EXPECT_EQ(Sha256Hasher::hexOf(marker), staged->stageProvenanceSha256);
  EXPECT_EQ(marker, staged->provenance.canonicalJson());
  EXPECT_EQ(staged->provenance.packageId, kPackageId);
  EXPECT_EQ(staged->provenance.artifactSha256, Sha256Hasher::hexOf(release_.artifact));
  // The same manifest bytes that were written to the stage are hashed here, so the provenance
  // describes the file as it lies on disk.
  EXPECT_EQ(staged->provenance.descriptorSha256, Sha256Hasher::hexOf(checked->descriptor.manifestBytes()));
  QStringList paths;
  for (const StagedUpdateProvenanceEntry& entry : staged->provenance.entries) {
    paths.append(entry.path);
  }
  // The comparison depends on order: entries are sorted by path, so a folder such as lib comes
  // just before its contents. Folders are entries too. The marker is not listed, as it could not
  // contain a digest of itself.
  EXPECT_EQ(paths, (QStringList{".verna_lift_artifact.zip", ".verna_lift_release_manifest.json",
                                "glowmere-app", "lib", "lib/liblumen_lib.so", "share", "share/glowmere",
                                "share/glowmere/README.txt"}));
  EXPECT_EQ(lastProgress_, release_.artifact.size());
  // Reads the stage again from disk, given only the hash and the path, and must arrive at the same
  // nonce.
  EXPECT_EQ(waitForTask(verifyStagedUpdateProvenance(staged->stageProvenanceSha256, stagePath)).nonce,
            staged->provenance.nonce);

  // The claim is static: it needs no client object, only the package id, serial and token of the
  // session that made the stage.
  const RetainedVerifiedStage retained = UpdateClient::claimRetainedVerifiedStageForDispatch(
      kPackageId, staged->checkSerial, staged->clientToken, *staged);
  EXPECT_TRUE(staged->dispatchClaimed);
  EXPECT_EQ(retained.stageRoot, stagePath);
  EXPECT_EQ(retained.provenanceState.stageProvenanceSha256, staged->stageProvenanceSha256);
  EXPECT_EQ(retained.clientToken, client->identityToken());
}

TEST_F(UpdateClientTest, StagesAnInstallerReleaseAsInstallerExe) {
  PublishedRelease release(server_, QStringLiteral("inno-windows"));
  release.setArtifact(QByteArray("MZ installer of the test release"));
  release.publishOn(server_);
  // The version, package and platform differ from the defaults to fit the installer release. With
  // the default package id the identity check would refuse the descriptor.
  const std::unique_ptr<UpdateClient> client =
      makeClient(QStringLiteral("1.3.0"), QStringLiteral("com.glowmere.app"), QStringLiteral("windows"));
  const std::shared_ptr<UpdateStageResult> staged = stage(*client, check(*client));
  EXPECT_EQ(readBytes(staged->stagePath + "/installer.exe"), release.artifact);
  EXPECT_FALSE(QFileInfo::exists(staged->stagePath + "/artifact.exe"));
  QStringList paths;
  for (const StagedUpdateProvenanceEntry& entry : staged->provenance.entries) {
    paths.append(entry.path);
  }
  // An installer is kept whole and not unpacked, so the stage lists just two entries and has no
  // .verna_lift_artifact.zip.
  EXPECT_EQ(paths, (QStringList{".verna_lift_release_manifest.json", "installer.exe"}));
}

TEST_F(UpdateClientTest, SweepsAStaleStageOutOfTheTemporaryFolderBeforeStaging) {
  const QString old = createOwnedStagingDirectory(folders_.temp()).path;
  StageFixture::seal(old);
  // The age is set last, because anything written into the folder afterwards would renew its
  // modification time. 8 * 24 hours makes the stage eight days old.
  StageFixture::setAge(old, std::chrono::hours(8 * 24));
  release_.publishOn(server_);
  const std::unique_ptr<UpdateClient> client = makeClient();
  const std::shared_ptr<UpdateStageResult> staged = stage(*client, check(*client));
  EXPECT_FALSE(QFileInfo::exists(old));
  // An exact list checks both sides: the old stage is gone, and the sweep spared the one being
  // made.
  EXPECT_EQ(stagesLeft(), QStringList{QFileInfo(staged->stagePath).fileName()});
}

TEST_F(UpdateClientTest, RefusesToStageAResultTwiceStaleOrOfAnotherClient) {
  release_.publishOn(server_);
  struct Row {
    const char* name;
    std::function<QString(UpdateClient&, std::shared_ptr<UpdateCheckResult>)> stageIt;
    QString error;
  };
  const Row rows[] = {
      {"staged twice",
       [&](UpdateClient& client, std::shared_ptr<UpdateCheckResult> result) {
         // The first staging has to succeed, so it is called without catching errors. Otherwise
         // the second refusal could have another cause.
         stage(client, result);
         return stageError(client, result);
       },
       stateError(update_client_message::kAlreadyUsed)},
      {"staged after a second check",
       [&](UpdateClient& client, std::shared_ptr<UpdateCheckResult> result) {
         // The second check finds the same release, yet the earlier result no longer counts: what
         // matters is being the latest check, not the content.
         check(client);
         return stageError(client, result);
       },
       stateError(update_client_message::kStale)},
      {"staged by another client",
       [&](UpdateClient&, std::shared_ptr<UpdateCheckResult> result) {
         // This client has made no check of its own, and still the answer is kOtherClient and not
         // kStale.
         const std::unique_ptr<UpdateClient> other = makeClient();
         return stageError(*other, result);
       },
       stateError(update_client_message::kOtherClient)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<UpdateClient> client = makeClient();
    const std::shared_ptr<UpdateCheckResult> result = check(*client);
    EXPECT_EQ(row.stageIt(*client, result), row.error);
    // A refused result stays claimed in all three rows. This differs from a staging that fails in
    // its download, which releases the claim.
    EXPECT_TRUE(result->claimed);
  }
}

TEST_F(UpdateClientTest, AnArtifactThatIsNotTheDeclaredOneDeletesTheStage) {
  const qsizetype length = release_.artifact.size();
  struct Row {
    const char* name;
    std::function<void(PublishedRelease&)> change;
    // Only a part of the message, ending at the opening quote of the path, because the stage's
    // folder name changes with every run.
    std::string error;
  };
  const Row rows[] = {
      {"declared one byte longer",
       [&](PublishedRelease& r) {
         // The download itself completes here, and the mismatch is found by comparing the totals:
         // length + 1 expected, length received.
         setMember(r.descriptor, QStringLiteral("artifact.length"), JsonValue::integer(length + 1));
       },
       QStringLiteral("FileSystemException: Artifact length mismatch: expected %1, got %2, path = '")
           .arg(length + 1)
           .arg(length)
           .toStdString()},
      {"declared one byte shorter",
       [&](PublishedRelease& r) {
         // The declared length also serves as the download limit, so one surplus byte stops the
         // transfer with a different error from the row above.
         setMember(r.descriptor, QStringLiteral("artifact.length"), JsonValue::integer(length - 1));
       },
       QStringLiteral("exceeds the %1-byte limit").arg(length - 1).toStdString()},
      {"another digest",
       [](PublishedRelease& r) {
         // The length still agrees, so the digest alone is wrong.
         setMember(r.descriptor, QStringLiteral("artifact.sha256"), text(Sha256Hasher::hexOf("other")));
       },
       QStringLiteral("FileSystemException: Artifact SHA-256 mismatch: expected %1, got %2, path = '")
           .arg(Sha256Hasher::hexOf("other"), Sha256Hasher::hexOf(release_.artifact))
           .toStdString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PublishedRelease release(server_);
    row.change(release);
    release.publishOn(server_);
    const std::unique_ptr<UpdateClient> client = makeClient();
    EXPECT_THAT(stageError(*client, check(*client)).toStdString(), HasSubstr(row.error));
    EXPECT_THAT(stagesLeft(), ::testing::IsEmpty());
  }
}

TEST_F(UpdateClientTest, StagesAResultAgainAfterItsStagingFailed) {
  release_.publishOn(server_);
  QByteArray damaged = release_.artifact;
  // Flipping one bit keeps the length, so the failure has to come from the digest. The signed
  // descriptor is untouched and still declares the digest of the undamaged bytes.
  damaged[0] = static_cast<char>(damaged[0] ^ 0x01);
  server_.publish(kArtifactPath, damaged);
  const std::unique_ptr<UpdateClient> client = makeClient();
  const std::shared_ptr<UpdateCheckResult> result = check(*client);
  EXPECT_THAT(stageError(*client, result).toStdString(),
              StartsWith("FileSystemException: Artifact SHA-256 mismatch: "));
  // A failed staging gives the claim back, which is what allows the same result to be staged again
  // below without a new check.
  EXPECT_FALSE(result->claimed);
  EXPECT_THAT(stagesLeft(), ::testing::IsEmpty());

  server_.publish(kArtifactPath, release_.artifact);
  const std::shared_ptr<UpdateStageResult> staged = stage(*client, result);
  EXPECT_EQ(stagesLeft(), QStringList{QFileInfo(staged->stagePath).fileName()});
  // After a success the claim stays, so the retry is open only until one staging has worked.
  EXPECT_EQ(stageError(*client, result), stateError(update_client_message::kAlreadyUsed));
}

TEST_F(UpdateClientTest, ClaimsAStageForDispatchOnceAndOnlyForItsSession) {
  release_.publishOn(server_);
  struct Row {
    const char* name;
    std::function<QString(UpdateClient&, UpdateStageResult&)> claimIt;
    QString error;
  };
  // Takes the stage result by reference because the claim sets dispatchClaimed on it. The retained
  // stage is dropped; only the error text matters here.
  const auto claim = [](UpdateStageResult& staged, const QString& packageId, std::int64_t serial,
                        const UpdateClientTokenPtr& token) {
    return updateErrorOf(
        [&] { UpdateClient::claimRetainedVerifiedStageForDispatch(packageId, serial, token, staged); });
  };
  const Row rows[] = {
      {"claimed twice",
       [&](UpdateClient&, UpdateStageResult& s) {
         claim(s, kPackageId, s.checkSerial, s.clientToken);
         return claim(s, kPackageId, s.checkSerial, s.clientToken);
       },
       stateError(update_client_message::kAlreadyClaimed)},
      {"claimed after the stage was deleted",
       [&](UpdateClient&, UpdateStageResult& s) {
         // The claim looks at the disk again, so a stage that was sound when made is refused once
         // its folder is gone.
         EXPECT_TRUE(QDir(s.stagePath).removeRecursively());
         return claim(s, kPackageId, s.checkSerial, s.clientToken);
       },
       stateError(update_client_message::kNotADirectory)},
      {"claimed with another serial",
       [&](UpdateClient&, UpdateStageResult& s) {
         return claim(s, kPackageId, s.checkSerial + 1, s.clientToken);
       },
       stateError(update_client_message::kOtherSession)},
      {"claimed with another client's token",
       [&](UpdateClient&, UpdateStageResult& s) {
         // A newly made token is not the one this client put in its results, although the serial
         // and the package fit.
         return claim(s, kPackageId, s.checkSerial, std::make_shared<const UpdateClientToken>());
       },
       stateError(update_client_message::kOtherSession)},
      {"claimed for another package",
       [&](UpdateClient&, UpdateStageResult& s) {
         return claim(s, QStringLiteral("other"), s.checkSerial, s.clientToken);
       },
       stateError(update_client_message::kPackageIdentityMismatch)},
      {"a stage result this process did not verify",
       [&](UpdateClient&, UpdateStageResult& s) {
         // The folder and its marker are unchanged; only the hash in the result differs. That hash
         // has to belong to a verified stage for the claim to succeed.
         s.stageProvenanceSha256 = Sha256Hasher::hexOf("another marker");
         return claim(s, kPackageId, s.checkSerial, s.clientToken);
       },
       stateError(update_client_message::kProvenanceUnavailable)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<UpdateClient> client = makeClient();
    const std::shared_ptr<UpdateStageResult> staged = stage(*client, check(*client));
    EXPECT_EQ(row.claimIt(*client, *staged), row.error);
    // A refused claim also uses up the result, so a caller cannot correct an argument and try the
    // same stage result again.
    EXPECT_TRUE(staged->dispatchClaimed);
  }
}

}  // namespace
}  // namespace glowmere::update::testing
