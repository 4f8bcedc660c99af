/*
 * Sweeps a folder of planted stages and leftovers and checks which of them are gone, which stay
 * and what the report counts. Without a list of needed stages, a sealed stage goes by age; with a
 * list, it goes unless it is listed or held. Unsealed leftovers go at any age unless a process
 * holds them. A hold is a lock on the folder, so it matters in these tests that descriptors stay
 * open until the sweep has ended.
 */
#include "update/io/staging_directory_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "stage_fixture.h"
#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/file_descriptor.h"
#include "update/io/owned_stage_deletion.h"
#include "update/io/owned_staging_directory.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using std::chrono::hours;

// One day to either side of the seven-day limit, so the time a test takes cannot move a stage
// across it.
constexpr hours kEightDays{8 * 24};
constexpr hours kSixDays{6 * 24};

class StagingDirectoryCleanupTest : public ::testing::Test {
 protected:
  // A sealed stage last modified `age` ago.
  QString sealedStage(hours age) const {
    const QString stage = fixture_.createStage();
    StageFixture::write(stage, QStringLiteral("app"), "binary");
    StageFixture::seal(stage);
    // Must come last: writing the file and the marker adds names to the folder and so makes it new
    // again.
    StageFixture::setAge(stage, age);
    return stage;
  }

  // nullopt means that nothing is known of pending installs, which is not the same as an empty
  // list; sealed stages are then judged by age.
  StagingDirectoryCleanupReport sweep(StagingDirectoryCleanupSeams seams = {}) const {
    return waitForTask(
        cleanupStaleVernaLiftStagingDirectories(fixture_.parent(), std::nullopt, std::move(seams)));
  }

  StageFixture fixture_;
};

TEST_F(StagingDirectoryCleanupTest, DeletesOnlySealedUnchangedStagesOlderThanSevenDays) {
  const QString old = sealedStage(kEightDays);
  const QString recent = sealedStage(kSixDays);

  // A stage's content under another stage's name: its marker names a foreign nonce.
  const QString foreign = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  const QString source = sealedStage(kEightDays);
  ASSERT_TRUE(QDir().rename(source, foreign));
  // Sets the age again, so that being recent cannot be the reason this stage is kept. The changed
  // stage below gets the same treatment.
  StageFixture::setAge(foreign, kEightDays);

  const QString changed = sealedStage(kEightDays);
  StageFixture::write(changed, QStringLiteral("app"), "patched");
  StageFixture::setAge(changed, kEightDays);

  // A link named like a stage, to an old stage outside the swept folder.
  const StageFixture elsewhere;
  // The target would itself be old enough to delete, so it shows whether the sweep went through
  // the link.
  const QString target = elsewhere.createStage();
  StageFixture::seal(target);
  StageFixture::setAge(target, kEightDays);
  const QString link = fixture_.parent() + QStringLiteral("/verna_lift_stage_") + createStageNonce();
  ASSERT_TRUE(QFile::link(target, link));

  const StagingDirectoryCleanupReport report = sweep();
  // Only `old` meets all the conditions. The stages that were passed over are not failures, so
  // failedPaths stays empty.
  EXPECT_EQ(report.deletedCount, 1);
  EXPECT_TRUE(report.failedPaths.empty());
  EXPECT_FALSE(QFileInfo::exists(old));
  for (const QString& kept : {recent, foreign, changed, link, target}) {
    SCOPED_TRACE(kept.toStdString());
    EXPECT_TRUE(QFileInfo::exists(kept));
  }
}

