/*
 * Seals stages on a real file system and checks the marker that results, from its exact bytes to
 * what it guards. Sealing takes an inventory of the stage and writes it, with the nonce and the
 * metadata, as canonical JSON into the stage; the digest of that text goes back to the caller.
 * Verification and deletion later compare the stage with its marker, and verification also takes
 * the caller's digest. Most tests are tables whose rows spoil one thing and name the exact error
 * text expected.
 */
#include "update/io/stage_provenance_marker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>

#include "stage_fixture.h"
#include "update/core/sha256_hasher.h"
#include "update/io/directory_tree_removal.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/staged_inventory.h"
#include "update_error_capture.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using ::testing::StartsWith;
using testing_support::updateErrorOf;

// What updateErrorOf gives when nothing is thrown, so that a table can hold success and failure in
// the same string column.
const QString kPassed = QStringLiteral("<no error>");

// Comparing the whole text, kind included, makes a row fail when the right message comes from the
// wrong kind of error.
QString formatError(const QString& text) {
  return QStringLiteral("FormatException: ") + text;
}

// The two-argument arg() fills both places in one pass, so a percent sign in the text or the path
// is not taken for a placeholder.
QString fileSystemError(const QString& text, const QString& path) {
  return QStringLiteral("FileSystemException: %1, path = '%2'").arg(text, path);
}

QString markerOf(const QString& stage) {
  return stage + QLatin1Char('/') + kStageProvenanceMarkerName;
}

// Needs a stage that has a marker: the removal is asserted. Removing first makes the bytes land in
// a new file instead of going into the old one.
void replaceMarker(const QString& stage, const QByteArray& bytes) {
  ASSERT_TRUE(QFile::remove(markerOf(stage)));
  StageFixture::write(stage, kStageProvenanceMarkerName, bytes);
}

// Keeps the order and any duplicates, so a comparison with a list checks the sorting as well as
// the content.
QStringList pathsOf(const std::vector<StagedUpdateProvenanceEntry>& entries) {
  QStringList paths;
  for (const StagedUpdateProvenanceEntry& entry : entries) {
    paths.append(entry.path);
  }
  return paths;
}

class StageProvenanceMarkerTest : public ::testing::Test {
 protected:
  // The wait is inside the lambda so that an error thrown while the task runs is raised where
  // updateErrorOf can catch it.
  QString verifyError(const QString& expectedSha256, const QString& stage) const {
    return updateErrorOf([&] { waitForTask(verifyStagedUpdateProvenance(expectedSha256, stage)); });
  }

  // GoogleTest builds the test object anew for each test, so no test sees another's stages.
  StageFixture fixture_;
};

// Pins the format byte for byte, since the digest is taken over these bytes and any change of
// spacing or key order would change it.
TEST_F(StageProvenanceMarkerTest, TheMarkerOfAOneFileStageIsExactlyItsCanonicalText) {
  const QString stage = fixture_.createStage();
  StageFixture::write(stage, QStringLiteral("a.txt"), "abc");
  const StagedUpdateProvenanceState state = StageFixture::seal(stage);
  // Keys are in alphabetical order at both levels, without white space. The one entry is a.txt
  // with the 3 bytes of "abc" and their SHA-256; the marker does not list itself, and a file has
  // no key for a link target.
  const QByteArray expected =
      R"({"artifactSha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
      R"("descriptorSha256":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",)"
      R"("entries":[{"kind":"file","length":3,"path":"a.txt",)"
      R"("sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}],"nonce":")" +
      StageFixture::nonceOf(stage).toUtf8() + R"(","packageId":"brightfoldinc_glowmere","schemaVersion":1})";
  EXPECT_EQ(StageFixture::read(markerOf(stage)), expected);
  // The digest covers the marker's whole text and is not stored in it, so a later verification
  // depends on the caller having kept it.
  EXPECT_EQ(state.stageProvenanceSha256, Sha256Hasher::hexOf(expected));
  struct stat status {};
  // lstat describes the name itself, so a link in the marker's place would not pass with its
  // target's mode.
  ASSERT_EQ(::lstat(QFile::encodeName(markerOf(stage)).constData(), &status), 0);
  // The mask drops the file type and keeps the permission and set-id bits: the owner may read and
  // write, nobody else anything.
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  // Reading takes the digest from the file again; equal digests and equal text show that nothing
  // is lost between writing and parsing.
  const StagedUpdateProvenanceState read = readStagedUpdateProvenance(stage);
  EXPECT_EQ(read.stageProvenanceSha256, state.stageProvenanceSha256);
  EXPECT_EQ(read.provenance.canonicalJson(), expected);
}

