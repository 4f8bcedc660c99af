/*
 * Sweeps a parent directory for restage leftovers and checks that objects still owned by an open
 * transaction or a live restage stay. Rows plant records, payloads and archive copies, run the
 * sweep and compare the names left, the names reported as removed and the refusals. A live restage
 * is imitated by keeping a file handle open during the sweep, an open transaction by a set of ids
 * behind the callback. The report is then turned into events, which are compared too.
 */
#include "transactions/restage_leftover_sweep.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pinned_scratch_directory.h"
#include "recording_event_sink.h"
#include "restage_test_support.h"
#include "transactions/restage_control_record.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using testing::kRestageArtifactSha;
using testing::kRestageDescriptorSha;
using testing::kRestagePackageId;
using testing::MarkProtected;

constexpr auto kSweptAuthority = RestageAuthority::installerProtected;

// Two transactions and the nonces of their restages.
const std::string kSweptTransaction = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOpenTransaction = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
const std::string kSweptNonce = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string kOpenNonce = "9a6b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
// No planted record carries this nonce, so objects named after it are strays that cannot be traced
// to a transaction.
const std::string kUnnamedNonce = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

class RestageLeftoverSweepTest : public testing::PinnedScratchDirectory {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the protected restage descriptor gives objects to root";
    }
  }

  // A control record of `transactionId` naming `nonce`, as a restage writes it; the restage is live
  // while the returned handle stays open.
  platform::FileHandle record(const std::string& transactionId, const std::string& nonce) {
    return WriteRestageControlRecord(root_,
                                     {transactionId, nonce, kRestagePackageId, kRestageDescriptorSha,
                                      kRestageArtifactSha, std::string(kInstallerProtectedText)},
                                     kSweptAuthority, nullptr,
                                     BuildRestageCreateSecurityDescriptor(kSweptAuthority, nullptr));
  }

  // A payload directory (with a folder and a file) and an archive copy named after `nonce`.
  void payload(const std::string& nonce) {
    const std::string name = RestagePayloadDirectoryName(nonce);
    writeFile(name + "/bin/tool", "tool");
    writeFile(RestageArchiveCopyName(nonce), "zip");
    // All four objects are marked, the inner ones included, because the sweep also judges what
    // lies inside a payload. Rows that need a deviation change single modes afterwards.
    for (const std::string& path : {name, name + "/bin", name + "/bin/tool", RestageArchiveCopyName(nonce)}) {
      MarkProtected(pathOf(path));
    }
  }

  void protectedFile(const std::string& name, const std::string& content) {
    writeFile(name, content);
    MarkProtected(pathOf(name));
  }

  RestageSweepReport sweep(const std::set<std::string>& open = {}) {
    // The callback refers to `open` by reference, which is sound because the sweep runs and
    // returns within this call.
    const RestageTransactionOpen isOpen = [&open](std::string_view id) {
      return open.contains(std::string(id));
    };
    return SweepRestageLeftovers({.parent = root_,
                                  .authority = kSweptAuthority,
                                  .limits = kArchiveRestageHardBounds,
                                  .transactionOpen = isOpen});
  }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  void clear() {
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      // A link is removed as a link by remove_all and its target is not followed, which matters
      // for the row that plants one.
      fs::remove_all(entry.path());
    }
  }

  const std::string oldRecord_ = RestageControlRecordName(kSweptTransaction);
  const std::string oldPayload_ = RestagePayloadDirectoryName(kSweptNonce);
  const std::string oldCopy_ = RestageArchiveCopyName(kSweptNonce);
  const std::string strayPayload_ = RestagePayloadDirectoryName(kUnnamedNonce);
  const std::string strayCopy_ = RestageArchiveCopyName(kUnnamedNonce);
};

