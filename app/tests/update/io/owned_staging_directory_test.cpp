/*
 * Tests how a staging folder gets its name, its mode and its place on disk. The folder carries a
 * nonce in its name and sits below a parent that must be a real directory other than the root; a
 * separate check ties a folder's name to a given nonce. Errors are captured as text and compared
 * whole.
 */
#include "update/io/owned_staging_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "stage_fixture.h"
#include "update/core/staged_update_provenance.h"
#include "update_error_capture.h"

namespace glowmere::update::testing {
namespace {

using testing_support::updateErrorOf;

// One arg call fills both places in a single pass, so a percent sign in the text is not taken for
// a marker.
QString stagingFileSystemError(const QString& text, const QString& path) {
  return QStringLiteral("FileSystemException: %1, path = '%2'").arg(text, path);
}

TEST(CreateStageNonceTest, ShapesRandomBytesIntoVersionFourUuids) {
  QSet<QString> seen;
  for (int i = 0; i < 64; ++i) {
    const QString nonce = createStageNonce();
    EXPECT_TRUE(isStageNonce(nonce)) << nonce.toStdString();
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 64);
}

TEST(CreateOwnedStagingDirectoryTest, CreatesAPrivateFolderOfTheEffectiveUserNamedByItsNonce) {
  const StageFixture fixture;
  // The doubled slash at the end must not survive into the stage's path; the next line compares
  // its parent with the plain form.
  const QString stage = createOwnedStagingDirectory(fixture.parent() + QStringLiteral("//")).path;
  EXPECT_EQ(QFileInfo(stage).path(), fixture.parent());
  EXPECT_TRUE(isStageNonce(StageFixture::nonceOf(stage)));
  EXPECT_TRUE(QFileInfo(stage).fileName().startsWith(kStageFolderPrefix));
  struct stat status {};
  ASSERT_EQ(::lstat(QFile::encodeName(stage).constData(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask keeps the setuid, setgid and sticky bits too, so those must be clear as well as the
  // group and other bits.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, ::geteuid());
  EXPECT_NE(createOwnedStagingDirectory(fixture.parent()).path, stage);
}

TEST(CreateOwnedStagingDirectoryTest, RefusesParentsThatAreNotRealDirectoriesOrARoot) {
  const StageFixture fixture;
  const QString link = fixture.parent() + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(fixture.parent(), link));
  const QString file = fixture.parent() + QStringLiteral("/file");
  StageFixture::write(fixture.parent(), QStringLiteral("file"), "x");
  const QString missing = fixture.parent() + QStringLiteral("/missing");
  const QString notRealParent = stage_message::notARealDirectory(stage_message::kStagingParentLabel);
  struct Row {
    QString parent;
    QString error;
  };
  // A trailing slash makes the system follow a link, yet link/ is refused like link itself.
  // /tmp/.. leads back to the root and gets the root's own error. The path in the message is the
  // one passed in, slash included.
  const Row rows[] = {
      {link, stagingFileSystemError(notRealParent, link)},
      {link + QStringLiteral("/"), stagingFileSystemError(notRealParent, link + QStringLiteral("/"))},
      {file, stagingFileSystemError(notRealParent, file)},
      {missing, stagingFileSystemError(notRealParent, missing)},
      {QString(), stagingFileSystemError(notRealParent, QString())},
      {QStringLiteral("/"), stagingFileSystemError(stage_message::kRootParent, QStringLiteral("/"))},
      {QStringLiteral("/tmp/.."),
       stagingFileSystemError(stage_message::kRootParent, QStringLiteral("/tmp/.."))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parent.toStdString());
    EXPECT_EQ(updateErrorOf([&] { createOwnedStagingDirectory(row.parent); }), row.error);
  }
  // The link and the file made above are the two entries. The link points back at this same
  // folder, so a stage made through it would be counted here.
  EXPECT_EQ(QDir(fixture.parent()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST(ValidateOwnedStageNameTest, BindsTheFolderNameToTheNonce) {
  const QString nonce = createStageNonce();
  const QString stage = QStringLiteral("/tmp/verna_lift_stage_") + nonce;
  EXPECT_EQ(updateErrorOf([&] { validateOwnedStageName(stage, nonce); }), QStringLiteral("<no error>"));
  const QString unbound = QStringLiteral("FormatException: ") + stage_message::kNotBoundToNonce;
  EXPECT_EQ(updateErrorOf([&] { validateOwnedStageName(stage, createStageNonce()); }), unbound);
  // Name and nonce still agree with each other in upper case, so agreement alone is not enough.
  EXPECT_EQ(updateErrorOf([&] { validateOwnedStageName(stage.toUpper(), nonce.toUpper()); }), unbound);
  EXPECT_EQ(updateErrorOf([&] { validateOwnedStageName(QStringLiteral("/tmp/stage_") + nonce, nonce); }),
            unbound);
}

}  // namespace
}  // namespace glowmere::update::testing
