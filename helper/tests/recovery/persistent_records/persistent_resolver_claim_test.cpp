/*
 * Checks how one resolver process at a time gains the claim on a transaction, from the claim's
 * text form up to the lock that guards it. The codec, comparison and naming tests work on values
 * in memory; the fixture tests run against a registry and a global namespace in a scratch
 * directory and need root. There, SetUp stores one prepared record, acquiring writes a claim
 * beside it, and consuming marks that claim as used up. Since the outcome depends on whether the
 * stored resolver still runs, rival resolvers are real forked processes that stay parked until
 * they are killed.
 */
#include "recovery/persistent_records/persistent_resolver_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error_message.h"
#include "parked_process.h"
#include "persistent_index_fixture.h"
#include "platform/process_start_identity.h"
#include "platform/registry_store.h"
#include "recovery/persistent_records/resolver_claim_mutex.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

namespace fs = std::filesystem;
using testing::ErrorMessage;
using testing::Replaced;
using testing::SampleTransactionRecord;
using Error = WindowsPersistentRecoveryError;

std::int64_t ClaimStartIdentityOf(pid_t pid) {
  std::int64_t identity = 0;
  EXPECT_EQ(platform::ReadProcessStartIdentity(pid, identity), 0);
  return identity;
}

// The start identity is read from the system at the time of the call, so `resolver` must still
// exist then. Equal process and nonce give equal claims, which lets the test process rebuild the
// claim a parked child has made and compare the two.
PersistentResolverClaim ClaimOf(pid_t resolver, char nonce = 'A') {
  PersistentResolverClaim claim;
  claim.transactionId = testing::kTransactionId;
  claim.resolverProcessId = static_cast<std::uint64_t>(resolver);
  claim.resolverProcessStartIdentity = ClaimStartIdentityOf(resolver);
  claim.callerProcessId = 5151;
  claim.callerProcessStartIdentity = 77;
  claim.claimNonce = std::string(43, nonce);
  claim.state = "claimed";
  return claim;
}

TEST(PersistentResolverClaimCodecTest, EncodesCanonicallyAndRefusesEveryOtherText) {
  const PersistentResolverClaim claim = ClaimOf(::getpid());
  const std::string good = EncodePersistentResolverClaim(claim);
  // The expected prefix pins both the member order and the absence of whitespace, so a change to
  // either in the encoder fails here even if decoding still round-trips.
  EXPECT_TRUE(
      good.starts_with("{\"callerProcessId\":5151,\"callerProcessStartIdentity\":77,\"claimNonce\":"));
  EXPECT_EQ(DecodePersistentResolverClaim(good), claim);
  struct Row {
    const char* name;
    std::string text;
    std::string_view message;
  };
  // Most rows change the good text in one place, so that the expected message can be put down to
  // that change alone. 65537 is 64 * 1024 + 1, the first length beyond the limit, and 4294967296
  // is 2^32, the first value that no longer fits in 32 bits. The added space leaves valid JSON
  // with the same content, yet it is refused because it is not the canonical form.
  const std::vector<Row> rows = {
      {"empty", "", persistent_message::kClaimLengthInvalid},
      {"longer than 64 KiB", std::string(65537, ' '), persistent_message::kClaimLengthInvalid},
      {"space after a colon", Replaced(good, "\"state\":", "\"state\": "),
       persistent_message::kClaimNotCanonical},
      {"a ninth member", Replaced(good, "{\"callerProcessId\"", "{\"a\":1,\"callerProcessId\""),
       persistent_message::kRecordFieldsInvalid},
      {"caller id as a string", Replaced(good, "\"callerProcessId\":5151", "\"callerProcessId\":\"5151\""),
       persistent_message::kClaimCorrupt},
      {"not JSON", "[", persistent_message::kClaimCorrupt},
      {"another state", Replaced(good, "\"claimed\"", "\"released\""), persistent_message::kClaimInvalid},
      {"schema 2", Replaced(good, "\"schemaVersion\":1", "\"schemaVersion\":2"),
       persistent_message::kClaimInvalid},
      {"caller id beyond 32 bits",
       Replaced(good, "\"callerProcessId\":5151", "\"callerProcessId\":4294967296"),
       persistent_message::kClaimInvalid},
      {"caller start identity 0",
       Replaced(good, "\"callerProcessStartIdentity\":77", "\"callerProcessStartIdentity\":0"),
       persistent_message::kClaimInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<Error>([&] { DecodePersistentResolverClaim(row.text); }), row.message);
  }
}