// A running process's hold on a folder: its lock, as the process that made the folder takes it.
FileDescriptor holdFolder(const QString& folder) {
  // A flock lock belongs to this one opening of the folder, so it also stands against another
  // opening in the same process, such as the sweep's. It ends when the descriptor is closed: the
  // caller must keep the returned object.
  FileDescriptor lock(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(lock.valid());
  EXPECT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  return lock;
}

// What a quit or a kill mid-update leaves (a check's folder, an extraction's folder, a stage never
// sealed with its partial download) goes at once when no running process holds it, whatever its age;
// one that a running process holds stays, however old.
TEST_F(StagingDirectoryCleanupTest, RemovesUnsealedLeftoversThatNoRunningProcessHolds) {
  // Only the outer folder gets the age; the partial file inside stays new.
  const auto plant = [this](const QString& name, hours age) {
    const QString folder = fixture_.parent() + QLatin1Char('/') + name;
    StageFixture::write(folder, QStringLiteral("inside/file.zip.part"), "partial");
    StageFixture::setAge(folder, age);
    return folder;
  };
  struct Row {
    const char* name;
    hours age;
    bool held;
  };
  const Row rows[] = {
      {"unheld, a day and an hour old", hours(25), false},
      {"unheld, just made", hours(0), false},
      {"held, just made", hours(0), true},
      {"held, eight days old", kEightDays, true},
  };
  // Keeps the locks until the end of the test; a descriptor closed earlier would turn a held
  // folder into an unheld one.
  std::vector<FileDescriptor> holds;
  std::vector<QString> removed;
  std::vector<QString> kept;
  for (const Row& row : rows) {
    // The row's name becomes part of the folder names, which keeps the rows' folders apart in the
    // one parent.
    const QString suffix = QString::fromLatin1(row.name).replace(QLatin1Char(' '), QLatin1Char('_'));
    std::vector<QString> folders{plant(QStringLiteral("verna_lift_index_") + suffix, row.age),
                                 plant(QStringLiteral(".verna_lift_extract_") + suffix, row.age)};
    // Has no marker, so it counts as a leftover and not as a stage to be judged by age.
    const QString unsealed = fixture_.createStage();
    StageFixture::write(unsealed, QStringLiteral(".verna_lift_artifact.zip.part"), "partial");
    StageFixture::setAge(unsealed, row.age);
    folders.push_back(unsealed);
    for (const QString& folder : folders) {
      if (row.held) {
        holds.push_back(holdFolder(folder));
      }
      (row.held ? kept : removed).push_back(folder);
    }
  }
  // Two days old and held by no one, but sealed, so the rule for leftovers does not apply and the
  // seven days have not passed.
  kept.push_back(sealedStage(hours(48)));
  kept.push_back(plant(QStringLiteral("another_program_folder"), kEightDays));

  const StagingDirectoryCleanupReport report = sweep();
  // Two rows are unheld and each plants three folders: 2 * 3 = 6.
  EXPECT_EQ(report.leftoversRemoved, 6);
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

// Told which stages a pending install needs, the sweep deletes every other sealed stage that no
// running process holds, however recent; a needed stage stays, however old. A process's hold ends
// with the process: a killed one's stage goes at the next sweep.
TEST_F(StagingDirectoryCleanupTest, DeletesSealedStagesNoRunningProcessHoldsUnlessAPendingInstallNeedsThem) {
  const QString unheld = sealedStage(hours(0));
  const QString needed = sealedStage(kEightDays);
  const QString held = sealedStage(kEightDays);
  const FileDescriptor hold = holdFolder(held);
  const QString ofAnotherProcess = sealedStage(hours(0));
  // The child reports through this pipe once it has tried to lock, so the sweep cannot start
  // before the lock is in place.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    // The child opens the folder itself. A descriptor taken over from the parent would share its
    // lock, which would then outlive the child.
    const int lock = ::open(QFile::encodeName(ofAnotherProcess).constData(), O_RDONLY | O_DIRECTORY);
    const char locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)::write(ready[1], &locked, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  // The parent has closed its own write end, so if the child died without answering, this read
  // would return 0 instead of waiting forever.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');

  // The needed stage named through a link to the swept folder.
  const QString link = fixture_.parent() + QStringLiteral("/link-to-parent");
  ASSERT_TRUE(QFile::link(fixture_.parent(), link));
  // Written through the link, the path differs as text from the one the sweep finds, so the two
  // match only if links are resolved.
  const std::vector<QString> neededStages{link + QLatin1Char('/') + QFileInfo(needed).fileName()};
  StagingDirectoryCleanupReport report =
      waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent(), neededStages));
  // Only `unheld` goes, although it was just made: with a list given, age no longer protects a
  // stage.
  EXPECT_EQ(report.deletedCount, 1);
  EXPECT_FALSE(QFileInfo::exists(unheld));
  for (const QString& stage : {needed, held, ofAnotherProcess}) {
    SCOPED_TRACE(stage.toStdString());
    EXPECT_TRUE(QFileInfo::exists(stage));
  }

  ASSERT_EQ(::kill(owner, SIGKILL), 0);
  int status = 0;
  // kill only sends the signal. Waiting for the child makes sure it has ended and its lock with it
  // before the second sweep.
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  report = waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent(), neededStages));
  EXPECT_EQ(report.deletedCount, 1);
  EXPECT_FALSE(QFileInfo::exists(ofAnotherProcess));
  EXPECT_TRUE(QFileInfo::exists(needed));
  EXPECT_TRUE(QFileInfo::exists(held));
  ASSERT_TRUE(QFile::remove(link));
}

