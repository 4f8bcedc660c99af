/*
 * Drives RestageSignedArchive against real folders and checks what each outcome leaves on disk and
 * reports as events. The fixture writes a zip into a stage folder, pins stage and parent, and
 * restages with values that fit unless a RestageCall overrides one. Tests then compare the names
 * in the parent folder: a success leaves payload and control record, a refusal leaves nothing, and
 * a simulated stop leaves remains for the next restage to deal with. Fault injectors installed
 * through a test seam act at checkpoints inside the restage. The later tests cover release(),
 * which drops the record and removes the stage.
 */
#include "transactions/archive_restage.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "platform/access_check.h"
#include "platform/test_seam.h"
#include "recording_event_sink.h"
#include "restage_test_support.h"
#include "scratch_directory.h"
#include "throwaway_user.h"
#include "transactions/restage_control_record.h"
#include "transactions/windows_archive_restage_error.h"
#include "transactions/windows_transaction_journal_error.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using testing::BuildZipFixture;
using testing::kRestagePackageId;
using testing::kRestageTransactionId;
using testing::RestageFailure;
using testing::ZipFixtureEntry;

constexpr auto kProtected = RestageAuthority::installerProtected;
// restage() takes the signed descriptor digest from this exact text, so a call that passes any
// other manifest, even with one more space, no longer matches its binding.
const std::string kManifest = R"({"packageId":"com.brightfold.glowmere","version":"2.0.0"})";
const std::string kOtherTransactionId = "6fa459ea-ee8a-4ca4-894e-db77e160355e";

// Calls `action` at one checkpoint and lets the restage go on, as a concurrent change would.
class ActAtCheckpoint final : public WindowsTransactionFaultInjector {
 public:
  ActAtCheckpoint(RestageCheckpoint point, std::function<void()> action)
      : point_(point), action_(std::move(action)) {}
  using WindowsTransactionFaultInjector::checkpoint;
  // Counts each pass through the chosen checkpoint but acts on the first one only. A checkpoint
  // such as archiveChunkCopied is reached once per chunk, so `hits` can exceed the number of
  // actions run.
  void checkpoint(RestageCheckpoint point) override {
    if (point == point_) {
      ++hits;
      if (action_) {
        // The member is emptied before the call, so the action cannot run a second time, not even
        // if it reaches this checkpoint itself.
        std::exchange(action_, nullptr)();
      }
    }
  }

  int hits = 0;

 private:
  RestageCheckpoint point_;
  std::function<void()> action_;
};

// What one restage of the fixture's stage differs in.
struct RestageCall {
  std::int64_t length = -1;  // the artifact's when negative
  std::string manifest = kManifest;
  std::string artifactSha = {};  // the artifact's when empty
  std::string packageId = kRestagePackageId;
  ArchiveRestageLimits limits = kArchiveRestageHardBounds;
  // Held by reference: a clock passed here must stay alive while the call is in use.
  const platform::Clock& clock = platform::SystemClock();
  const platform::CredentialSnapshot* caller = nullptr;  // root when none
  std::string transactionId = kRestageTransactionId;
  // Answers whether the transaction with a given id is still open; the remains of an open one must
  // be left alone.
  RestageTransactionOpen transactionOpen = {};
};

