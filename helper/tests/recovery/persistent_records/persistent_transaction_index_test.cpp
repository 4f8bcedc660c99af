/*
 * Runs the persistent transaction index against a scratch registry whose keys are directories,
 * with a ".security" file for the descriptor and a value file for the record. The common pattern
 * is to create a sample record through one index, change the mode, owner, descriptor or stored
 * bytes behind its back, then open another index on the same roots and compare the error message
 * of a read. The lock tests instead keep one index and hand its lock to reads and writes. The
 * creation tests kill a child at successive system calls and check what a later reader and the
 * recovery find.
 */
#include "recovery/persistent_records/persistent_transaction_index.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "parked_process.h"
#include "persistent_index_fixture.h"
#include "platform/registry_store.h"
#include "recording_event_sink.h"
#include "recovery/checks/recovery_site.h"
#include "recovery/persistent_records/persistent_index_leftovers.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "system_call_kill.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

namespace fs = std::filesystem;
using testing::ErrorMessage;
using testing::SampleTransactionRecord;
using Error = WindowsPersistentRecoveryError;

// Truncates in place, so an existing sidecar keeps its owner and mode and a test changes nothing
// but the descriptor text.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A process that waits to be killed, with the given credentials (root's when none).
testing::ParkedProcess CallerProcess(std::optional<uid_t> uid = std::nullopt, gid_t gid = 0,
                                     std::vector<gid_t> groups = {}) {
  return testing::ParkedProcess([&] {
    // Groups go first and the user id last, because once setresuid has given up root the other two
    // calls would be refused. With no uid the condition stops at its first operand and the child
    // keeps root's credentials.
    const bool dropped = !uid || (::setgroups(groups.size(), groups.data()) == 0 &&
                                  ::setresgid(gid, gid, gid) == 0 && ::setresuid(*uid, *uid, *uid) == 0);
    return dropped ? 'p' : 'x';
  });
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// roots and no record.
class PersistentIndexTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so the chown, chmod and
  // setresuid calls below can count on root.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
  }

  // The transaction key of the sample record, created with its record.
  platform::OwnedRegKey createSample(const trust::WindowsHelperPolicy& policy) {
    // The arguments after the policy are the caller's pidfd, with -1 for no caller, and whether to
    // create the index key when it is missing.
    const PersistentTransactionIndex index(policy, -1, true, scratch_.roots());
    index.createRecord(SampleTransactionRecord());
    platform::OwnedRegKey key;
    // Opens the key by its path, past the index, so that a test can store values the index itself
    // would refuse to write. The check is an EXPECT because a fatal assertion needs a function
    // that returns void.
    EXPECT_EQ(platform::OpenRegistryKey(scratch_.roots().registry, platform::RegistryView::view64,
                                        "SOFTWARE\\VernaLift\\Transactions\\" +
                                            PersistentIndexBindingDigest(policy.texts()) + "\\" +
                                            std::string(testing::kTransactionId),
                                        key),
              0);
    return key;
  }

  std::string readMessage(const trust::WindowsHelperPolicy& policy, int callerPidfd = -1) {
    // The index is opened again for every call, so the audit sees the mode, owner and descriptor
    // as they are now. Opening and reading share one lambda because either may throw; the result
    // is kNoError when neither does.
    return ErrorMessage<Error>([&] {
      PersistentTransactionIndex(policy, callerPidfd, false, scratch_.roots())
          .readRecord(testing::kTransactionId);
    });
  }

  testing::PersistentIndexScratch scratch_;
  trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
};