// A marker larger than any marker of ours is not read: the old stage stays like any stage whose
// marker is not valid.
TEST_F(StagingDirectoryCleanupTest, LeavesAStageWithAnOversizedMarker) {
  const QString stage = fixture_.createStage();
  const QByteArray marker = QFile::encodeName(stage + QLatin1Char('/') + kStageProvenanceMarkerName);
  const int file = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  // Extends the empty file to one byte past the limit without writing the content.
  ASSERT_EQ(::ftruncate(file, kStageProvenanceMarkerMaxBytes + 1), 0);
  ::close(file);
  StageFixture::setAge(stage, kEightDays);

  const StagingDirectoryCleanupReport report = sweep();
  // Neither count moves: a stage with an unusable marker is not taken for an unsealed leftover,
  // which would be removed at once.
  EXPECT_EQ(report.deletedCount + report.leftoversRemoved, 0);
  EXPECT_TRUE(report.failedPaths.empty());
  EXPECT_TRUE(QFileInfo::exists(stage));
}

// Another user's folders in the swept folder are never opened nor removed, whatever their age and
// content.
TEST_F(StagingDirectoryCleanupTest, LeavesFoldersOfOtherUsers) {
  // Only root may give a file away, so other users skip the test.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder to another user";
  }
  constexpr uid_t kOtherUser = 65534;
  const QString unsealed = fixture_.createStage();
  const QString sealed = sealedStage(kEightDays);
  const QString check = fixture_.parent() + QStringLiteral("/verna_lift_index_other");
  ASSERT_TRUE(QDir().mkpath(check));
  // Unheld and eight days old, all three would be removed if they were the sweeping user's own;
  // the owner is the one reason left to keep them.
  for (const QString& folder : {unsealed, sealed, check}) {
    StageFixture::setAge(folder, kEightDays);
    // Changes the owner of the folder itself and not of what is inside, so the folder's owner has
    // to decide.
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

TEST_F(StagingDirectoryCleanupTest, ReportsAFailedDeletionAndGoesOn) {
  const QString first = sealedStage(kEightDays);
  const QString second = sealedStage(kEightDays);
  StagingDirectoryCleanupSeams seams;
  // Stands in for the deletion: it fails for the first stage and hands any other to the real one.
  seams.deleteStage = [first](QString nonce, QString parent, QString stage) -> QCoro::Task<void> {
    if (stage == first) {
      throw UpdateFileSystemError(QStringLiteral("Cannot delete file (Device or resource busy)"),
                                  stage + "/app");
    }
    co_await deleteOwnedStagingDirectory(std::move(nonce), std::move(parent), std::move(stage));
  };
  const StagingDirectoryCleanupReport report = sweep(std::move(seams));
  EXPECT_EQ(report.deletedCount, 1);
  // The report names the stage, not the path in the error, which was the file app inside it.
  EXPECT_EQ(report.failedPaths, std::vector<QString>{first});
  EXPECT_TRUE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(StagingDirectoryCleanupTest, AnErrorOfAnotherKindEndsTheSweep) {
  // Without a stage old enough to delete, the replaced deletion would not be called and nothing
  // would be thrown.
  sealedStage(kEightDays);
  StagingDirectoryCleanupSeams seams;
  seams.deleteStage = [](QString, QString, QString) -> QCoro::Task<void> {
    throw UpdateStateError(QStringLiteral("stop"));
    // Never reached, but it makes the lambda a coroutine, so the error comes out of the task and
    // not out of the call that creates it.
    co_return;
  };
  // A file system error is noted and the sweep goes on, as in the test above; this kind passes
  // through to the caller.
  EXPECT_THROW(sweep(std::move(seams)), UpdateStateError);
}

TEST_F(StagingDirectoryCleanupTest, MeasuresAgeAgainstTheClockReadOnceAtTheStart) {
  const QString stage = sealedStage(hours(0));
  StagingDirectoryCleanupSeams seams;
  int readings = 0;
  seams.clock = [&readings] {
    ++readings;
    // The stage was just made, but seen from eight days ahead it is past the seven-day limit.
    return std::chrono::system_clock::now() + kEightDays;
  };
  EXPECT_EQ(sweep(std::move(seams)).deletedCount, 1);
  // A single reading means that all stages of a sweep are measured against the same moment.
  EXPECT_EQ(readings, 1);
  EXPECT_FALSE(QFileInfo::exists(stage));
}

TEST_F(StagingDirectoryCleanupTest, AMissingParentGivesTheEmptyReport) {
  // A parent that does not exist is nothing to sweep, not an error: nothing is thrown and no path
  // is reported as failed.
  const StagingDirectoryCleanupReport report =
      waitForTask(cleanupStaleVernaLiftStagingDirectories(fixture_.parent() + QStringLiteral("/missing")));
  EXPECT_EQ(report.deletedCount, 0);
  EXPECT_TRUE(report.failedPaths.empty());
}

}  // namespace
}  // namespace glowmere::update::testing