class ArchiveRestageTest : public ::testing::Test {
 public:
  // A skip here also keeps the test body from running, so the tests below can rely on root and on
  // both folders being there.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the protected restage descriptor gives objects to root";
    }
    fs::create_directory(stage_);
    fs::create_directory(parent_);
    // The entries cover different paths of the extraction: a deflated file, small files, a file
    // whose folders `a` and `a/b` have no entry of their own and so must be created on the way,
    // and an explicit empty folder.
    writeArtifact(BuildZipFixture({{"bin/tool", std::string(70000, 't'), MZ_DEFLATED},
                                   {"readme.txt", "hello"},
                                   {"a/b/c.txt", "abc"},
                                   {"empty/"}}));
  }

  void writeArtifact(const std::string& bytes) {
    // Kept in memory as well, because restage() derives the signed length and digest from it. A
    // test that changes only the file on disk thereby makes the file differ from what was signed.
    artifact_ = bytes;
    std::ofstream(stage_ / ".verna_lift_artifact.zip", std::ios::binary | std::ios::trunc) << bytes;
  }

  // Builds the request from the fixture and the overrides. The descriptor digest comes from
  // kManifest and not from call.manifest, which is how a changed manifest turns into a binding
  // mismatch; length and digest of the artifact follow artifact_ unless the call sets them.
  ArchiveRestageResult restage(const RestageCall& call = {}) {
    // Both directories pinned by one walk each, as the authorizers pin them.
    const platform::FileHandle stage = PinDirectoryPath(stage_.string()).handle;
    const PinnedDirectory parent = PinDirectoryPath(parent_.string());
    const std::string artifactDigest =
        call.artifactSha.empty() ? RestageSha256Hex(artifact_) : call.artifactSha;
    return RestageSignedArchive(
        {.stage = stage,
         .restageParent = parent,
         .transactionId = call.transactionId,
         .packageId = call.packageId,
         .descriptorSha256 = RestageSha256Hex(kManifest),
         .artifactSha256 = artifactDigest,
         .artifactLength = call.length < 0 ? static_cast<std::int64_t>(artifact_.size()) : call.length,
         .releaseManifestText = call.manifest,
         .authority = kProtected,
         .caller = call.caller,
         .limits = call.limits,
         .clock = call.clock,
         .transactionOpen = call.transactionOpen});
  }

  // The names directly inside the parent folder, as a set because directory iteration has no
  // defined order.
  std::set<std::string> parentNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string payloadPath(const ArchiveRestageResult& result, const char* relative) const {
    return result.payloadRootPath() + "/" + relative;
  }

  // Must stay the first member: stage_ and parent_ are initialized from its path, and members are
  // initialized in declaration order.
  testing::ScratchDirectory scratch_;
  fs::path stage_ = scratch_.path() / "verna_lift_stage_app";
  fs::path parent_ = scratch_.path() / "install";
  std::string artifact_;
  const std::string recordName_ = RestageControlRecordName(kRestageTransactionId);
};

// Follows a successful restage through its whole life: payload and record side by side, the seal's
// contents, then release(), which removes the record and the stage but keeps the payload.
TEST_F(ArchiveRestageTest, RestagesTheSignedArchiveIntoASealedProtectedPayload) {
  ArchiveRestageResult result = restage();
  const RestagedPayloadSeal& sealed = result.payloadSeal();
  const std::string payloadName = RestagePayloadDirectoryName(sealed.nonce);

  EXPECT_EQ(result.payloadRootPath(), (parent_ / payloadName).string());
  EXPECT_EQ(parentNames(), (std::set<std::string>{payloadName, recordName_}));
  EXPECT_EQ(fs::file_size(payloadPath(result, "bin/tool")), 70000U);
  // This folder is only implied by `a/b/c.txt`, so its mode comes from the restage and not from an
  // archive entry.
  EXPECT_EQ(fs::status(payloadPath(result, "a/b")).permissions(), fs::perms(0755));
  std::vector<std::string> paths;
  for (const auto& entry : sealed.seal.entries) {
    paths.push_back(entry.path + ":" + entry.kind);
  }
  // Seven paths from four archive entries, since `a`, `a/b` and `bin` are sealed as directories
  // too. The comparison is ordered, so it also fixes the order of the seal's entries.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"a:directory", "a/b:directory", "a/b/c.txt:file", "bin:directory",
                                      "bin/tool:file", "empty:directory", "readme.txt:file"}));

  std::vector<platform::FileHandle> handles;
  // Computes the seal again from the folder on disk; an equal digest shows that the result
  // describes what was really written.
  EXPECT_EQ(ComputePayloadSealAtPath(result.parentAuthority(), payloadName, kRestagePackageId,
                                     sealed.descriptorSha256, sealed.artifactSha256, handles)
                .payloadSealSha256,
            result.payloadSealSha256());
  EXPECT_TRUE(result.rootAuthority().valid());

  result.release();
  EXPECT_EQ(parentNames(), (std::set<std::string>{payloadName}));
  EXPECT_FALSE(fs::exists(stage_));
  // A second release must change nothing: the payload stays and no error is raised for the record
  // and stage already gone.
  result.release();
  EXPECT_EQ(parentNames(), (std::set<std::string>{payloadName}));

  // A default-constructed result owns no payload, so its accessors must throw instead of returning
  // an empty path or handle.
  const ArchiveRestageResult empty;
  EXPECT_EQ(RestageFailure([&] { empty.payloadRootPath(); }), restage_message::kResultEmpty);
  EXPECT_EQ(RestageFailure([&] { empty.rootAuthority(); }), restage_message::kRootAuthorityEmpty);
}