TEST_F(PersistentIndexTest, KeepsRecordsUnderAKeyOfThePolicysBindingMadeForRootAlone) {
  createSample(policy_);
  const fs::path index = scratch_.indexKeyDirectory(policy_);
  // Both levels are checked, because the index key and the transaction key are created separately
  // and one could be right while the other is not.
  for (const fs::path& key : {index, index / testing::kTransactionId}) {
    SCOPED_TRACE(key.string());
    struct stat status {};
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0U);
    EXPECT_EQ(status.st_gid, 0U);
    // The mask keeps the set-user-id, set-group-id and sticky bits as well, so 0700 here also
    // means that none of those is set.
    EXPECT_EQ(status.st_mode & 07777, 0700U);
    std::ifstream sidecar(key / ".security");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sidecar), {}), kPersistentIndexSddl);
  }
  // Opened without create mode, which shows that the record is found through the stored key and
  // not through anything the first index object remembers.
  const PersistentTransactionIndex reopened(policy_, -1, false, scratch_.roots());
  EXPECT_EQ(reopened.readRecord(testing::kTransactionId), SampleTransactionRecord());
}

TEST_F(PersistentIndexTest, PoliciesDifferingOnlyInTheirServiceSeeDifferentIndexes) {
  createSample(policy_);
  const trust::WindowsHelperPolicy other = testing::PersistentPolicy("hoistwarden-other");
  EXPECT_NE(PersistentIndexBindingDigest(other.texts()), PersistentIndexBindingDigest(policy_.texts()));
  // Opening a missing index without create mode does not throw. The object then has an invalid
  // key, reads report no record and writes are refused, as the next three checks show.
  const PersistentTransactionIndex absent(other, -1, false, scratch_.roots());
  EXPECT_FALSE(absent.registryKey().valid());
  EXPECT_EQ(absent.readRecord(testing::kTransactionId), std::nullopt);
  EXPECT_EQ(ErrorMessage<Error>([&] { absent.writeRecord(SampleTransactionRecord()); }),
            persistent_message::kIndexUnavailable);
  // Create mode gives the second policy an index of its own. It is empty although the first policy
  // already holds a record with the same transaction id, since the binding digest is part of the
  // key path.
  const PersistentTransactionIndex created(other, -1, true, scratch_.roots());
  EXPECT_EQ(created.readRecord(testing::kTransactionId), std::nullopt);
}

TEST_F(PersistentIndexTest, RefusesKeysThatAnyoneButRootCouldChange) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  struct Row {
    const char* name;
    std::function<void(const fs::path& index)> change;
    std::string_view message;
  };
  // The returned function owns a copy of the text, because it is called from the table long after
  // the argument of this lambda is gone.
  const auto sidecar = [](std::string text) {
    return [text](const fs::path& index) { WriteFile(index / ".security", text); };
  };
  // In the descriptors P marks a protected list, KA is full key access, KR is read access, and SY,
  // BA and BU are SYSTEM, Administrators and Users. The deny entry passes because it only takes
  // rights away. Mode 0703 gives others write and search while the owner stays root, so that row
  // tests the mode apart from the ownership. The untouched row shows that the setup alone causes
  // no refusal.
  const std::vector<Row> rows = {
      {"untouched", [](const fs::path&) {}, testing::kNoError},
      {"index key owned by a user",
       [&](const fs::path& index) { ASSERT_EQ(::chown(index.c_str(), user.uid(), 0), 0); },
       persistent_message::kIndexOwnerInvalid},
      {"transaction key owned by a user",
       [&](const fs::path& index) {
         // The index key above stays root's, so this refusal has to come from the audit of the
         // transaction key.
         ASSERT_EQ(::chown((index / testing::kTransactionId).c_str(), user.uid(), 0), 0);
       },
       persistent_message::kIndexOwnerInvalid},
      {"index key others may write",
       [](const fs::path& index) { ASSERT_EQ(::chmod(index.c_str(), 0703), 0); },
       persistent_message::kIndexUntrustedWrite},
      {"descriptor granting Users set value", sidecar("O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2;;;BU)"),
       persistent_message::kIndexUntrustedWrite},
      {"descriptor with a deny entry", sidecar("O:BAG:BAD:P(D;;KA;;;BU)(A;;KA;;;SY)(A;;KA;;;BA)"),
       testing::kNoError},
      {"descriptor owned by a user", sidecar("O:S-1-22-1-4242G:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)"),
       persistent_message::kIndexOwnerInvalid},
      {"descriptor not protected", sidecar("O:BAG:BAD:(A;;KA;;;SY)(A;;KA;;;BA)"),
       persistent_message::kIndexOwnerInvalid},
      {"descriptor without entries", sidecar("O:BAG:BAD:P"), persistent_message::kIndexLacksFullControl},
      {"Administrators may only read", sidecar("O:BAG:BAD:P(A;;KA;;;SY)(A;;KR;;;BA)"),
       persistent_message::kIndexLacksFullControl},
      {"descriptor missing", [](const fs::path& index) { fs::remove(index / ".security"); },
       persistent_message::kIndexDescriptorUnavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new scratch registry for each row, since the changes are not undone and an earlier one
    // would otherwise decide the later results.
    const testing::PersistentIndexScratch scratch;
    const PersistentTransactionIndex created(policy_, -1, true, scratch.roots());
    created.createRecord(SampleTransactionRecord());
    row.change(scratch.indexKeyDirectory(policy_));
    EXPECT_EQ(
        ErrorMessage<Error>([&] {
          // A second index does the check, because `created` was opened before the change was
          // made.
          PersistentTransactionIndex(policy_, -1, false, scratch.roots()).readRecord(testing::kTransactionId);
        }),
        row.message);
  }
}