TEST_F(StageProvenanceMarkerTest, InventoriesInUtf8ByteOrderWithFoldersAndLinks) {
  const QString stage = fixture_.createStage();
  // The names tell byte order from other orders. "B" (42) comes before "a" (61), unlike in an
  // order that ignores case. U+FFFD is EF BF BD in UTF-8 and U+1F600 is F0 9F 98 80, so U+FFFD
  // comes first; in UTF-16 the emoji starts with D83D and would come before FFFD.
  for (const QString& name :
       {QStringLiteral("B"), QStringLiteral("ab"), QStringLiteral("a\u00e9"), QStringLiteral("a\ufffd"),
        QStringLiteral("a") + QString::fromUcs4(U"\U0001F600")}) {
    StageFixture::write(stage, QStringLiteral("d/") + name, name.toUtf8());
  }
  // Makes d/a a folder next to the file d/ab. The whole path is compared, and "/" (2F) is below
  // "b" (62), so d/a/b comes before d/ab.
  StageFixture::write(stage, QStringLiteral("d/a/b"), "nested");
  ASSERT_TRUE(QDir().mkpath(stage + QStringLiteral("/empty")));
  // A link's target is relative to the folder that holds the link, so this one leads to d/a/b,
  // inside the stage.
  ASSERT_EQ(::symlink("a/b", QFile::encodeName(stage + QStringLiteral("/d/current")).constData()), 0);
  ASSERT_EQ(::symlink("d", QFile::encodeName(stage + QStringLiteral("/folder-link")).constData()), 0);

  // The stage is not sealed, so there is no marker that the list would have to leave out.
  const std::vector<StagedUpdateProvenanceEntry> entries = waitForTask(takeStagedInventory(stage));
  EXPECT_EQ(pathsOf(entries), (QStringList{"d", "d/B", "d/a", "d/a/b", "d/ab", QStringLiteral("d/a\u00e9"),
                                           QStringLiteral("d/a\ufffd"),
                                           QStringLiteral("d/a") + QString::fromUcs4(U"\U0001F600"),
                                           "d/current", "empty", "folder-link"}));
  // The fields are kind, length, path, digest and link target. A file has its length, here the 6
  // bytes of "nested", and a digest, but no target.
  EXPECT_EQ(entries[3], (StagedUpdateProvenanceEntry{QStringLiteral("file"), 6, QStringLiteral("d/a/b"),
                                                     Sha256Hasher::hexOf("nested"), std::nullopt}));
  // A link has a target and no digest, and its length is 0 although the target text has 3 bytes.
  EXPECT_EQ(entries[8],
            (StagedUpdateProvenanceEntry{QStringLiteral("symlink"), 0, QStringLiteral("d/current"),
                                         std::nullopt, QStringLiteral("a/b")}));
  EXPECT_EQ(entries[9].kind, QStringLiteral("directory"));
  // Walking into the link would also have added paths such as folder-link/B to the list above.
  EXPECT_EQ(entries[10].kind, QStringLiteral("symlink")) << "a link to a folder is not walked into";
}