// Each row breaks one value of the binding and names the message and event id it must cause; event
// 0 means that none is reported. After each refusal the parent is empty and the artifact is still
// in the stage.
TEST_F(ArchiveRestageTest, RefusesAWrongBindingAndRemovesWhatItCreated) {
  struct Row {
    const char* name;
    std::function<void(ArchiveRestageTest&)> act;
    std::string_view expected;
    std::uint32_t event;
  };
  const std::vector<Row> rows = {
      {"manifest not canonical",
       [](ArchiveRestageTest& test) { test.restage({.manifest = kManifest + " "}); },
       restage_message::kBindingInvalid, 1044},
      {"manifest of another digest",
       [](ArchiveRestageTest& test) { test.restage({.manifest = R"({"packageId":"x"})"}); },
       restage_message::kBindingInvalid, 1044},
      {"artifact one byte shorter than signed",
       [](ArchiveRestageTest& test) {
         // The signed length is raised instead of the file being cut: for a file of n bytes the
         // request says n + 1, so the file is one byte short.
         test.restage({.length = static_cast<std::int64_t>(test.artifact_.size()) + 1});
       },
       restage_message::kRetainedLengthChanged, 1044},
      {"artifact content other than signed",
       [](ArchiveRestageTest& test) { test.restage({.artifactSha = std::string(64, 'f')}); },
       restage_message::kCopyMismatch, 0},
      {"archive with a traversal entry",
       [](ArchiveRestageTest& test) {
         // From the payload root, `a/../../escape` climbs one folder too far and would land in
         // parent_. Keep this row last, because writeArtifact replaces artifact_ for whatever runs
         // after it.
         test.writeArtifact(BuildZipFixture({{"ok.txt", "fine"}, {"a/../../escape", "x"}}));
         test.restage();
       },
       restage_message::kTraversal, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Created anew for each row, so the count below covers that row's events alone.
    testing::RecordingEventSink events;
    EXPECT_EQ(RestageFailure([&] { row.act(*this); }), row.expected);
    EXPECT_TRUE(parentNames().empty());
    EXPECT_TRUE(fs::exists(stage_ / ".verna_lift_artifact.zip"));
    ASSERT_EQ(events.events.size(), row.event == 0 ? 0U : 1U);
    if (row.event != 0) {
      EXPECT_EQ(events.events.front().id, row.event);
    }
  }
  EXPECT_FALSE(fs::exists(scratch_.path() / "escape"));
}

// Each row changes something on disk at one checkpoint while the restage is running. The restage
// must notice it at a later step, fail with the row's message and remove what it had created,
// including the altered objects.
TEST_F(ArchiveRestageTest, RefusesTamperingBetweenSteps) {
  struct Row {
    const char* name;
    RestageCheckpoint checkpoint;
    std::function<void(ArchiveRestageTest&)> tamper;
    std::string_view expected;
    std::vector<std::uint32_t> events;
  };
  // Finds the payload by being the directory in the parent, as its name holds a nonce that the
  // test cannot know before the restage returns. Gives an empty path when there is none yet.
  const auto onlyPayload = [](ArchiveRestageTest& test) {
    for (const auto& entry : fs::directory_iterator(test.parent_)) {
      if (entry.is_directory()) {
        return entry.path();
      }
    }
    return fs::path();
  };
  const std::vector<Row> rows = {
      // The retained artifact lost its only name: its identity is refused before it is compared.
      {"artifact replaced while copied",
       RestageCheckpoint::archiveChunkCopied,
       [](ArchiveRestageTest& test) {
         // The replacement has the same bytes, so comparing content could not reveal it. The
         // rename puts a different file under the name and leaves the open one with no link.
         std::ofstream(test.stage_ / "other.zip", std::ios::binary) << test.artifact_;
         fs::rename(test.stage_ / "other.zip", test.stage_ / ".verna_lift_artifact.zip");
       },
       journal_message::kHardLinkRejected,
       {}},
      {"copy opened to others",
       RestageCheckpoint::archiveCopyCreated,
       [](ArchiveRestageTest& test) {
         // The copy is found by its extension, since its name is not known here. Mode 0757 adds
         // write permission for others.
         for (const auto& entry : fs::directory_iterator(test.parent_)) {
           if (entry.path().extension() == ".zip") {
             fs::permissions(entry.path(), fs::perms(0757));
           }
         }
       },
       restage_message::kAceMaskChanged,
       {1037}},
      {"payload root given away",
       RestageCheckpoint::payloadRootCreated,
       [&onlyPayload](ArchiveRestageTest& test) { fs::permissions(onlyPayload(test), fs::perms(0777)); },
       restage_message::kAceMaskChanged,
       {1037}},
      {"extracted file changed",
       RestageCheckpoint::payloadFileExtracted,
       [&onlyPayload](ArchiveRestageTest& test) {
         // Appends to every file extracted so far; as the action runs once, that is at the first
         // pass through the checkpoint.
         for (const auto& entry : fs::recursive_directory_iterator(onlyPayload(test))) {
           if (entry.is_regular_file()) {
             std::ofstream(entry.path(), std::ios::app) << "!";
           }
         }
       },
       restage_message::kPayloadDiffers,
       {}},
      {"file planted in the payload",
       RestageCheckpoint::payloadExtracted,
       [&onlyPayload](ArchiveRestageTest& test) { std::ofstream(onlyPayload(test) / "planted.dll") << "x"; },
       restage_message::kPayloadDiffers,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeArtifact(artifact_);
    testing::RecordingEventSink sink;
    ActAtCheckpoint tamper(row.checkpoint, [&] { row.tamper(*this); });
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(tamper);
    try {
      restage();
      ADD_FAILURE() << "the tampered restage succeeded";
    } catch (const std::runtime_error& error) {
      // Caught as std::runtime_error because the rows expect messages from both journal_message
      // and restage_message.
      EXPECT_EQ(error.what(), row.expected);
    }
    EXPECT_TRUE(parentNames().empty());
    std::vector<std::uint32_t> events;
    for (const auto& event : sink.events) {
      events.push_back(event.id);
    }
    EXPECT_EQ(events, row.events);
  }
}

TEST_F(ArchiveRestageTest, RefusesBytesBeyondTheSignedLengthAsTheyArrive) {
  // The entry is not deflated: 150000 equal letters would shrink to a size that fits into one
  // chunk, and the test needs the copy to take several.
  writeArtifact(BuildZipFixture({{"random", std::string(150000, 'r')}}));
  // Adds 1 MiB to the file after the first chunk is copied. artifact_ stays as it was, so the
  // request still carries the length and digest of the shorter archive.
  ActAtCheckpoint grow(RestageCheckpoint::archiveChunkCopied, [this] {
    std::ofstream(stage_ / ".verna_lift_artifact.zip", std::ios::binary | std::ios::app)
        << std::string(1 << 20, 'g');
  });
  const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(grow);
  EXPECT_EQ(RestageFailure([&] { restage(); }), restage_message::kCopyMismatch);
  // The signed bytes end inside the third chunk, which already reaches past them: it is never written.
  EXPECT_EQ(grow.hits, 2);
  EXPECT_TRUE(parentNames().empty());
}

// Stops a restage at each checkpoint in turn and lets a second one run into what is left. Remains
// of a transaction that is over must vanish, whichever transaction comes next; those of one still
// open must survive beside the new payload and record.
TEST_F(ArchiveRestageTest, NextRestageRemovesTheLeftoversOfAStopAtEachCheckpoint) {
  // Who restages into the parent next: the stopped transaction again, or another one, while the
  // stopped one is over or still open.
  struct Next {
    const char* name;
    std::string transactionId;
    bool stoppedStillOpen;
  };
  const Next nexts[] = {{"the same transaction", kRestageTransactionId, false},
                        {"another transaction", kOtherTransactionId, false},
                        {"another transaction while the stopped one is open", kOtherTransactionId, true}};
  // Relies on the checkpoints being numbered from 0 without gaps up to payloadSealed.
  // restageReleased is reached in release() and not in restage(), so it has a test of its own
  // below.
  for (std::uint32_t number = 0; number <= static_cast<std::uint32_t>(RestageCheckpoint::payloadSealed);
       ++number) {
    for (const Next& next : nexts) {
      SCOPED_TRACE(std::to_string(number) + ", " + next.name);
      {
        testing::StopAtCheckpoint stop(static_cast<RestageCheckpoint>(number));
        const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stop);
        EXPECT_THROW(restage(), std::runtime_error);
      }
      // Taken after the stop and before the next restage. It becomes the expectation: kept whole
      // when the stopped transaction is open, emptied when it is over, and then extended by the
      // two names the new restage adds.
      std::set<std::string> expected = parentNames();
      EXPECT_FALSE(expected.empty());
      if (!next.stoppedStillOpen) {
        expected.clear();
      }
      ArchiveRestageResult result = restage(
          {.transactionId = next.transactionId, .transactionOpen = [&next](std::string_view transactionId) {
             // Only the stopped transaction's id is ever reported as open.
             return next.stoppedStillOpen && transactionId == kRestageTransactionId;
           }});
      expected.insert(RestagePayloadDirectoryName(result.payloadSeal().nonce));
      expected.insert(RestageControlRecordName(next.transactionId));
      EXPECT_EQ(parentNames(), expected);
      result.release();
      for (const auto& entry : fs::directory_iterator(parent_)) {
        fs::remove_all(entry.path());
      }
      // release() removed the stage, so the next round needs a new one with the same artifact.
      fs::create_directory(stage_);
      writeArtifact(artifact_);
    }
  }
}

// The stopped attempt used the same transaction id and therefore the same record name, but another
// package. The mismatch must be refused with event 1035 while the remains stay untouched, so the
// check has to come before any clean-up.
TEST_F(ArchiveRestageTest, ARecordOfAnotherPackageStopsTheRestageBeforeItCreatesAnything) {
  // An earlier attempt of the same transaction for another package, stopped after its copy.
  {
    testing::StopAtCheckpoint stopEarly(RestageCheckpoint::archiveCopyCreated);
    const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stopEarly);
    EXPECT_THROW(restage({.packageId = "com.other"}), std::runtime_error);
  }
  const std::set<std::string> leftovers = parentNames();

  // Created after the stopped attempt, so that only the events of the second restage are counted.
  testing::RecordingEventSink sink;
  EXPECT_EQ(RestageFailure([&] { restage(); }), restage_message::kRecordBindingChanged);
  EXPECT_EQ(parentNames(), leftovers);
  ASSERT_EQ(sink.events.size(), 1U);
  EXPECT_EQ(sink.events.front().id, 1035U);
}

