/*
 * Exercises renaming, deleting, tree removal and flushing through open handles on a real scratch
 * directory. Most tests write files below the pinned root, open a handle, disturb the tree or
 * script the system calls, and then check both the raised error and what is left on disk. The
 * recurring rule is that a handle stands for one object: an operation goes through the handle's
 * parent and name, and is refused when that name holds something else. Scripted renamers and fake
 * clocks stand in where the real system could not give a repeatable busy answer or wait.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "pinned_scratch_directory.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_mutations.h"

#include "fakes/fake_clock.h"
#include "fakes/scripted_renamer.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;
using platform::FileHandle;
using platform::OpenKind;
using testing::ExpectJournalError;

class SecureFileMutationsTest : public testing::PinnedScratchDirectory {
 protected:
  // Uses the default request, which opens files and directories alike, so tree tests can pass its
  // result to RemoveTreeRelative. The returned handle has a parent and a name, which renaming and
  // deleting both need.
  FileHandle open(std::string_view relative) {
    return OpenRelativeNt(root_, relative, RelativeOpenRequest{});
  }
};

TEST_F(SecureFileMutationsTest, RenameWithoutReplaceLeavesAnExistingNameAlone) {
  writeFile("stage", "new");
  writeFile("target", "old");
  FileHandle stage = open("stage");
  // The refusal must be EEXIST from the rename itself and must leave both files as they were. The
  // handle has to stay usable too, because the same one is renamed again below.
  ExpectJournalError(
      [&] {
        RenameRelativeByHandle(stage, root_, "target", false, platform::SystemEntryRenamer(),
                               platform::SystemClock());
      },
      {journal_message::kRenameFailed, Kind::ioFailure, EEXIST});
  EXPECT_EQ(readFile("stage"), "new");
  EXPECT_EQ(readFile("target"), "old");

  // With replacement allowed the old target is overwritten in one step, and the handle takes the
  // new name so that later operations through it look in the right place.
  RenameRelativeByHandle(stage, root_, "target", true, platform::SystemEntryRenamer(),
                         platform::SystemClock());
  EXPECT_FALSE(fs::exists(pathOf("stage")));
  EXPECT_EQ(readFile("target"), "new");
  EXPECT_EQ(stage.name(), "target");
}

TEST_F(SecureFileMutationsTest, RenamedHandleFollowsItsObjectIntoAnotherDirectory) {
  writeFile("journal.next", "{}");
  fs::create_directory(pathOf("dir"));
  FileHandle file = open("journal.next");
  const FileHandle directory = OpenRelativeNt(root_, "dir", RelativeOpenRequest{.kind = OpenKind::directory});
  RenameRelativeByHandle(file, directory, "journal", false, platform::SystemEntryRenamer(),
                         platform::SystemClock());
  EXPECT_EQ(readFile("dir/journal"), "{}");
  // The handle now names its object under the new parent, so it can be deleted through it.
  DeleteExactHandle(file);
  EXPECT_FALSE(fs::exists(pathOf("dir/journal")));
}

// A new name has to be a single Windows component: "a/b" has two, ".." leads out of the directory,
// "x:y" contains a colon and "end." ends in a dot. The check raises its own message and kind, not
// an errno from the rename.
TEST_F(SecureFileMutationsTest, RenameRefusesNamesThatAreNotOneComponent) {
  writeFile("file", "x");
  FileHandle file = open("file");
  for (const std::string_view name : {"a/b", "..", "x:y", "end."}) {
    SCOPED_TRACE(name);
    ExpectJournalError(
        [&] {
          RenameRelativeByHandle(file, root_, name, false, platform::SystemEntryRenamer(),
                                 platform::SystemClock());
        },
        {journal_message::kComponentRejected, Kind::invalid});
  }
}

// The rename system call is replaced to script its answers and the clock to record the waits; the real
// identity checks still run.
using std::chrono::milliseconds;

// A rename that stays busy is tried 32 times and then raised as busy, with a message different
// from the one for a plain failure. The single scripted EBUSY answers all the attempts.
TEST_F(SecureFileMutationsTest, BusyRenameIsRetriedOnTheBackoffScheduleThenGivenUp) {
  writeFile("stage", "x");
  FileHandle stage = open("stage");
  const testing::ScriptedRenamer renamer({EBUSY});
  const testing::FakeClock clock;
  ExpectJournalError([&] { RenameRelativeByHandle(stage, root_, "target", false, renamer, clock); },
                     {journal_message::kRenameRetriesFailed, Kind::busy, EBUSY});
  EXPECT_EQ(renamer.attempts, 32u);
  // The wait doubles from 100 ms and is capped at 1000 ms, since the next doubling after 800 would
  // be 1600. There is no wait after the last attempt, so 32 attempts give 31 waits: four listed
  // here and 27 of one second, 28.5 seconds in all.
  std::vector<milliseconds> expected = {milliseconds(100), milliseconds(200), milliseconds(400),
                                        milliseconds(800)};
  expected.resize(31, milliseconds(1000));
  EXPECT_EQ(clock.waits, expected);
  EXPECT_TRUE(fs::exists(pathOf("stage")));
}

// Two busy answers cost the first two waits, 100 and 200 ms. The final 0 lets the rename go
// through, after which the handle carries the new name just as it does without retries.
TEST_F(SecureFileMutationsTest, BusyRenameSucceedsOnALaterAttempt) {
  writeFile("stage", "x");
  FileHandle stage = open("stage");
  const testing::ScriptedRenamer renamer({EBUSY, EBUSY, 0});
  const testing::FakeClock clock;
  RenameRelativeByHandle(stage, root_, "target", false, renamer, clock);
  EXPECT_EQ(renamer.attempts, 3u);
  EXPECT_EQ(clock.waits, (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));
  EXPECT_EQ(stage.name(), "target");
  EXPECT_EQ(readFile("target"), "x");
}

TEST_F(SecureFileMutationsTest, OtherRenameFailuresAreNotRetried) {
  writeFile("stage", "x");
  FileHandle stage = open("stage");
  // One clock serves all four failures, so the check for no waits at the end covers each of them.
  const testing::FakeClock clock;
  for (const int error : {EEXIST, EACCES, EXDEV}) {
    SCOPED_TRACE(error);
    const testing::ScriptedRenamer renamer({error});
    ExpectJournalError([&] { RenameRelativeByHandle(stage, root_, "target", false, renamer, clock); },
                       {journal_message::kRenameFailed, Kind::ioFailure, error});
    EXPECT_EQ(renamer.attempts, 1u);
  }
  // ENOSYS means the system call itself is not available, which is reported under its own message
  // so that it is not confused with a refused rename.
  const testing::ScriptedRenamer unavailable({ENOSYS});
  ExpectJournalError([&] { RenameRelativeByHandle(stage, root_, "target", false, unavailable, clock); },
                     {journal_message::kRenameUnavailable, Kind::ioFailure, ENOSYS});
  EXPECT_TRUE(clock.waits.empty());
}

TEST_F(SecureFileMutationsTest, ARenameThatMovedAnotherObjectIsRefused) {
  writeFile("stage/payload.txt", "checked");
  FileHandle stage = open("stage");
  // Between the identity check and the rename, the checked directory is swapped for another one.
  testing::ScriptedRenamer renamer;
  // Runs after the identity check has passed, so only a second check after the rename can notice
  // the swap. The rename goes by name and therefore moves the planted directory, not the one the
  // handle has open.
  renamer.beforeRename = [this](const std::string&, const std::string&) {
    fs::rename(pathOf("stage"), pathOf("checked"));
    writeFile("stage/payload.txt", "planted");
  };
  ExpectJournalError(
      [&] { RenameRelativeByHandle(stage, root_, "target", false, renamer, platform::SystemClock()); },
      {journal_message::kHandleNameChanged, Kind::unsafeObject});
  // The planted directory has already moved when the error is raised, and it stays under the
  // target name. The handle keeps its old name because the object it holds never became "target".
  EXPECT_EQ(readFile("target/payload.txt"), "planted");
  EXPECT_EQ(stage.name(), "stage");
}

TEST_F(SecureFileMutationsTest, DeleteRefusesANameThatNowHoldsAnotherObject) {
  writeFile("payload.bin", "checked");
  const FileHandle checked = open("payload.bin");
  // Someone moves the checked file aside and puts another one under its name.
  fs::rename(pathOf("payload.bin"), pathOf("aside.bin"));
  writeFile("payload.bin", "replacement");
  // Deletion goes by name, so the object under the name is compared with the one the handle holds
  // first. Without that comparison the replacement would be unlinked.
  ExpectJournalError([&] { DeleteExactHandle(checked); },
                     {journal_message::kHandleNameChanged, Kind::unsafeObject});
  EXPECT_EQ(readFile("payload.bin"), "replacement");

  fs::remove(pathOf("payload.bin"));
  // With the name gone the error is a plain ENOENT rather than a changed name. The handle still
  // has the checked file open under "aside.bin", yet deletion does not search for it there.
  ExpectJournalError([&] { DeleteExactHandle(checked); },
                     {journal_message::kDeleteFailed, Kind::ioFailure, ENOENT});
  EXPECT_TRUE(fs::exists(pathOf("aside.bin")));
}

TEST_F(SecureFileMutationsTest, RenameRefusesANameThatNowHoldsAnotherObject) {
  writeFile("stage", "checked");
  FileHandle stage = open("stage");
  // The open handle keeps the removed file's inode in use, so the file written next cannot get the
  // same inode number and be mistaken for the checked one.
  fs::remove(pathOf("stage"));
  writeFile("stage", "planted");
  ExpectJournalError(
      [&] {
        RenameRelativeByHandle(stage, root_, "target", false, platform::SystemEntryRenamer(),
                               platform::SystemClock());
      },
      {journal_message::kHandleNameChanged, Kind::unsafeObject});
  EXPECT_FALSE(fs::exists(pathOf("target")));
}

// A handle made straight from a descriptor knows neither a parent nor a name, so there is no
// directory entry to act on. Both operations must refuse it as invalid before touching the file
// system.
TEST_F(SecureFileMutationsTest, AHandleWithoutParentIsNeitherRenamedNorDeleted) {
  FileHandle root(platform::OwnedHandle(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  ExpectJournalError([&] { DeleteExactHandle(root); }, {journal_message::kHandleHasNoParent, Kind::invalid});
  ExpectJournalError(
      [&] {
        RenameRelativeByHandle(root, root_, "moved", false, platform::SystemEntryRenamer(),
                               platform::SystemClock());
      },
      {journal_message::kHandleHasNoParent, Kind::invalid});
}

TEST_F(SecureFileMutationsTest, RemovesATreeAndUnlinksLinkEntriesWithoutFollowingThem) {
  writeFile("outside/keep.txt", "keep");
  writeFile("backup/app/bin/tool", "bin");
  writeFile("backup/app/lib/libx.so.1", "lib");
  writeFile("backup/readme", "r");
  fs::create_directories(pathOf("backup/empty/nested"));
  fs::create_symlink("libx.so.1", pathOf("backup/app/lib/libx.so"));
  // Following this link would delete "outside/keep.txt", which lies beyond the tree. The dangling
  // link below covers the opposite case, an entry whose target cannot be opened at all.
  fs::create_directory_symlink(pathOf("outside"), pathOf("backup/outside-link"));
  fs::create_symlink(pathOf("missing"), pathOf("backup/dangling"));

  RemoveTreeRelative(OpenRelativeNt(root_, "backup", RelativeOpenRequest{}),
                     {.clock = platform::SystemClock()});
  // Asks for the status of the name itself, so that even a link left under it would count as still
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(pathOf("backup"))));
  EXPECT_EQ(readFile("outside/keep.txt"), "keep");
}

// A file with a second name or a special file ends the removal with an error instead of being
// unlinked. Only the refused entry is checked afterwards, because its siblings may already be
// gone, depending on the order in which the directory is listed.
TEST_F(SecureFileMutationsTest, TreeRemovalStopsAtAHardLinkOrASpecialFile) {
  writeFile("outside/shared", "shared");
  writeFile("linked/a", "a");
  fs::create_directories(pathOf("linked/deeper"));
  fs::create_hard_link(pathOf("outside/shared"), pathOf("linked/deeper/shared"));
  writeFile("special/a", "a");
  // The write above must come first, since it creates the "special" directory and mkfifo does not
  // create parents.
  ASSERT_EQ(::mkfifo(pathOf("special/pipe").c_str(), 0600), 0);

  ExpectJournalError(
      [&] {
        RemoveTreeRelative(OpenRelativeNt(root_, "linked", RelativeOpenRequest{}),
                           {.clock = platform::SystemClock()});
      },
      {journal_message::kHardLinkRejected, Kind::unsafeObject});
  EXPECT_EQ(readFile("outside/shared"), "shared");
  EXPECT_TRUE(fs::exists(pathOf("linked/deeper/shared")));
  ExpectJournalError(
      [&] {
        RemoveTreeRelative(OpenRelativeNt(root_, "special", RelativeOpenRequest{}),
                           {.clock = platform::SystemClock()});
      },
      {journal_message::kSpecialFileRejected, Kind::unsafeObject});
  EXPECT_TRUE(fs::exists(fs::symlink_status(pathOf("special/pipe"))));
}

// Entries found while listing are removed under their raw names, without the component rules that
// apply to names given by a caller. Otherwise a trailing dot, a colon, a backslash or bytes that
// are not UTF-8 would leave a tree that cannot be removed.
TEST_F(SecureFileMutationsTest, TreeRemovalTakesNamesWindowsWouldRefuse) {
  writeFile("old/notes.", "x");
  writeFile("old/a:b", "x");
  writeFile("old/back\\slash", "x");
  writeFile("old/latin1-\xE9", "x");
  RemoveTreeRelative(OpenRelativeNt(root_, "old", RelativeOpenRequest{}), {.clock = platform::SystemClock()});
  EXPECT_FALSE(fs::exists(pathOf("old")));
}

TEST_F(SecureFileMutationsTest, RemovesDeepTreesAndLargeDirectoriesWithAFewDescriptors) {
  // Deeper than the directories a removal keeps open, and a directory of more names than one listing
  // batch holds, removed under a limit of 32 descriptors.
  std::string deep = "tree";
  for (int level = 0; level < 100; ++level) {
    // Each pass goes one level deeper, "tree/d0" and then "tree/d0/d1", so the last file lies
    // below 101 directories. Holding one descriptor for each level would far exceed the limit of
    // 32.
    deep += "/d" + std::to_string(level);
    writeFile(deep + "/file", "x");
  }
  for (int index = 0; index < 5000; ++index) {
    writeFile("tree/wide/f" + std::to_string(index), "");
  }
  // The text "removed" comes back only if the removal did not throw, so comparing the report also
  // checks that the work under the limit succeeded.
  const std::string report = testing::RunWithDescriptorLimit(32, [this]() -> std::string {
    RemoveTreeRelative(open("tree"), {.clock = platform::SystemClock()});
    return "removed";
  });
  EXPECT_EQ(report, "removed");
  EXPECT_FALSE(fs::exists(pathOf("tree")));
}

TEST_F(SecureFileMutationsTest, TreeRemovalStopsAtItsEntryAndTimeBounds) {
  struct Row {
    const char* name;
    TreeRemovalBounds bounds;
  };
  // Makes time pass at a known rate without real waiting, so the time bound is reached after a
  // predictable number of steps.
  const testing::FakeClock slow(std::chrono::seconds(1));
  const Row rows[] = {
      {"three entries", {.maxEntries = 3, .clock = platform::SystemClock()}},
      {"ten seconds of one second per entry", {.maxDuration = std::chrono::seconds(10), .clock = slow}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Fills the tree again for each row, because the row before it has removed part of it. Twenty
    // entries exceed both bounds: three entries, and ten seconds at one second for each entry.
    for (int index = 0; index < 20; ++index) {
      writeFile("tree/f" + std::to_string(index), "x");
    }
    ExpectJournalError([&] { RemoveTreeRelative(open("tree"), row.bounds); },
                       {journal_message::kRemovalBoundExceeded, Kind::invalid});
    EXPECT_TRUE(fs::exists(pathOf("tree")));
    // Reaching a bound stops the removal midway. What was removed stays removed, but the directory
    // and some of its entries must remain.
    EXPECT_GT(std::distance(fs::directory_iterator(pathOf("tree")), fs::directory_iterator()), 0);
  }
  // The entry bound is inclusive and does not count the top directory: 20 files and "tree" itself
  // go under a limit of 20.
  RemoveTreeRelative(open("tree"), {.maxEntries = 20, .clock = platform::SystemClock()});
  EXPECT_FALSE(fs::exists(pathOf("tree")));

  // An allowance per entry removed lets a tree larger than the base time allows go whole.
  for (int index = 0; index < 20; ++index) {
    writeFile("tree/f" + std::to_string(index), "x");
  }
  // Twenty entries at one second each overrun the base of ten seconds, but each removal adds a
  // second to the limit, which reaches 30 by the end.
  RemoveTreeRelative(
      open("tree"),
      {.maxDuration = std::chrono::seconds(10), .allowancePerEntry = std::chrono::seconds(1), .clock = slow});
  EXPECT_FALSE(fs::exists(pathOf("tree")));
}

TEST_F(SecureFileMutationsTest, BackupTreeIsRemovedOnlyWhileItIsTheRecordedOne) {
  writeFile("backup/file", "x");
  writeFile("other/file", "y");
  // The identity is a plain value that outlives the temporary handle, much as a recorded one
  // outlives the process step that took it.
  const FileIdentity recorded = QueryFileIdentityRejectingLinks(open("backup"));
  const FileIdentity other = QueryFileIdentityRejectingLinks(open("other"));

  // The name exists and can be opened, but its identity is not the recorded one, so nothing below
  // it may be removed.
  ExpectJournalError(
      [&] { RemoveBackupTreeChecked(root_, "other", recorded, {.clock = platform::SystemClock()}); },
      {journal_message::kBackupIdentityMismatch, Kind::invalid});
  EXPECT_TRUE(fs::exists(pathOf("other/file")));
  // The backup's place taken by another directory under the same name.
  fs::rename(pathOf("backup"), pathOf("moved"));
  fs::rename(pathOf("other"), pathOf("backup"));
  ExpectJournalError(
      [&] { RemoveBackupTreeChecked(root_, "backup", recorded, {.clock = platform::SystemClock()}); },
      {journal_message::kBackupIdentityMismatch, Kind::invalid});
  // Moving both directories back restores the match, since a rename changes the name and not the
  // identity. The removal below then succeeds with the same recorded value.
  fs::rename(pathOf("backup"), pathOf("other"));
  fs::rename(pathOf("moved"), pathOf("backup"));

  RemoveBackupTreeChecked(root_, "backup", recorded, {.clock = platform::SystemClock()});
  EXPECT_FALSE(fs::exists(pathOf("backup")));
  EXPECT_EQ(QueryFileIdentityRejectingLinks(open("other")), other);
}

TEST_F(SecureFileMutationsTest, FlushRaisesEveryFailure) {
  writeFile("file", "x");
  // Directories have to be flushable as well as files, because a new or renamed entry is stored in
  // its directory.
  EXPECT_NO_THROW(FlushHandle(root_));
  EXPECT_NO_THROW(FlushHandle(open("file")));
  // A descriptor without data access cannot be flushed; that is reported, never taken as success.
  const FileHandle metadataOnly =
      OpenRelativeNt(root_, "file", RelativeOpenRequest{.access = platform::OpenAccess::metadata});
  ExpectJournalError([&] { FlushHandle(metadataOnly); },
                     {journal_message::kFlushFailed, Kind::ioFailure, EBADF});
  // An empty handle gets the same error as an unusable descriptor instead of being skipped.
  ExpectJournalError([&] { FlushHandle(FileHandle()); },
                     {journal_message::kFlushFailed, Kind::ioFailure, EBADF});
}

TEST_F(SecureFileMutationsTest, VolumeBarrierFlushesALocalFileSystem) {
  EXPECT_NO_THROW(VolumeDurabilityBarrier(root_));
  // The barrier reports an empty handle under its own message, so a caller can tell it from a
  // failed flush of one file.
  ExpectJournalError([&] { VolumeDurabilityBarrier(FileHandle()); },
                     {journal_message::kBarrierInvalid, Kind::ioFailure, EBADF});
}

}  // namespace
}  // namespace hoistwarden::transactions
