/*
 * Runs the sweep for old staging folders over real folders on disk, which each test plants and
 * back-dates. The fixture supplies the parent folder, the helpers seal a stage, set its age and
 * run the sweep to its end, and the tests then compare the report with what is left on disk. A
 * test writes content first and sets the age afterwards, because writing into a folder renews its
 * modification time. Seams stand in for the deletion or the clock where a test needs a failure or
 * another time.
 */
#include "update/io/stale_stage_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "stage_fixture.h"
#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/owned_staging_directory.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using std::chrono::hours;

// A day on either side of the seven-day limit, so the time a test takes to run cannot move a stage
// across it.
constexpr hours kEightDays{8 * 24};
constexpr hours kSixDays{6 * 24};

class StaleStageCleanupTest : public ::testing::Test {
 protected:
  // A sealed stage last modified `age` ago.
  QString sealedStage(hours age) const {
    // The order matters: the seal has to cover the written file, and the age comes last because
    // both writes set fresh modification times.
    const QString stage = fixture_.createStage();
    StageFixture::write(stage, QStringLiteral("app"), "binary");
    StageFixture::seal(stage);
    StageFixture::setAge(stage, age);
    return stage;
  }

  // An exception thrown by the sweep comes out of this call, as waitForTask rethrows it.
  StagingDirectoryCleanupReport sweep(StaleStageSweepSeams seams = {}) const {
    return waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent(), std::move(seams)));
  }

  StageFixture fixture_;
};

TEST_F(StaleStageCleanupTest, DeletesOnlySealedUnchangedStagesOlderThanSevenDays) {
  const QString old = sealedStage(kEightDays);
  const QString recent = sealedStage(kSixDays);

  // A stage's content under another stage's name: its marker names a foreign nonce.
  const QString foreign = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  // Renaming leaves the content and its seal as they were, so only the folder's name disagrees
  // with the marker.
  const QString source = sealedStage(kEightDays);
  ASSERT_TRUE(QDir().rename(source, foreign));
  // The age is set again after the move, so that a fresh time cannot be what keeps the folder.
  StageFixture::setAge(foreign, kEightDays);

  const QString changed = sealedStage(kEightDays);
  // The file grows from 6 to 7 bytes after sealing. With the age put back, the change is the only
  // reason left to keep this stage.
  StageFixture::write(changed, QStringLiteral("app"), "patched");
  StageFixture::setAge(changed, kEightDays);

  // A link named like a stage, to an old stage outside the swept folder.
  const StageFixture elsewhere;
  const QString target = elsewhere.createStage();
  // The target is itself sealed and eight days old, so a sweep that followed the link could delete
  // it.
  StageFixture::seal(target);
  StageFixture::setAge(target, kEightDays);
  const QString link = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  ASSERT_TRUE(QFile::link(target, link));

  const StagingDirectoryCleanupReport report = sweep();
  // Of the five entries in the swept folder only `old` goes. The other four are passed over and do
  // not count as failures.
  EXPECT_EQ(report.deletedCount, 1);
  EXPECT_TRUE(report.failedPaths.empty());
  EXPECT_FALSE(QFileInfo::exists(old));
  // QFileInfo::exists() follows links, so the check of `link` holds only while both the link and
  // its target exist.
  for (const QString& kept : {recent, foreign, changed, link, target}) {
    SCOPED_TRACE(kept.toStdString());
    EXPECT_TRUE(QFileInfo::exists(kept));
  }
}

// What a quit or a kill mid-update leaves (a check's folder, an extraction's folder, a stage never
// sealed with its partial download) goes once it is older than a running update could be.
TEST_F(StaleStageCleanupTest, RemovesUnsealedLeftoversOlderThanADay) {
  // Writing the partial file also creates the folder around it, so the age can only be set after
  // that.
  const auto plant = [this](const QString& name, hours age) {
    const QString folder = fixture_.parent() + QLatin1Char('/') + name;
    StageFixture::write(folder, QStringLiteral("inside/file.zip.part"), "partial");
    StageFixture::setAge(folder, age);
    return folder;
  };
  // An hour on either side of the one-day limit for unsealed leftovers.
  const hours kDayAndAnHour{25};
  const hours kAlmostADay{23};
  std::vector<QString> removed;
  std::vector<QString> kept;
  // Each age plants one folder of each kind: 25 hours puts three paths in `removed`, 23 hours puts
  // three in `kept`.
  for (const hours age : {kDayAndAnHour, kAlmostADay}) {
    auto& expected = age == kDayAndAnHour ? removed : kept;
    expected.push_back(plant(QStringLiteral("verna_lift_index_") + QString::number(age.count()), age));
    expected.push_back(plant(QStringLiteral(".verna_lift_extract_") + QString::number(age.count()), age));
    const QString unsealed = fixture_.createStage();
    StageFixture::write(unsealed, QStringLiteral(".verna_lift_artifact.zip.part"), "partial");
    StageFixture::setAge(unsealed, age);
    expected.push_back(unsealed);
  }
  // Two days is past the limit for leftovers but short of the seven days for sealed stages, so the
  // seal must protect this one.
  kept.push_back(sealedStage(hours(48)));
  // Old enough for either limit, but its name carries none of the known prefixes.
  kept.push_back(plant(QStringLiteral("another_program_folder"), kEightDays));

  const StagingDirectoryCleanupReport report = sweep();
  // Leftovers have their own count; deletedCount stays at 0 because no sealed stage was old
  // enough.
  EXPECT_EQ(report.leftoversRemoved, 3);
  EXPECT_EQ(report.deletedCount, 0);
  EXPECT_TRUE(report.failedPaths.empty());
  for (const QString& path : removed) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  for (const QString& path : kept) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(QFileInfo::exists(path));
  }
}

