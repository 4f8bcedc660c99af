/*
 * Makes stages in a temporary folder and fills, seals and ages them for the stage tests. A stage's
 * nonce is read back from its folder name, so a stage must be sealed under the name it was created
 * with. Tests write the content first, then seal, then set the age, since adding a name to a
 * folder renews its modification time.
 */
#include "stage_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "update/io/owned_staging_directory.h"
#include "update/io/stage_provenance_marker.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {

// `base_` is declared before `parent_`, so the folder exists by the time its links are resolved.
StageFixture::StageFixture() : parent_(QDir(base_.path()).canonicalPath()) {}

// The error_code overload reports a failure without throwing, which a destructor must not do; the
// failure still fails the test.
StageFixture::~StageFixture() {
  std::error_code failure;
  std::filesystem::remove_all(QFile::encodeName(base_.path()).toStdString(), failure);
  EXPECT_FALSE(failure) << failure.message();
}

// Only the path is kept; the returned object itself ends with this statement.
QString StageFixture::createStage() const {
  return createOwnedStagingDirectory(parent_).path;
}

StagedUpdateProvenanceState StageFixture::seal(const QString& stage) {
  return waitForTask(writeStagedUpdateProvenance(kStageArtifactSha256, kStageDescriptorSha256, nonceOf(stage),
                                                 kStagePackageId, stage));
}

// Cuts by length without checking the prefix, so the path must end in a stage's folder name, with
// no trailing slash.
QString StageFixture::nonceOf(const QString& stage) {
  return QFileInfo(stage).fileName().mid(kStageFolderPrefix.size());
}

// Throws instead of using ASSERT, which would leave only this function and let the caller go on.
void StageFixture::write(const QString& stage, const QString& relative, const QByteArray& bytes) {
  const QString path = stage + QLatin1Char('/') + relative;
  QFile file(path);
  if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write the test file " + path.toStdString());
  }
}

// A file that cannot be opened reads as empty, so it compares equal to an empty file.
QByteArray StageFixture::read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the access time too, and on a link the link's own times, not its target's.
void StageFixture::setAge(const QString& path, std::chrono::seconds age) {
  const struct timespec then = {::time(nullptr) - static_cast<time_t>(age.count()), 0};
  const struct timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace glowmere::update::testing