// Each row gives release() one reason not to remove the stage. It must not throw: it leaves the
// stage, reports a single event 1045 and still removes the control record.
TEST_F(ArchiveRestageTest, ReleaseRemovesTheStageOnlyWithinItsBoundsAndReportsWhatItLeaves) {
  // The stage holds what a user wrote; removing it runs while the target lock is held.
  struct Row {
    const char* name;
    ArchiveRestageLimits limits;
    // Zero in the rows that do not test the time limit.
    std::chrono::milliseconds tick;
    std::function<void(ArchiveRestageTest&)> before;
  };
  const ArchiveRestageLimits fewEntries = [] {
    ArchiveRestageLimits limits = kArchiveRestageHardBounds;
    // Eight is enough for the archive with its four entries and seven sealed paths, but not for
    // the stage, which holds 21 files: the artifact and the 20 written below.
    limits.maxEntries = 8;
    return limits;
  }();
  const std::vector<Row> rows = {
      {"more entries than the archive may have", fewEntries, {}, {}},
      {"longer than ten seconds", kArchiveRestageHardBounds, std::chrono::seconds(2), {}},
      {"stage parent writable by its group",
       kArchiveRestageHardBounds,
       {},
       [](ArchiveRestageTest& test) { fs::permissions(test.scratch_.path(), fs::perms(0775)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::create_directories(stage_);
    writeArtifact(artifact_);
    for (int index = 0; index < 20; ++index) {
      std::ofstream(stage_ / ("left-by-the-user-" + std::to_string(index))) << "x";
    }
    const testing::FakeClock clock(row.tick);
    ArchiveRestageResult result = restage({.limits = row.limits, .clock = clock});
    if (row.before) {
      // Runs between restage and release: the restage still sees the strict folder mode, and only
      // the removal meets the loosened one.
      row.before(*this);
    }
    testing::RecordingEventSink sink;
    EXPECT_NO_THROW(result.release()) << "the application's stage is the caller's to clean";
    EXPECT_TRUE(fs::exists(stage_));
    ASSERT_EQ(sink.events.size(), 1U);
    EXPECT_EQ(sink.events.front().id, 1045U);
    EXPECT_EQ(parentNames(), (std::set<std::string>{result.payloadDirectoryName()})) << "the record is gone";
    // Undoes the mode change of the last row and, with the payload removed next, gives each row an
    // empty parent to start from.
    fs::permissions(scratch_.path(), fs::perms(0700));
    fs::remove_all(parent_ / result.payloadDirectoryName());
  }
}

// With a caller given, the stage must belong to that caller. A stage owned by root is refused
// before anything is created; one owned by the caller inside a folder of root's is installed, but
// release() leaves it in place and reports it.
TEST_F(ArchiveRestageTest, TakesAndRemovesOnlyAStageOfTheCallersOwn) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const platform::CredentialSnapshot caller{user.uid(), user.gid(), {}};
  // A folder of root's, as a link swapped in for the caller's stage would lead to.
  try {
    restage({.caller = &caller});
    ADD_FAILURE() << "a stage of root's was taken as the caller's";
  } catch (const WindowsArchiveRestageError& error) {
    EXPECT_EQ(std::string(error.what()), restage_message::kStageParentNotOwnerControlled);
  }
  EXPECT_TRUE(parentNames().empty());

  // The caller's stage, moved into a folder only root controls: installed, but not root's to remove.
  ::chown(stage_.c_str(), user.uid(), user.gid());
  ArchiveRestageResult result = restage({.caller = &caller});
  testing::RecordingEventSink sink;
  EXPECT_NO_THROW(result.release());
  EXPECT_TRUE(fs::exists(stage_));
  ASSERT_EQ(sink.events.size(), 1U);
  EXPECT_EQ(sink.events.front().id, 1045U);
}

// A group-writable parent folder makes the first release leave the stage. Once the mode is strict
// again, a second release on the same result removes it, so a result must remember that its stage
// is still there. The event count stays at 1 because the successful retry reports nothing.
TEST_F(ArchiveRestageTest, ALaterReleaseFinishesRemovingTheStage) {
  ArchiveRestageResult result = restage();
  fs::permissions(scratch_.path(), fs::perms(0775));
  testing::RecordingEventSink sink;
  result.release();
  EXPECT_TRUE(fs::exists(stage_));
  fs::permissions(scratch_.path(), fs::perms(0700));
  result.release();
  EXPECT_FALSE(fs::exists(stage_));
  EXPECT_EQ(sink.events.size(), 1U);
}

TEST_F(ArchiveRestageTest, AStopAtReleaseKeepsThePayloadAndItsRecord) {
  // Installed before the restage, yet it only takes effect in release(), the one place here that
  // reaches this checkpoint.
  testing::StopAtCheckpoint stop(RestageCheckpoint::restageReleased);
  const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stop);
  ArchiveRestageResult result = restage();
  const std::string payloadName = RestagePayloadDirectoryName(result.payloadSeal().nonce);
  EXPECT_THROW(result.release(), std::runtime_error);
  // Destroys the state of the interrupted result; neither this nor the failed release may take
  // away the payload or its record.
  result = ArchiveRestageResult();
  EXPECT_EQ(parentNames(), (std::set<std::string>{payloadName, recordName_}));
}

}  // namespace
}  // namespace hoistwarden::transactions