TEST_F(PersistentIndexTest, RefusesEveryCallerThatMayWriteTheKey) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  createSample(policy_);
  // Root's group may write the keys: still only root's, so the audit passes, but a member may write.
  for (const fs::path& key :
       {scratch_.indexKeyDirectory(policy_), scratch_.indexKeyDirectory(policy_) / testing::kTransactionId}) {
    // Mode 0770 on both levels leaves the owner and group at root. What differs between the cases
    // below is therefore the credentials of the caller and not the state of the keys.
    ASSERT_EQ(::chmod(key.c_str(), 0770), 0);
  }
  EXPECT_EQ(readMessage(policy_), testing::kNoError) << "no caller";
  {
    // Root is refused too: the rule asks whether the caller may write the key, not whether the
    // caller is trusted.
    const testing::ParkedProcess root = CallerProcess();
    EXPECT_EQ(readMessage(policy_, root.pidfd()), persistent_message::kIndexWritableByCaller)
        << "a root caller";
  }
  {
    // The user is neither the owner nor in group 0, and the "other" bits of 0770 are empty, so
    // this caller has no write access.
    const testing::ParkedProcess plain = CallerProcess(user.uid(), user.gid());
    EXPECT_EQ(readMessage(policy_, plain.pidfd()), testing::kNoError) << "a user caller";
  }
  {
    // The uid and primary gid match the case before; the supplementary group 0 alone turns the
    // answer into a refusal. A check of the primary gid only would miss this caller.
    const testing::ParkedProcess member = CallerProcess(user.uid(), user.gid(), {0});
    EXPECT_EQ(readMessage(policy_, member.pidfd()), persistent_message::kIndexWritableByCaller)
        << "a member of root's group";
  }
  testing::ParkedProcess gone = CallerProcess(user.uid(), user.gid());
  // The pidfd stays open after the process has ended, but there are no credentials left to read.
  // The index must refuse then, not go on as if there were no caller.
  gone.kill();
  EXPECT_EQ(readMessage(policy_, gone.pidfd()), persistent_message::kIndexCallerTokenUnavailable)
      << "a caller that ended";
}