// An entry that the marker could not describe exactly must stop the sealing, not be left out: a
// stage would otherwise be sealed with content that no later check covers.
TEST_F(StageProvenanceMarkerTest, RefusesEntriesItCannotListFaithfully) {
  struct Row {
    const char* name;
    std::function<void(const QString& stage)> plant;
    // A function and not a string, because some messages contain the stage's path, and its nonce
    // is not known until the loop creates the stage.
    std::function<QString(const QString& stage)> error;
  };
  const Row rows[] = {
      {"a FIFO, which must not block the walk",
       [](const QString& stage) {
         // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
         // walk that opened it that way would hang the test.
         ASSERT_EQ(::mkfifo(QFile::encodeName(stage + "/lib/pipe").constData(), 0600), 0);
       },
       [](const QString& stage) {
         return fileSystemError(stage_message::kUnsupportedEntry, stage + "/lib/pipe");
       }},
      {"a socket",
       [](const QString& stage) {
         // Binding creates the name in the stage, and the name stays after the descriptor is
         // closed.
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const QByteArray path = QFile::encodeName(stage + "/sock");
         // Strictly less, so that at least one zero byte of the cleared address is left after the
         // path to end it.
         ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof(address.sun_path)));
         std::copy(path.begin(), path.end(), address.sun_path);
         ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
         ::close(socket);
       },
       [](const QString& stage) {
         return fileSystemError(stage_message::kUnsupportedEntry, stage + "/sock");
       }},
      {"a name that is not UTF-8",
       [](const QString& stage) {
         // The name is built from bytes because a QString cannot carry the lone byte FF.
         const int file =
             ::open((QFile::encodeName(stage) + "/lib/bad\xff").constData(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(file, 0);
         ::close(file);
       },
       [](const QString&) {
         // The message shows U+FFFD where the undecodable byte was, so the text is not the name on
         // disk.
         return formatError(stage_message::kInvalidInventoryPathPrefix + QStringLiteral("lib/bad\ufffd"));
       }},
      {"a name with a backslash", [](const QString& stage) { StageFixture::write(stage, "a\\b", "x"); },
       [](const QString&) {
         // A backslash is an ordinary character in a POSIX name: this is one file at the top of
         // the stage, not a file b in a folder a.
         return formatError(stage_message::kInvalidInventoryPathPrefix + QStringLiteral("a\\b"));
       }},
      {"a link out of the stage",
       [](const QString& stage) {
         ASSERT_EQ(::symlink("../outside", QFile::encodeName(stage + "/lib/out").constData()), 0);
       },
       [](const QString&) {
         return formatError(stage_message::kInvalidSymlinkTargetPrefix + QStringLiteral("../outside"));
       }},
      {"an absolute link",
       [](const QString& stage) {
         ASSERT_EQ(::symlink("/etc", QFile::encodeName(stage + "/lib/etc").constData()), 0);
       },
       [](const QString&) {
         // The message quotes the link's target as written, not the path of the link.
         return formatError(stage_message::kInvalidSymlinkTargetPrefix + QStringLiteral("/etc"));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString stage = fixture_.createStage();
    // Also makes the lib folder, in which several rows plant their entry.
    StageFixture::write(stage, QStringLiteral("lib/a.so"), "so");
    row.plant(stage);
    // Taking the inventory alone and sealing must fail with the same text: the sealing passes the
    // inventory's error on unchanged.
    EXPECT_EQ(updateErrorOf([&] { waitForTask(takeStagedInventory(stage)); }), row.error(stage));
    EXPECT_EQ(updateErrorOf([&] { StageFixture::seal(stage); }), row.error(stage));
    // A refused sealing leaves no marker behind, so the stage does not look sealed.
    EXPECT_FALSE(QFileInfo::exists(markerOf(stage)));
  }
}

TEST_F(StageProvenanceMarkerTest, WritesAMarkerOnlyOnceForABoundStageWithValidMetadata) {
  const QString stage = fixture_.createStage();
  const QString nonce = StageFixture::nonceOf(stage);
  // The descriptor digest is the same in each call; the four arguments are what the attempts below
  // vary.
  const auto write = [&](const QString& artifact, const QString& packageId, const QString& forNonce,
                         const QString& root) {
    return updateErrorOf([&] {
      waitForTask(writeStagedUpdateProvenance(artifact, kStageDescriptorSha256, forNonce, packageId, root));
    });
  };
  // The refused attempts come before the good one on purpose: had one of them left a marker in the
  // stage, the good one would fail with kMarkerExists.
  EXPECT_EQ(write(kStageArtifactSha256, QStringLiteral(" "), nonce, stage),
            formatError(stage_message::kMetadataInvalid));
  // The same 64 hex digits in upper case are refused: a digest has one accepted spelling, as
  // canonical text requires.
  EXPECT_EQ(write(kStageArtifactSha256.toUpper(), kStagePackageId, nonce, stage),
            formatError(stage_message::kMetadataInvalid));
  // A well-formed nonce, but not the one in the stage's folder name.
  EXPECT_EQ(write(kStageArtifactSha256, kStagePackageId, createStageNonce(), stage),
            formatError(stage_message::kNotBoundToNonce));
  EXPECT_EQ(write(kStageArtifactSha256, kStagePackageId, nonce, fixture_.parent() + "/missing"),
            fileSystemError(stage_message::notARealDirectory(stage_message::kStageRootLabel),
                            fixture_.parent() + "/missing"));
  EXPECT_EQ(write(kStageArtifactSha256, kStagePackageId, nonce, stage), kPassed);
  const QByteArray first = StageFixture::read(markerOf(stage));
  // The arguments are the same as those that just passed, so the existing marker is the sole
  // reason for the refusal.
  EXPECT_EQ(write(kStageArtifactSha256, kStagePackageId, nonce, stage),
            fileSystemError(stage_message::kMarkerExists, markerOf(stage)));
  // The refusal must also leave the first marker's bytes alone, or the digest already given out
  // would no longer match.
  EXPECT_EQ(StageFixture::read(markerOf(stage)), first);
}

// The rows share one stage, and reading does not compare the inventory here, so what each row
// tests is the marker alone.
TEST_F(StageProvenanceMarkerTest, ReadsOnlyACanonicalMarkerBoundToItsFolder) {
  const QString stage = fixture_.createStage();
  StageFixture::write(stage, QStringLiteral("a.txt"), "abc");
  // The good text serves twice: the rows derive their variants from it, and the loop restores it
  // after each row.
  const QByteArray marker = StageFixture::seal(stage).provenance.canonicalJson();
  struct Row {
    const char* name;
    std::function<void()> change;
    QString error;
  };
  const Row rows[] = {
      {"one added space", [&] { replaceMarker(stage, QByteArray(marker).insert(1, ' ')); },
       formatError(stage_message::kMarkerNotCanonical)},
      {"a trailing line break", [&] { replaceMarker(stage, marker + "\n"); },
       formatError(stage_message::kMarkerNotCanonical)},
      {"keys in another order",
       [&] {
         // Moves schemaVersion from the end to the front. The JSON still has the same keys and
         // values, so what is refused is the order.
         replaceMarker(stage, QByteArray(marker)
                                  .replace(",\"schemaVersion\":1}", "}")
                                  .replace("{\"artifactSha256\"", "{\"schemaVersion\":1,\"artifactSha256\""));
       },
       formatError(stage_message::kMarkerNotCanonical)},
      {"schema version as a fraction",
       [&] {
         // 1.0 and 1 are the same number in JSON, but only one of them is the canonical text.
         replaceMarker(stage, QByteArray(marker).replace("\"schemaVersion\":1}", "\"schemaVersion\":1.0}"));
       },
       formatError(stage_message::kMarkerNotCanonical)},
      {"an unknown key",
       [&] {
         replaceMarker(stage,
                       QByteArray(marker).replace("\"schemaVersion\":1}", "\"schemaVersion\":1,\"z\":0}"));
       },
       formatError(stage_message::kMarkerNotCanonical)},
      {"a link to the marker",
       [&] {
         // The target holds the good bytes, so a read that followed the link would succeed. A link
         // counts as no marker at all, like the FIFO and the folder below.
         ASSERT_TRUE(QFile::rename(markerOf(stage), stage + "/moved.json"));
         ASSERT_TRUE(QFile::link(stage + "/moved.json", markerOf(stage)));
       },
       formatError(stage_message::kMarkerMissing)},
      {"a FIFO in the marker's place, which must not block the read",
       [&] {
         ASSERT_TRUE(QFile::remove(markerOf(stage)));
         ASSERT_EQ(::mkfifo(QFile::encodeName(markerOf(stage)).constData(), 0600), 0);
       },
       formatError(stage_message::kMarkerMissing)},
      {"no marker", [&] { ASSERT_TRUE(QFile::remove(markerOf(stage))); },
       formatError(stage_message::kMarkerMissing)},
      {"a folder in the marker's place",
       [&] {
         ASSERT_TRUE(QFile::remove(markerOf(stage)));
         ASSERT_TRUE(QDir().mkdir(markerOf(stage)));
       },
       formatError(stage_message::kMarkerMissing)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    EXPECT_EQ(updateErrorOf([&] { readStagedUpdateProvenance(stage); }), row.error);
    // Undoes what any row may have done: first the moved file, then a folder in the marker's
    // place, then a file, link or FIFO there. Steps that do not fit the row find nothing to do, so
    // their results are not checked.
    QFile::remove(stage + "/moved.json");
    QDir(markerOf(stage)).removeRecursively();
    QFile::remove(markerOf(stage));
    StageFixture::write(stage, kStageProvenanceMarkerName, marker);
    // Proves the restored marker readable, so that the next row's error can come only from its own
    // change.
    ASSERT_EQ(updateErrorOf([&] { readStagedUpdateProvenance(stage); }), kPassed);
  }
}

// Each row changes one thing after sealing: the content, the marker, the folder's name or the
// expected digest. The message tells which of the checks noticed it.
TEST_F(StageProvenanceMarkerTest, VerifiesThatTheStageIsStillWhatWasSealed) {
  struct Row {
    const char* name;
    // Changes the sealed stage; returns the digest the verification expects.
    std::function<QString(QString& stage, const StagedUpdateProvenanceState& sealed)> change;
    QString error;
  };
  const Row rows[] = {
      {"unchanged", [](QString&, const StagedUpdateProvenanceState& s) { return s.stageProvenanceSha256; },
       kPassed},
      {"an empty folder added",
       [](QString& stage, const StagedUpdateProvenanceState& s) {
         // An empty folder is an entry of its own in the inventory, so it counts as a change
         // although no file differs.
         EXPECT_TRUE(QDir().mkdir(stage + "/new"));
         return s.stageProvenanceSha256;
       },
       formatError(stage_message::kInventoryChanged)},
      {"one byte of a file changed",
       [](QString& stage, const StagedUpdateProvenanceState& s) {
         // Still 2 bytes under the same name: kind, length and path agree, and the digest alone
         // gives the change away.
         StageFixture::write(stage, QStringLiteral("lib/a.so"), "sO");
         return s.stageProvenanceSha256;
       },
       formatError(stage_message::kInventoryChanged)},
      {"a file renamed",
       [](QString& stage, const StagedUpdateProvenanceState& s) {
         EXPECT_TRUE(QFile::rename(stage + "/lib/a.so", stage + "/lib/b.so"));
         return s.stageProvenanceSha256;
       },
       formatError(stage_message::kInventoryChanged)},
      {"one digit of the marker's artifact digest changed, the marker still canonical",
       [](QString& stage, const StagedUpdateProvenanceState& s) {
         // Turns the first digit of the artifact digest from a to b. The marker stays well formed
         // and the files still match it, so only the digest kept by the caller can reveal the
         // change.
         replaceMarker(
             stage, s.provenance.canonicalJson().replace("\"artifactSha256\":\"a", "\"artifactSha256\":\"b"));
         return s.stageProvenanceSha256;
       },
       formatError(stage_message::kMarkerDigestChanged)},
      {"the stage renamed to another nonce",
       [](QString& stage, const StagedUpdateProvenanceState& s) {
         // The new name has a valid form, but the marker inside still carries the nonce of the old
         // one.
         const QString renamed = QFileInfo(stage).path() + "/verna_lift_stage_" + createStageNonce();
         EXPECT_TRUE(QDir().rename(stage, renamed));
         // `stage` is a reference to the loop's variable, so the verification goes to the new path
         // and not to the one that is gone.
         stage = renamed;
         return s.stageProvenanceSha256;
       },
       formatError(stage_message::kNotBoundToNonce)},
      {"an expected digest that is no digest",
       [](QString&, const StagedUpdateProvenanceState& s) { return s.stageProvenanceSha256.toUpper(); },
       formatError(stage_message::kExpectedDigestInvalid)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new stage for each row, because a change is not undone afterwards.
    QString stage = fixture_.createStage();
    StageFixture::write(stage, QStringLiteral("lib/a.so"), "so");
    const StagedUpdateProvenanceState sealed = StageFixture::seal(stage);
    const QString expected = row.change(stage, sealed);
    EXPECT_EQ(verifyError(expected, stage), row.error);
  }
}

// Following a link during a removal would delete files that do not belong to the tree, so one link
// to a folder and one to a file lead out of it.
TEST_F(StageProvenanceMarkerTest, RemovesATreeWithoutFollowingItsLinks) {
  const QString outside = fixture_.parent() + "/outside";
  StageFixture::write(outside, QStringLiteral("keep.txt"), "keep");
  const QString tree = fixture_.parent() + "/tree";
  StageFixture::write(tree, QStringLiteral("a/b/c.txt"), "c");
  ASSERT_EQ(
      ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + "/a/to-folder").constData()),
      0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/keep.txt").constData(),
                      QFile::encodeName(tree + "/a/b/to-file").constData()),
            0);
  removeDirectoryTree(tree);
  EXPECT_FALSE(QFileInfo::exists(tree));
  // The file was reachable through both links; that it still has its content shows that only the
  // links were removed.
  EXPECT_EQ(StageFixture::read(outside + "/keep.txt"), "keep");
  EXPECT_EQ(updateErrorOf([&] { removeDirectoryTree(tree); }), kPassed)
      << "a missing folder is nothing to do";
}

TEST_F(StageProvenanceMarkerTest, DeletesOnlyAnOwnedUnchangedStage) {
  // Holds a file that no deletion may touch, and serves one row as an existing folder that is the
  // wrong parent.
  const QString outside = fixture_.parent() + "/outside";
  StageFixture::write(outside, QStringLiteral("keep.txt"), "keep");
  struct Row {
    const char* name;
    // Prepares the sealed stage; returns (nonce, parent, stage root) as given to the deletion.
    std::function<QStringList(const QString& stage)> prepare;
    QString error;
  };
  // The arguments as a correct caller gives them; the other rows replace one of them or change the
  // stage.
  const auto asMade = [this](const QString& stage) {
    return QStringList{StageFixture::nonceOf(stage), fixture_.parent(), stage};
  };
  const Row rows[] = {
      {"an unchanged stage", asMade, kPassed},
      {"a changed stage",
       [&](const QString& stage) {
         // An added file of no bytes is enough: a stage that differs from its marker is not
         // deleted.
         StageFixture::write(stage, QStringLiteral("extra"), "");
         return asMade(stage);
       },
       formatError(stage_message::kInventoryChanged)},
      {"a nonce that is no nonce",
       [&](const QString& stage) {
         // Not of a nonce's form, and refused with a message of its own; a well-formed but
         // different nonce, as in the next row, gives kNotBoundToNonce.
         return QStringList{"../x", fixture_.parent(), stage};
       },
       formatError(stage_message::kCleanupNonceInvalid)},
      {"another nonce",
       [&](const QString& stage) {
         return QStringList{createStageNonce(), fixture_.parent(), stage};
       },
       formatError(stage_message::kNotBoundToNonce)},
      {"a parent that is not the stage's",
       [&](const QString& stage) {
         return QStringList{StageFixture::nonceOf(stage), outside, stage};
       },
       formatError(stage_message::kCleanupEscapesParent)},
      {"the stage given as a link",
       [&](const QString& stage) {
         // The link leads to the very stage that was sealed and lies in the right parent, so what
         // is refused is reaching the stage through a link.
         const QString link = fixture_.parent() + "/stage-link";
         QFile::remove(link);
         EXPECT_TRUE(QFile::link(stage, link));
         return QStringList{StageFixture::nonceOf(stage), fixture_.parent(), link};
       },
       fileSystemError(stage_message::notARealDirectory(stage_message::kStageRootLabel),
                       fixture_.parent() + "/stage-link")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString stage = fixture_.createStage();
    StageFixture::write(stage, QStringLiteral("lib/a.so"), "so");
    // Gives the stage a link to its own file, so the passing row also shows that a stage with
    // links can be sealed and deleted.
    ASSERT_EQ(::symlink("a.so", QFile::encodeName(stage + "/lib/current").constData()), 0);
    StageFixture::seal(stage);
    const QStringList given = row.prepare(stage);
    EXPECT_EQ(updateErrorOf([&] { waitForTask(deleteOwnedStagingDirectory(given[0], given[1], given[2])); }),
              row.error);
    // The stage is gone exactly when the deletion reported no error; a refusal leaves it in place.
    EXPECT_EQ(QFileInfo::exists(stage), row.error != kPassed);
    EXPECT_EQ(StageFixture::read(outside + "/keep.txt"), "keep");
  }
}

}  // namespace
}  // namespace glowmere::update::testing