// The results are 0 when the candidate may hold the claim, 1 when another resolver holds it and 2
// when it was consumed. The last argument tells whether the stored claim's resolver still runs:
// with `other` stored, true gives 1 and false gives 0.
TEST(PersistentResolverClaimCodecTest, ComparesAStoredClaimWithACandidate) {
  const PersistentResolverClaim candidate = ClaimOf(::getpid());
  PersistentResolverClaim other = candidate;
  other.claimNonce = std::string(43, 'B');
  PersistentResolverClaim consumed = other;
  consumed.state = "consumed";
  PersistentResolverClaim foreign = other;
  foreign.transactionId = "3f2b8c1e-5d4a-4b6c-9e8f-000000000000";
  EXPECT_EQ(CompareResolverClaims(std::nullopt, candidate, true), 0);
  EXPECT_EQ(CompareResolverClaims(candidate, candidate, true), 0);
  EXPECT_EQ(CompareResolverClaims(other, candidate, true), 1);
  EXPECT_EQ(CompareResolverClaims(other, candidate, false), 0);
  // A consumed claim gives 2 although its resolver is gone; without this, the end of the resolver
  // would open the transaction to a second one.
  EXPECT_EQ(CompareResolverClaims(consumed, candidate, false), 2);
  EXPECT_EQ(ErrorMessage<Error>([&] { CompareResolverClaims(foreign, candidate, false); }),
            persistent_message::kClaimTransactionChanged);
  // The candidate is validated even when no claim is stored, so an empty slot does not let a
  // malformed claim through.
  PersistentResolverClaim invalid = candidate;
  invalid.resolverProcessId = 0;
  EXPECT_EQ(ErrorMessage<Error>([&] { CompareResolverClaims(std::nullopt, invalid, false); }),
            persistent_message::kClaimInvalid);
}

TEST(ResolverClaimMutexNameTest, NamesOneMutexPerPreparationOfATransaction) {
  const PersistentTransactionRecord record = SampleTransactionRecord();
  PersistentTransactionRecord prepared = record;
  prepared.recoveryReadyNonce = std::string(43, 'M');
  const std::string name = ResolverClaimMutexFileName(record, false);
  EXPECT_TRUE(name.starts_with("VernaLift-ResolverClaim-")) << name;
  EXPECT_TRUE(name.ends_with(".lock"));
  // The prefix has 24 characters and the suffix 5, which leaves 64 between them that depend on the
  // record. Changing only the ready nonce changes the name, so two preparations of one transaction
  // do not share a lock.
  EXPECT_EQ(name.size(), std::string("VernaLift-ResolverClaim-.lock").size() + 64);
  EXPECT_NE(ResolverClaimMutexFileName(prepared, false), name);
  // `substr(24)` cuts off the prefix just checked; the portable name must carry the same 64
  // characters and suffix behind its own prefix.
  EXPECT_EQ(ResolverClaimMutexFileName(record, true), "VernaLift-PortableResolverClaim-" + name.substr(24));
}

class ResolverClaimTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so the tests may dereference `index_` without
  // checking it. The record has to be created first because a claim is refused for a transaction
  // that has none.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
    index_.emplace(policy_, -1, true, scratch_.roots());
    index_->createRecord(SampleTransactionRecord(testing::kTransactionId, "prepared"));
  }

  // Reads the value straight from the transaction's key instead of going through an acquire, which
  // could itself change what is stored. The key must exist, which the record made in SetUp
  // ensures.
  std::optional<PersistentResolverClaim> storedClaim() const {
    const std::optional<platform::OwnedRegKey> key =
        OpenTransactionKey(index_->registryKey(), testing::kTransactionId, std::nullopt, false);
    return ReadResolverClaimValue(*key, testing::kTransactionId);
  }

  fs::path claimValue() const {
    return scratch_.indexKeyDirectory(policy_) / testing::kTransactionId / "ResolverClaim.value";
  }

  // An acquire by a process of its own, with a fresh index as that process would open it.
  char acquireInChild(char nonce) const {
    // The constructor returns only once the child has reported, and the destructor kills and reaps
    // it when this method returns. A claim the child won therefore belongs to a dead process by
    // the time the caller looks at it. The report is '0' plus the result, so '1' means held by
    // another, while 'x' means the acquire raised. `ClaimOf` must run inside the child, where
    // `getpid` names that child.
    const testing::ParkedProcess other([&] {
      const PersistentTransactionIndex index(policy_, -1, false, scratch_.roots());
      return static_cast<char>('0' + AcquireResolverClaim(index, ClaimOf(::getpid(), nonce)));
    });
    return other.report();
  }

  // Members are destroyed in reverse order, so the index goes before the scratch object deletes
  // the directory it works in.
  testing::PersistentIndexScratch scratch_;
  trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
  std::optional<PersistentTransactionIndex> index_;
};