TEST_F(PersistentIndexTest, ReadsOnlyRecordValuesOfTheRightTypeAndSize) {
  const platform::OwnedRegKey key = createSample(policy_);
  // A valid record of exactly 1048576 bytes: the target path takes up the room.
  PersistentTransactionRecord large = SampleTransactionRecord();
  const std::size_t base = EncodePersistentTransactionRecord(large).size();
  // The 5 stands for the leading slash and the four characters of "/app". With a 16-character hint
  // the run of letters is 1048576 - base + 11 long and the new hint 1048576 - base + 16, so the
  // text grows by exactly the room that was left. The last component stays "app" because the
  // record's journal is checked against the target.
  large.targetPathHint = "/" + std::string(1048576 - base + large.targetPathHint.size() - 5, 'a') + "/app";
  const std::string largeText = EncodePersistentTransactionRecord(large);
  // Fatal, because the row for the largest accepted size proves nothing if the text misses the
  // limit.
  ASSERT_EQ(largeText.size(), 1048576U);
  struct Row {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    std::string_view message;
  };
  const std::vector<Row> rows = {
      {"empty", platform::kRegBinary, "", persistent_message::kIndexValueInvalid},
      {"one byte too long", platform::kRegBinary, std::string(1048577, ' '),
       persistent_message::kIndexValueInvalid},
      {"a string value", platform::kRegSz, EncodePersistentTransactionRecord(SampleTransactionRecord()),
       persistent_message::kIndexValueInvalid},
      {"1048576 bytes", platform::kRegBinary, largeText, testing::kNoError},
      {"a record of another policy", platform::kRegBinary,
       [] {
         PersistentTransactionRecord other = SampleTransactionRecord();
         // The encoder accepts this record, so the refusal comes from the index comparing it with
         // its own policy.
         other.policyId = "policy-2";
         return EncodePersistentTransactionRecord(other);
       }(),
       persistent_message::kIndexBindingChanged},
      {"a record of another helper", platform::kRegBinary,
       [] {
         PersistentTransactionRecord other = SampleTransactionRecord();
         // Again a record that is valid by itself. The helper identity has its own message, apart
         // from the one for the policy id.
         other.helperEndpointIdentitySha256 = std::string(64, 'f');
         return EncodePersistentTransactionRecord(other);
       }(),
       persistent_message::kEndpointBindingChanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row overwrites the same value through the raw key, so no cleanup is needed between
    // rows and the encoder's checks are bypassed.
    ASSERT_EQ(platform::SetRegistryValue(key, "Record", row.type, row.bytes), 0);
    EXPECT_EQ(readMessage(policy_), row.message);
  }
  // The last row left another helper's record behind, so the large one is stored again before its
  // whole content is compared.
  ASSERT_EQ(platform::SetRegistryValue(key, "Record", platform::kRegBinary, largeText), 0);
  EXPECT_EQ(
      PersistentTransactionIndex(policy_, -1, false, scratch_.roots()).readRecord(testing::kTransactionId),
      large);
  // A key that exists without its value is an error, unlike a missing index, which reads as no
  // record. Creation must therefore never leave such a key behind.
  fs::remove(scratch_.indexKeyDirectory(policy_) / testing::kTransactionId / "Record.value");
  EXPECT_EQ(readMessage(policy_), persistent_message::kIndexValueInvalid) << "no value";
}

// A write under the lock takes the journal check of the read before it only for a record with the same
// journal binding: a record bound otherwise is checked again and refused.
TEST_F(PersistentIndexTest, AWriteUnderTheLockChecksAJournalBindingTheReadDidNotVerify) {
  createSample(policy_);
  const PersistentTransactionIndex index(policy_, -1, false, scratch_.roots());
  const PersistentTransactionLock lock = index.lockTransaction(testing::kTransactionId);
  ASSERT_TRUE(lock.valid());
  // This read is the one that verifies the journal binding for the lock. The optional may be
  // dereferenced because the sample record was created above.
  const PersistentTransactionRecord read = *index.readRecord(lock, testing::kTransactionId);
  PersistentTransactionRecord next = read;
  // The journal text is unchanged, so its digest no longer matches and the digest check answers
  // first.
  next.journalSha256 = std::string(64, '0');
  EXPECT_EQ(ErrorMessage<Error>([&] { index.writeRecord(lock, next); }),
            persistent_message::kJournalDigestBindingInvalid);
  next = read;
  // Digest and journal agree again here, but the journal names the former executor, so the refusal
  // comes from the comparison of journal and record.
  next.executorProcessId += 1;
  EXPECT_EQ(ErrorMessage<Error>([&] { index.writeRecord(lock, next); }),
            persistent_message::kDirectoryJournalBindingInvalid);
  // Neither refused write changed the stored record.
  EXPECT_EQ(index.readRecord(lock, testing::kTransactionId), read);
}

TEST_F(PersistentIndexTest, ReadsAndWritesUnderTheLockThroughTheKeyItAuditedWhenTaken) {
  createSample(policy_);
  const std::string otherId = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
  const PersistentTransactionIndex index(policy_, -1, false, scratch_.roots());
  // Create mode concerns the index key: an index opened without it can still add a transaction
  // once that key exists.
  index.createRecord(SampleTransactionRecord(otherId));
  PersistentTransactionRecord next = SampleTransactionRecord();
  next.recordState = "cancelling";
  next.schemaVersion = 3;
  {
    const PersistentTransactionLock lock = index.lockTransaction(testing::kTransactionId);
    ASSERT_TRUE(lock.valid());
    EXPECT_EQ(index.readRecord(lock, testing::kTransactionId), SampleTransactionRecord());
    // The lock belongs to one transaction. The other record exists and is valid, so the refusal is
    // about the lock.
    EXPECT_EQ(ErrorMessage<Error>([&] { index.readRecord(lock, otherId); }),
              persistent_message::kIndexBindingChanged)
        << "another transaction's lock";
    index.writeRecord(lock, next);
  }
  // The record was handed over with schema 3 and is read back with schema 4, so a write under the
  // lock stores the newer schema whatever the caller passed.
  next.schemaVersion = 4;
  EXPECT_EQ(index.readRecord(testing::kTransactionId), next);
  EXPECT_EQ(index.readRecord(otherId), SampleTransactionRecord(otherId));

  const fs::path key = scratch_.indexKeyDirectory(policy_) / testing::kTransactionId;
  // The index object has been open since before this change, so the refusal shows that taking a
  // lock audits the transaction key afresh.
  ASSERT_EQ(::chmod(key.c_str(), 0703), 0);
  EXPECT_EQ(ErrorMessage<Error>([&] { index.lockTransaction(testing::kTransactionId); }),
            persistent_message::kIndexUntrustedWrite)
      << "others may write the key";
  // The mode is put right first, so that the next refusal can only come from the descriptor.
  ASSERT_EQ(::chmod(key.c_str(), 0700), 0);
  WriteFile(key / ".security", "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2;;;BU)");
  EXPECT_EQ(ErrorMessage<Error>([&] { index.lockTransaction(testing::kTransactionId); }),
            persistent_message::kIndexUntrustedWrite)
      << "a descriptor granting Users set value";

  const PersistentTransactionIndex absent(testing::PersistentPolicy("hoistwarden-other"), -1, false,
                                          scratch_.roots());
  // Taking a lock in a missing index yields an invalid lock instead of an error. Callers have to
  // test valid(), or rely on the read that finds nothing and the write that throws.
  const PersistentTransactionLock none = absent.lockTransaction(testing::kTransactionId);
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(absent.readRecord(none, testing::kTransactionId), std::nullopt);
  EXPECT_EQ(ErrorMessage<Error>([&] { absent.writeRecord(none, SampleTransactionRecord()); }),
            persistent_message::kIndexUnavailable);
}

TEST_F(PersistentIndexTest, RefusesIdsThatAreNotLowerCaseVersion4) {
  const PersistentTransactionIndex index(policy_, -1, true, scratch_.roots());
  // The ids break the rule by upper case, by version digit 1 in place of 4, and by a path prefix.
  // The id becomes the last part of the key path, so it has to be checked before it is used as a
  // name.
  for (const std::string_view id :
       {"3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F", "3f2b8c1e-5d4a-1b6c-9e8f-1a2b3c4d5e6f",
        "../3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ErrorMessage<Error>([&] { index.readRecord(id); }), persistent_message::kTransactionIdInvalid);
  }
  PersistentTransactionRecord record = SampleTransactionRecord();
  // A new record must carry the current schema, although a write to an existing one accepts schema
  // 3.
  record.schemaVersion = 3;
  EXPECT_EQ(ErrorMessage<Error>([&] { index.createRecord(record); }),
            persistent_message::kNewRecordSchemaInvalid);
}

// A helper killed at any system call of a transaction's creation leaves no transaction or one with
// its first record, never a key a reader takes for a corrupt record; what it left beside is removed
// once it is gone, the keys above the index that the first install on a machine creates included, and
// nothing of the transaction is left when it had no key.
TEST_F(PersistentIndexTest, ACreationKilledAtAnySystemCallLeavesNoTransactionOrOneWithItsRecord) {
  for (const testing::RegistryStart& start :
       testing::CreationStarts(scratch_.roots().registry, "an earlier install made the index",
                               [&] { PersistentTransactionIndex(policy_, -1, true, scratch_.roots()); })) {
    const testing::CreationKills kills = testing::KillCreationAtEachSystemCall(
        scratch_.roots(), start,
        // The prepare opens the index in create mode, then creates the transaction.
        [&] {
          PersistentTransactionIndex(policy_, -1, true, scratch_.roots())
              .createRecord(SampleTransactionRecord());
        },
        [&] {
          std::optional<PersistentTransactionRecord> read;
          EXPECT_EQ(ErrorMessage<Error>([&] {
                      read = PersistentTransactionIndex(policy_, -1, false, scratch_.roots())
                                 .readRecord(testing::kTransactionId);
                    }),
                    testing::kNoError);
          // A missing record falls back to the sample and passes; a record that is present must
          // equal the sample in full.
          EXPECT_EQ(read.value_or(SampleTransactionRecord()), SampleTransactionRecord());
          return read.has_value();
        });
    // Guards against a run whose kills all fall on one side: more than one point has to leave the
    // record and more than ten have to leave none.
    EXPECT_GT(kills.withRecord, 1) << start.name;
    EXPECT_GT(kills.points - kills.withRecord, 10) << start.name;
  }
}

using CreationRecoveryTest = testing::RecoverySiteTest;

// The same kills, each followed by what the next start does: the removal of what dead writers left,
// then the resolution of the transaction when it has a record. The old tree stays in place, no key is
// left without its record, a transaction with one ends rolled back, and nothing of it is left beside
// the target or in the index.
TEST_F(CreationRecoveryTest, ACreationKilledAtAnySystemCallEndsRolledBackWithTheOldTreeAndNothingLeft) {
  // Sorted, because directory iteration has no fixed order and the lists are compared as a whole.
  const auto names = [](const fs::path& directory) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const PersistentTransactionRecord record =
      site_->record(site_->advance(testing::SitePhase::created), "preparing");
  const fs::path indexKey = site_->transactionKeyPath().parent_path();
  // Both listings and the tree identity are taken before the first kill and serve as the expected
  // state after every round.
  const std::vector<std::string> indexBefore = names(indexKey);
  const std::vector<std::string> besideBefore = names(site_->parentPath());
  const transactions::PayloadIdentity oldTree = testing::PayloadIdentityNow(site_->targetPath());
  int killAt = 1;
  int withRecord = 0;
  for (;; ++killAt) {
    // Stops a creation that never reaches its end from looping forever.
    ASSERT_LT(killAt, 2000) << "the creation never finished";
    const testing::SystemCallKillEnd end =
        testing::SystemCallKill([&] { site_->index().createRecord(record); }, killAt);
    ASSERT_NE(end, testing::SystemCallKillEnd::failed) << "at system call " << killAt;
    SCOPED_TRACE("killed at system call " + std::to_string(killAt));
    // Runs before the read, as at a real start, so that a key without its record is already gone
    // when the reader looks.
    EXPECT_EQ(RemovePersistentIndexLeftovers(site_->roots()).error, 0);
    std::optional<PersistentTransactionRecord> read;
    EXPECT_EQ(ErrorMessage<Error>([&] {
                read = PersistentTransactionIndex(site_->policy(), -1, false, site_->roots())
                           .readRecord(testing::kTransactionId);
              }),
              testing::kNoError);
    EXPECT_EQ(fs::exists(site_->transactionKeyPath()), read.has_value()) << "a key without its record";
    if (read) {
      ++withRecord;
      PersistentRecoveryContext context(site_->policy(), site_->roots());
      const core::NativeInstallRecoveryResultV1 result =
          ResolvePersistentTransaction(context, testing::kTransactionId, false, -1, nullptr);
      EXPECT_EQ(std::make_pair(result.resultCode, result.verifiedOutcome),
                std::make_pair(std::string("rolledBack"), std::string("oldTarget")));
      EXPECT_EQ(site_->storedState(), "rolledBack");
      // The resolved transaction keeps its key with the state "rolledBack". It is removed so that
      // the next round creates the same id from nothing and the index listing matches again.
      fs::remove_all(site_->transactionKeyPath());
    }
    EXPECT_EQ(testing::PayloadIdentityNow(site_->targetPath()), oldTree);
    EXPECT_EQ(names(site_->parentPath()), besideBefore);
    EXPECT_EQ(names(indexKey), indexBefore);
    // Tested last, so the round in which no kill happened goes through the same checks as the
    // others.
    if (end == testing::SystemCallKillEnd::finished) {
      break;
    }
  }
  // The unkilled round counts as one with a record, so at least one killed creation must have left
  // its record too.
  EXPECT_GT(withRecord, 1);
  // At the end killAt equals the number of rounds. If round 40 finishes and 5 rounds had a record,
  // 35 left nothing and there were 39 kill points.
  EXPECT_GT(killAt - withRecord, 10);
  ::testing::Test::RecordProperty("kill_points", killAt - 1);
}

TEST(PersistentPortableIndexTest, ReportsTheStorageFailureWhenThePortableStoreCannotOpen) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to start a caller of another user";
  }
  // Set up before the index is opened, so that it receives the event raised by the failed opening.
  const testing::RecordingEventSink events;
  const std::string digest(64, 'a');
  const trust::WindowsHelperPolicy portable(
      {"p", "glowmere", "hoistwarden", "sha256", digest, "sha256", digest, digest}, {}, {"sameUserWritable"},
      {{"k", "ed25519", "AQ=="}}, {{"directoryReplace", "platformDirectory"}}, 1);
  const testing::PersistentIndexScratch scratch;
  // A caller of another user: the store refuses before it looks for any folder.
  const testing::ParkedProcess caller([] {
    return ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0 ? 'r' : 'x';
  });
  // Confirms that the child did change its ids; otherwise it would still run as the current user
  // and the expected refusal would not apply.
  ASSERT_EQ(caller.report(), 'r');
  EXPECT_EQ(ErrorMessage<std::runtime_error>(
                [&] { PersistentTransactionIndex(portable, caller.pidfd(), true, scratch.roots()); }),
            "portable transaction index: caller token is not the current user");
  // The failure is thrown to the caller and also reported as exactly one event.
  ASSERT_EQ(events.events.size(), 1U);
  EXPECT_EQ(events.events[0].id, 1022U);
}

}  // namespace
}  // namespace hoistwarden::recovery