// A marker larger than any marker of ours is not read: the old stage stays like any stage whose
// marker is not valid.
TEST_F(StaleStageCleanupTest, LeavesAStageWithAnOversizedMarker) {
  const QString stage = fixture_.createStage();
  const QByteArray marker = QFile::encodeName(stage + QLatin1Char('/') + kStageProvenanceMarkerName);
  // O_EXCL makes the open fail if the marker already exists, so the test is sure to work on a file
  // of its own.
  const int file = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  // Grows the empty file to one byte over the limit, the smallest size that must be refused,
  // without writing any data.
  ASSERT_EQ(::ftruncate(file, kStageProvenanceMarkerMaxBytes + 1), 0);
  ::close(file);
  // Eight days is past both limits, so age cannot save the stage: the marker's presence keeps it
  // from being removed as an unsealed leftover, and its size keeps it from passing as sealed.
  StageFixture::setAge(stage, kEightDays);

  const StagingDirectoryCleanupReport report = sweep();
  EXPECT_EQ(report.deletedCount + report.leftoversRemoved, 0);
  EXPECT_TRUE(report.failedPaths.empty());
  EXPECT_TRUE(QFileInfo::exists(stage));
}

// Another user's folders in the swept folder are never opened nor removed, whatever their age and
// content.
TEST_F(StaleStageCleanupTest, LeavesFoldersOfOtherUsers) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder to another user";
  }
  constexpr uid_t kOtherUser = 65534;
  const QString unsealed = fixture_.createStage();
  const QString sealed = sealedStage(kEightDays);
  const QString check = fixture_.parent() + QStringLiteral("/verna_lift_index_other");
  ASSERT_TRUE(QDir().mkpath(check));
  // If they belonged to the sweeping user, all three would be old enough to go: two as leftovers,
  // one as a sealed stage.
  for (const QString& folder : {unsealed, sealed, check}) {
    StageFixture::setAge(folder, kEightDays);
    // lchown changes the folder alone. The files inside still belong to root, so the folder's own
    // owner has to stop the sweep.
    ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser), 0);
  }

  const StagingDirectoryCleanupReport report = sweep();
  EXPECT_EQ(report.deletedCount + report.leftoversRemoved, 0);
  EXPECT_TRUE(report.failedPaths.empty());
  for (const QString& folder : {unsealed, sealed, check}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_TRUE(QFileInfo::exists(folder));
  }
}

TEST_F(StaleStageCleanupTest, ReportsAFailedDeletionAndGoesOn) {
  const QString first = sealedStage(kEightDays);
  const QString second = sealedStage(kEightDays);
  StaleStageSweepSeams seams;
  // The captured `first` lives in the lambda object and not in the coroutine's frame, so the seams
  // must stay alive until the task ends. The parameters are taken by value and so are kept in the
  // frame.
  seams.deleteStage = [first](QString nonce, QString parent, QString stage) -> QCoro::Task<void> {
    if (stage == first) {
      throw UpdateFileSystemError(QStringLiteral("Cannot delete file (Device or resource busy)"),
                                  stage + "/app");
    }
    co_await deleteOwnedStagingDirectory(std::move(nonce), std::move(parent), std::move(stage));
  };
  const StagingDirectoryCleanupReport report = sweep(std::move(seams));
  EXPECT_EQ(report.deletedCount, 1);
  // A file system error is collected under the stage's path, and the stage is left out of
  // deletedCount.
  EXPECT_EQ(report.failedPaths, std::vector<QString>{first});
  EXPECT_TRUE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(StaleStageCleanupTest, AnErrorOfAnotherKindEndsTheSweep) {
  sealedStage(kEightDays);
  StaleStageSweepSeams seams;
  seams.deleteStage = [](QString, QString, QString) -> QCoro::Task<void> {
    throw UpdateStateError(QStringLiteral("stop"));
    // Never reached, but it makes the lambda a coroutine: the exception then travels in the task
    // and appears when that is awaited, not at the call.
    co_return;
  };
  EXPECT_THROW(sweep(std::move(seams)), UpdateStateError);
}

TEST_F(StaleStageCleanupTest, MeasuresAgeAgainstTheClockReadOnceAtTheStart) {
  const QString stage = sealedStage(hours(0));
  StaleStageSweepSeams seams;
  int readings = 0;
  // The stage is new, so only a clock running eight days ahead makes it look old enough to delete.
  seams.clock = [&readings] {
    ++readings;
    return std::chrono::system_clock::now() + kEightDays;
  };
  EXPECT_EQ(sweep(std::move(seams)).deletedCount, 1);
  // With a second reading, stages of one sweep could be measured against different times.
  EXPECT_EQ(readings, 1);
  EXPECT_FALSE(QFileInfo::exists(stage));
}

TEST_F(StaleStageCleanupTest, AMissingParentGivesTheEmptyReport) {
  const StagingDirectoryCleanupReport report =
      waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent() + QStringLiteral("/missing")));
  EXPECT_EQ(report.deletedCount, 0);
  EXPECT_TRUE(report.failedPaths.empty());
}

}  // namespace
}  // namespace glowmere::update::testing