// Follows one claim through its life: won by a child, refused to this process while the child
// runs, taken over after its death, and finally consumed. The steps build on each other, since
// each starts from the claim the previous one left in the registry.
TEST_F(ResolverClaimTest, IsHeldByALiveResolverTakenOverAfterItDiedAndConsumedForGood) {
  testing::ParkedProcess first([&] {
    const PersistentTransactionIndex index(policy_, -1, false, scratch_.roots());
    return static_cast<char>('0' + AcquireResolverClaim(index, ClaimOf(::getpid(), 'A')));
  });
  ASSERT_EQ(first.report(), '0');
  const PersistentResolverClaim firstClaim = ClaimOf(first.pid(), 'A');
  EXPECT_EQ(storedClaim(), firstClaim);

  const PersistentResolverClaim own = ClaimOf(::getpid(), 'B');
  EXPECT_EQ(AcquireResolverClaim(*index_, own), 1) << "the first resolver still runs";
  EXPECT_EQ(storedClaim(), firstClaim);

  // `kill` also reaps the child, so no zombie remains under its id when the next acquire looks for
  // the recorded resolver.
  first.kill();
  EXPECT_EQ(AcquireResolverClaim(*index_, own), 0) << "the first resolver is gone";
  EXPECT_EQ(storedClaim(), own);
  struct stat before {};
  ASSERT_EQ(::stat(claimValue().c_str(), &before), 0);
  // Repeating an acquire with the identical claim succeeds without storing it anew; the unchanged
  // inode shows that the value's file was not replaced.
  EXPECT_EQ(AcquireResolverClaim(*index_, own), 0) << "the same candidate again";
  struct stat after {};
  ASSERT_EQ(::stat(claimValue().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "nothing was written";
  EXPECT_EQ(acquireInChild('C'), '1') << "another resolver while this one runs";

  PersistentResolverClaim otherNonce = own;
  // Process and start identity still match here, so the refusal rests on the nonce alone. The
  // stored claim must stay untouched by the failed attempt.
  otherNonce.claimNonce = std::string(43, 'Z');
  EXPECT_FALSE(ConsumeResolverClaim(*index_, otherNonce));
  EXPECT_EQ(storedClaim(), own);
  EXPECT_TRUE(ConsumeResolverClaim(*index_, own));
  EXPECT_EQ(storedClaim()->state, "consumed");
  EXPECT_FALSE(ConsumeResolverClaim(*index_, own));

  // Consumption is final for the former holder, for the same process with a new nonce and for
  // another process alike.
  EXPECT_EQ(AcquireResolverClaim(*index_, own), 2);
  EXPECT_EQ(AcquireResolverClaim(*index_, otherNonce), 2);
  EXPECT_EQ(acquireInChild('D'), '2');
}

TEST_F(ResolverClaimTest, AResolverIdGivenToAnotherProcessHoldsNothing) {
  const std::optional<platform::OwnedRegKey> key =
      OpenTransactionKey(index_->registryKey(), testing::kTransactionId, std::nullopt, true);
  // The recorded id runs, but it is another process than the one recorded: another start identity.
  PersistentResolverClaim reused = ClaimOf(::getpid(), 'R');
  // An id alone does not identify a process, as the system reuses ids. Shifting the start identity
  // by one describes an earlier process with this id, so the child's acquire must treat the holder
  // as gone and answer '0' although the id is in use.
  reused.resolverProcessStartIdentity += 1;
  WriteResolverClaimValue(*key, reused);
  EXPECT_EQ(acquireInChild('C'), '0');
  EXPECT_NE(storedClaim(), reused);
}

TEST_F(ResolverClaimTest, RefusesStoredClaimsThatAreNotThisTransactionsOwn) {
  const std::optional<platform::OwnedRegKey> key =
      OpenTransactionKey(index_->registryKey(), testing::kTransactionId, std::nullopt, true);
  PersistentResolverClaim foreign = ClaimOf(::getpid());
  foreign.transactionId = "3f2b8c1e-5d4a-4b6c-9e8f-000000000000";
  const std::string good = EncodePersistentResolverClaim(ClaimOf(::getpid()));
  struct Row {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    std::string_view message;
  };
  // The first three rows are refused for the value's size or type; the string row carries a
  // perfectly good claim, so only its type is wrong. The last row is a well-formed claim too, but
  // it names a transaction other than the one whose key it lies under.
  const std::vector<Row> rows = {
      {"one byte beyond 64 KiB", platform::kRegBinary, std::string(65537, ' '),
       persistent_message::kClaimValueInvalid},
      {"empty", platform::kRegBinary, "", persistent_message::kClaimValueInvalid},
      {"a string value", platform::kRegSz, good, persistent_message::kClaimValueInvalid},
      {"an unknown state", platform::kRegBinary, Replaced(good, "\"claimed\"", "\"held\""),
       persistent_message::kClaimInvalid},
      {"another transaction's claim", platform::kRegBinary, EncodePersistentResolverClaim(foreign),
       persistent_message::kClaimBindingChanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row overwrites the value of the one before, so no reset is needed between them.
    ASSERT_EQ(platform::SetRegistryValue(*key, "ResolverClaim", row.type, row.bytes), 0);
    EXPECT_EQ(ErrorMessage<Error>([&] { AcquireResolverClaim(*index_, ClaimOf(::getpid(), 'Q')); }),
              row.message);
  }
}

TEST_F(ResolverClaimTest, NeedsTheRecordItClaims) {
  PersistentResolverClaim claim = ClaimOf(::getpid());
  claim.transactionId = "3f2b8c1e-5d4a-4b6c-9e8f-000000000001";
  EXPECT_EQ(ErrorMessage<Error>([&] { AcquireResolverClaim(*index_, claim); }),
            persistent_message::kResolverTransactionUnavailable);
  EXPECT_FALSE(ConsumeResolverClaim(*index_, claim));
  // The transaction is still unknown, yet the message is now about the claim: its form is checked
  // before the record is looked up.
  claim.claimNonce = "short";
  EXPECT_EQ(ErrorMessage<Error>([&] { AcquireResolverClaim(*index_, claim); }),
            persistent_message::kClaimInvalid);
}

TEST_F(ResolverClaimTest, AHolderKilledLetsTheNextWaiterIn) {
  const PersistentTransactionRecord record = SampleTransactionRecord();
  testing::ParkedProcess holder([&] {
    // Static storage keeps the mutex held after the lambda returns and the child parks. A local
    // one would be released on return, and the wait below would succeed. As SIGKILL runs no
    // destructors, the release after `holder.kill()` can only come from the end of the process.
    static std::optional<ResolverClaimMutex> held;
    held.emplace(record, false, scratch_.roots());
    return 'h';
  });
  ASSERT_EQ(holder.report(), 'h');
  EXPECT_EQ(ErrorMessage<Error>([&] { ResolverClaimMutex(record, false, scratch_.roots(), 200); }),
            persistent_message::kClaimMutexWaitFailed);
  holder.kill();
  EXPECT_EQ(ErrorMessage<Error>([&] { ResolverClaimMutex(record, false, scratch_.roots(), 200); }),
            testing::kNoError);
}

TEST_F(ResolverClaimTest, RefusesALockFileOrNamespaceThatSomebodyElseControls) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const PersistentTransactionRecord record = SampleTransactionRecord();
  const fs::path global = scratch_.roots().globalNamespace;
  const fs::path lockFile = global / ResolverClaimMutexFileName(record, false);
  // Made once, as the first mutex makes it.
  { const ResolverClaimMutex first(record, false, scratch_.roots()); }
  struct stat made {};
  ASSERT_EQ(::stat(lockFile.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, 0U);
  // The mask 07777 takes in the set-id and sticky bits besides the permissions, so none of those
  // may be set either.
  EXPECT_EQ(made.st_mode & 07777, 0600U);
  struct Row {
    const char* name;
    std::function<void()> plant;
  };
  // Each row spoils one property of a lock file or namespace that was accepted before. The links
  // lead to the genuine file, still root's and with mode 0600, so a check of owner and mode alone
  // would not notice them.
  const std::vector<Row> rows = {
      {"a lock file of another user",
       [&] { ASSERT_EQ(::chown(lockFile.c_str(), user.uid(), user.gid()), 0); }},
      {"a lock file others may write", [&] { ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0); }},
      {"a hard link", [&] { fs::create_hard_link(lockFile, global / "planted"); }},
      {"a symbolic link",
       [&] {
         fs::rename(lockFile, global / "planted");
         fs::create_symlink(global / "planted", lockFile);
       }},
      {"a directory",
       [&] {
         fs::remove(lockFile);
         fs::create_directory(lockFile);
       }},
      {"a namespace others may write", [&] { ASSERT_EQ(::chmod(global.c_str(), 0777), 0); }},
      {"a namespace of another user", [&] { ASSERT_EQ(::chown(global.c_str(), user.uid(), 0), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.plant();
    EXPECT_EQ(ErrorMessage<Error>([&] { ResolverClaimMutex(record, false, scratch_.roots(), 200); }),
              persistent_message::kClaimMutexUnavailable);
    // Rebuilding the namespace undoes whatever the row planted. The explicit chmod makes the mode
    // independent of the umask, and the mutex taken afterwards creates the lock file anew, which
    // the next row needs in place to alter.
    fs::remove_all(global);
    fs::create_directory(global);
    ASSERT_EQ(::chmod(global.c_str(), 0755), 0);
    { const ResolverClaimMutex again(record, false, scratch_.roots()); }
  }
}

TEST(PortableResolverClaimMutexTest, LivesInTheUsersOwnLocalNamespace) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const PersistentTransactionRecord record = SampleTransactionRecord();
  const testing::PersistentIndexScratch scratch;
  // The mutex is taken as the throwaway user, with the inherited runtime directory variable
  // removed so that it cannot decide where the lock goes. The file outlives the mutex, which is
  // why its place, owner and mode can be checked afterwards.
  EXPECT_EQ(user.run([&] {
    ::unsetenv("XDG_RUNTIME_DIR");
    return ErrorMessage<Error>([&] { ResolverClaimMutex(record, true, scratch.roots(), 200); });
  }),
            testing::kNoError);
  const fs::path lockFile =
      user.runtimeDirectory() / "verna-lift/local" / ResolverClaimMutexFileName(record, true);
  struct stat status {};
  ASSERT_EQ(::stat(lockFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user.uid());
  EXPECT_EQ(status.st_mode & 07777, 0600U);
}

}  // namespace
}  // namespace hoistwarden::recovery
