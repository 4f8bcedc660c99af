/*
 * Runs the stale stage sweep on real folders and checks which stages it deletes, what it reports
 * and which errors stop it. Each test builds stages through the fixture, backdates them and waits
 * for the sweep to end. Most cases use the default behaviour, while others replace the deletion or
 * the clock through the seams. The checks then compare the report with what is left on disk.
 */
#include "src/io/stale_stage_cleanup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "src/core/update_error.h"
#include "src/io/owned_stage_deletion.h"
#include "src/io/owned_staging_directory.h"
#include "stage_fixture.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using std::chrono::hours;

// One day to either side of the seven-day limit: 192 and 144 hours against 168.
constexpr hours kEightDays{8 * 24};
constexpr hours kSixDays{6 * 24};

class StaleStageCleanupTest : public ::testing::Test {
 protected:
  // A sealed stage last modified `age` ago.
  QString sealedStage(hours age) const {
    const QString stage = fixture_.createStage();
    StageFixture::write(stage, QStringLiteral("app"), "binary");
    StageFixture::seal(stage);
    // The age is set last, since writing the file and sealing the stage would renew the
    // modification time.
    StageFixture::setAge(stage, age);
    return stage;
  }

  StagingDirectoryCleanupReport sweep(StaleStageSweepSeams seams = {}) const {
    return waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent(), std::move(seams)));
  }

  StageFixture fixture_;
};

TEST_F(StaleStageCleanupTest, DeletesOnlySealedUnchangedStagesOlderThanSevenDays) {
  const QString old = sealedStage(kEightDays);
  const QString recent = sealedStage(kSixDays);

  const QString withoutMarker = fixture_.createStage();
  // Old enough to go, so the missing seal is the only reason it is kept. The cases below are aged
  // again for the same purpose.
  StageFixture::setAge(withoutMarker, kEightDays);

  // A stage's content under another stage's name: its marker names a foreign nonce.
  const QString foreign = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  const QString source = sealedStage(kEightDays);
  ASSERT_TRUE(QDir().rename(source, foreign));
  StageFixture::setAge(foreign, kEightDays);

  const QString changed = sealedStage(kEightDays);
  // Written after sealing, so the content no longer matches what was sealed.
  StageFixture::write(changed, QStringLiteral("app"), "patched");
  StageFixture::setAge(changed, kEightDays);

  // A link named like a stage, to an old stage outside the swept folder.
  const StageFixture elsewhere;
  const QString target = elsewhere.createStage();
  StageFixture::seal(target);
  StageFixture::setAge(target, kEightDays);
  const QString link = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  ASSERT_TRUE(QFile::link(target, link));

  const StagingDirectoryCleanupReport report = sweep();
  EXPECT_EQ(report.deletedCount, 1);
  EXPECT_TRUE(report.failedPaths.empty());
  EXPECT_FALSE(QFileInfo::exists(old));
  // The link's target is checked as well: the sweep must neither remove the link nor reach through
  // it.
  for (const QString& kept : {recent, withoutMarker, foreign, changed, link, target}) {
    SCOPED_TRACE(kept.toStdString());
    EXPECT_TRUE(QFileInfo::exists(kept));
  }
}

TEST_F(StaleStageCleanupTest, ReportsAFailedDeletionAndGoesOn) {
  const QString first = sealedStage(kEightDays);
  const QString second = sealedStage(kEightDays);
  StaleStageSweepSeams seams;
  // Fails for the first stage and hands the other to the real deletion, so one sweep shows both
  // outcomes whichever stage it meets first.
  seams.deleteStage = [first](QString nonce, QString parent, QString stage) -> QCoro::Task<void> {
    if (stage == first) {
      throw UpdateFileSystemError(QStringLiteral("Cannot delete file (Device or resource busy)"),
                                  stage + "/app");
    }
    co_await deleteOwnedStagingDirectory(std::move(nonce), std::move(parent), std::move(stage));
  };
  const StagingDirectoryCleanupReport report = sweep(std::move(seams));
  EXPECT_EQ(report.deletedCount, 1);
  // A failed stage is listed by its own path, not by the file inside it that the error names.
  EXPECT_EQ(report.failedPaths, std::vector<QString>{first});
  EXPECT_TRUE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(second));
}

// Only the file system error above is collected in the report; this one passes out of the sweep to
// the caller.
TEST_F(StaleStageCleanupTest, AnErrorOfAnotherKindEndsTheSweep) {
  sealedStage(kEightDays);
  StaleStageSweepSeams seams;
  seams.deleteStage = [](QString, QString, QString) -> QCoro::Task<void> {
    throw UpdateStateError(QStringLiteral("stop"));
    // Never reached, but it makes the lambda a coroutine, so the exception is held in the task and
    // appears when that is awaited.
    co_return;
  };
  EXPECT_THROW(sweep(std::move(seams)), UpdateStateError);
}

TEST_F(StaleStageCleanupTest, MeasuresAgeAgainstTheClockReadOnceAtTheStart) {
  // Age zero by the real clock; only the clock set eight days ahead makes this stage stale.
  const QString stage = sealedStage(hours(0));
  StaleStageSweepSeams seams;
  int readings = 0;
  seams.clock = [&readings] {
    ++readings;
    return std::chrono::system_clock::now() + kEightDays;
  };
  EXPECT_EQ(sweep(std::move(seams)).deletedCount, 1);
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