TEST_F(RestageLeftoverSweepTest, RemovesWhatNoOpenTransactionOrLiveRestageOwns) {
  struct Row {
    const char* name;
    std::function<void()> plant;
    std::set<std::string> open;
    std::set<std::string> left;
    std::size_t refused = 0;
  };
  // Handles a live restage keeps open while a row runs.
  std::vector<platform::FileHandle> held;
  // Names of lock files that belong to a target "app" and the open transaction. The rows with them
  // leave the set of open ids empty, so the lock file alone has to protect the strays.
  const std::string lock = DeriveJournalFileNames("app", kOpenTransaction).targetLockName;
  const std::string lockNext = DeriveJournalFileNames("app", kOpenTransaction).lockNextName;
  // A row gives what to plant, the ids reported as open, the names that must be left and the
  // number of refusals. An object may stay without being refused: live, open or foreign ones are
  // passed over in silence, while a refusal stands for something the sweep had to give up on.
  const std::vector<Row> rows = {
      {"a dead restage of a transaction without a record",
       [&] {
         // The returned handle is closed at once, which makes this restage dead. The live row
         // below plants the same objects and differs just in keeping the handle.
         record(kSweptTransaction, kSweptNonce);
         payload(kSweptNonce);
       },
       {},
       {}},
      {"a restage of an open transaction",
       [&] {
         record(kSweptTransaction, kSweptNonce);
         payload(kSweptNonce);
       },
       {kSweptTransaction},
       {oldRecord_, oldPayload_, oldCopy_}},
      {"a live restage",
       [&] {
         // Keeping the handle until the sweep is over is what marks the restage as live.
         held.push_back(record(kSweptTransaction, kSweptNonce));
         payload(kSweptNonce);
       },
       {},
       {oldRecord_, oldPayload_, oldCopy_}},
      {"a record being written by a dead restage", [&] { protectedFile(oldRecord_ + ".next", "{"); }, {}, {}},
      {"a record being written for an open transaction",
       [&] { protectedFile(oldRecord_ + ".next", "{"); },
       {kSweptTransaction},
       {oldRecord_ + ".next"}},
      {"a record being written by a live restage",
       [&] {
         protectedFile(oldRecord_ + ".next", "{");
         // The exclusive handle stands for a writer that is still at work. Without it this would
         // be the dead row above, where the same file is removed.
         held.push_back(OpenRelativeNoReparse(root_, oldRecord_ + ".next",
                                              {.kind = platform::OpenKind::nonDirectory, .exclusive = true}));
       },
       {},
       {oldRecord_ + ".next"}},
      {"a payload and a copy that no record names", [&] { payload(kUnnamedNonce); }, {}, {}},
      {"an unnamed payload while a target is locked",
       [&] {
         // The payload may belong to whoever holds the lock, and no record says otherwise, so a
         // lock in the parent keeps all strays. The next row expects the same while the lock is
         // still under its ".next" name.
         payload(kUnnamedNonce);
         protectedFile(lock, kOpenTransaction);
       },
       {},
       {strayPayload_, strayCopy_, lock}},
      {"an unnamed payload while a target lock is being taken",
       [&] {
         payload(kUnnamedNonce);
         protectedFile(lockNext, kOpenTransaction);
       },
       {},
       {strayPayload_, strayCopy_, lockNext}},
      {"an unnamed payload beside an open transaction's record naming another",
       [&] {
         // The open transaction's record can be read and names its own nonce, so the stray pair is
         // known not to be its payload and goes, while the named pair stays.
         record(kOpenTransaction, kOpenNonce);
         payload(kOpenNonce);
         payload(kUnnamedNonce);
       },
       {kOpenTransaction},
       {RestageControlRecordName(kOpenTransaction), RestagePayloadDirectoryName(kOpenNonce),
        RestageArchiveCopyName(kOpenNonce)}},
      {"objects the restage did not make",
       [&] {
         // These have the right names but not the marks of a restage: a directory with mode 0750,
         // a link in place of a payload, a record with mode 0640 and a copy owned by uid 1. They
         // are left alone and not counted as refused, so a matching name by itself is never enough
         // for removal.
         fs::create_directory(pathOf(strayPayload_));
         fs::permissions(pathOf(strayPayload_), fs::perms(0750));
         protectedFile("verna_lift_stage_app", "");
         fs::create_directory_symlink(pathOf("verna_lift_stage_app"), pathOf(oldPayload_));
         writeFile(oldRecord_, "{}");
         fs::permissions(pathOf(oldRecord_), fs::perms(0640));
         writeFile(strayCopy_, "zip");
         fs::permissions(pathOf(strayCopy_), fs::perms(0600));
         ASSERT_EQ(::chown(pathOf(strayCopy_).c_str(), 1, 1), 0);
       },
       {},
       {strayPayload_, "verna_lift_stage_app", oldPayload_, oldRecord_, strayCopy_}},
      // A restage killed between creating an object and applying its descriptor leaves it private to
      // the helper (0700 or 0600, its owner): still the helper's to remove.
      {"a dead restage's objects left at their creation mode",
       [&] {
         record(kSweptTransaction, kSweptNonce);
         payload(kSweptNonce);
         // Changes an inner folder, an inner file and the copy, while the payload root keeps its
         // protected rights: both states have to be accepted within one restage.
         fs::permissions(pathOf(oldPayload_ + "/bin"), fs::perms(0700));
         fs::permissions(pathOf(oldPayload_ + "/bin/tool"), fs::perms(0600));
         fs::permissions(pathOf(oldCopy_), fs::perms(0600));
       },
       {},
       {}},
      {"a payload root and a copy left at their creation mode that no record names",
       [&] {
         payload(kUnnamedNonce);
         // Here the payload root itself has the creation mode, and there is no record to vouch for
         // it.
         fs::permissions(pathOf(strayPayload_), fs::perms(0700));
         fs::permissions(pathOf(strayCopy_), fs::perms(0600));
       },
       {},
       {}},
      {"a dead restage's record being written, at its creation mode",
       [&] {
         // Empty, as if the restage had stopped before writing its first byte; the content of a
         // ".next" file is not needed to remove it.
         protectedFile(oldRecord_ + ".next", "");
         fs::permissions(pathOf(oldRecord_ + ".next"), fs::perms(0600));
       },
       {},
       {}},
      {"a creation-mode object of another owner inside a payload stays with its record",
       [&] {
         record(kSweptTransaction, kSweptNonce);
         payload(kSweptNonce);
         // The mode 0600 alone is accepted two rows of this kind earlier, so the foreign owner is
         // what causes the refusal. One such object keeps the whole payload, the copy and the
         // record, so a later sweep can still find them together.
         fs::permissions(pathOf(oldPayload_ + "/bin/tool"), fs::perms(0600));
         ASSERT_EQ(::chown(pathOf(oldPayload_ + "/bin/tool").c_str(), 1, 1), 0);
       },
       {},
       {oldRecord_, oldPayload_, oldCopy_},
       1},
      {"a record that cannot be read keeps every unnamed payload",
       [&] {
         // The unreadable record might name the stray nonce, so the strays cannot be shown to be
         // ownerless. The record counts as the one refusal.
         protectedFile(oldRecord_, "not a record");
         payload(kUnnamedNonce);
       },
       {},
       {oldRecord_, strayPayload_, strayCopy_},
       1},
      {"a payload whose inner rights were widened stays with its record",
       [&] {
         record(kSweptTransaction, kSweptNonce);
         payload(kSweptNonce);
         // The root of the payload is unchanged and the widened folder lies inside, so the rights
         // have to be checked through the tree before anything is removed.
         fs::permissions(pathOf(oldPayload_ + "/bin"), fs::perms(0777));
       },
       {},
       {oldRecord_, oldPayload_, oldCopy_},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clear();
    row.plant();
    // Taken after planting and before the sweep, to work out below which names went away.
    const std::set<std::string> before = names();
    // Created before the report is issued, since it has to be there when the events are raised.
    testing::RecordingEventSink sink;

    const RestageSweepReport report = sweep(row.open);
    // The handles must stay open through the sweep and be closed before the next row, or that row
    // would start with a live restage it did not ask for.
    held.clear();
    EXPECT_EQ(names(), row.left);
    EXPECT_EQ(report.refused.size(), row.refused) << (report.refused.empty() ? "" : report.refused.front());
    std::set<std::string> removed(report.removed.begin(), report.removed.end());
    std::set<std::string> gone;
    // What was planted minus what must be left is what the report has to name. Names are those
    // directly in the parent: a removed payload counts once, without its inner files.
    for (const std::string& name : before) {
      if (!row.left.contains(name)) {
        gone.insert(name);
      }
    }
    EXPECT_EQ(removed, gone);
    ReportRestageSweep(report, scratch_.path().string());
    std::vector<std::uint32_t> events;
    for (const testing::RecordedEvent& event : sink.events) {
      events.push_back(event.id);
    }
    std::vector<std::uint32_t> expected;
    // One event stands for all removals and one for all refusals, in that order. A row that
    // removes the record, payload and copy gives just 1014, the unreadable record just 1015, and a
    // live restage none.
    if (!gone.empty()) {
      expected.push_back(1014);
    }
    if (row.refused > 0) {
      expected.push_back(1015);
    }
    EXPECT_EQ(events, expected);
  }
}

TEST_F(RestageLeftoverSweepTest, LeavesAParentItCannotTrustOrListUntouched) {
  record(kSweptTransaction, kSweptNonce);
  payload(kSweptNonce);
  const std::set<std::string> planted = names();
  ArchiveRestageLimits few = kArchiveRestageHardBounds;
  // The parent holds three entries (record, payload and copy), one more than allowed, so listing
  // it already fails. The "." in the refusal stands for the parent itself.
  few.maxEntries = 2;
  const RestageTransactionOpen none = [](std::string_view) { return false; };
  EXPECT_EQ(SweepRestageLeftovers(
                {.parent = root_, .authority = kSweptAuthority, .limits = few, .transactionOpen = none})
                .refused,
            std::vector<std::string>{".: " + std::string(restage_message::kRecoveryEntries)});

  // With write access for everyone, others could swap entries during the sweep, so the parent is
  // refused as a whole. The limit case runs first, while the parent still has its original mode.
  fs::permissions(scratch_.path(), fs::perms(0777));
  EXPECT_EQ(sweep().refused,
            std::vector<std::string>{".: " + std::string(restage_message::kParentNotOwnerControlled)});
  // Covers both sweeps: neither refusal may come after part of the leftovers has been removed.
  EXPECT_EQ(names(), planted);
}

}  // namespace
}  // namespace hoistwarden::transactions
