/*
 * Runs the portable transaction store, its locator and the index above it on a real file system,
 * mostly as a throwaway user. The usual path is to make the user, run a lambda in a process of
 * that user, and compare the text it returns with `kDone` or an expected error. Checks inside such
 * a lambda throw instead of using gtest assertions, because a failure noted in another process
 * would not reach this one. Facts about the files left behind are then checked from the test
 * process. Policy, record and claim texts come from the shared samples, so a changed default there
 * shifts the expectations here.
 */
#include "recovery/persistent_records/portable_transaction_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fakes/fake_known_folders.h"
#include "platform/test_seam.h"
#include "portable_record_samples.h"
#include "recovery/persistent_records/persistent_transaction_index.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "recovery/portable_recovery/portable_transaction_locator.h"
#include "recovery/portable_store/crash_store_write_at.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "system_call_kill.h"
#include "throwaway_user.h"

namespace hoistwarden::recovery {
namespace {

using testing::FakeKnownFolders;
using testing::kTransactionId;
using testing::PortableClaimText;
using testing::PortablePolicy;
using testing::PortableRecordText;
using testing::ThrowawayUser;

// Returned by a lambda whose checks all held. An exception's text comes back in its place, so
// comparing with this value shows which check failed.
constexpr const char* kDone = "done";
constexpr std::string_view kOtherTransactionId = "11111111-2222-4333-8444-555555555555";

std::string StoreIndexText(std::string_view detail) {
  return std::string(portable_index_message::kPrefix) + std::string(detail);
}

// The user's local application-data folder, inside its own home.
std::string LocalAppDataOf(const ThrowawayUser& user) {
  return (user.home() / ".local" / "share").string();
}

// Makes the user's local application-data folder, the user's own and private.
void MakeLocalAppData(const ThrowawayUser& user) {
  const std::filesystem::path share = LocalAppDataOf(user);
  std::filesystem::create_directories(share);
  // The test process creates these folders, so they start out as its own. Both levels are handed
  // over, and the mode is set explicitly because the one given at creation depends on the umask.
  for (const std::filesystem::path& folder : {share.parent_path(), share}) {
    ASSERT_EQ(::chown(folder.c_str(), user.uid(), user.gid()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  }
}

std::filesystem::path StoreRootOf(const ThrowawayUser& user) {
  return std::filesystem::path(LocalAppDataOf(user)) / kPortableStoreRootName;
}

// With `create` false the store is opened without making any folder. A `callerPidfd` of -1 stands
// for no caller process to check.
std::unique_ptr<PortableTransactionFolderStore> OpenStore(const ThrowawayUser& user, bool create,
                                                          std::string releaseKeyId = "release-2026",
                                                          int callerPidfd = -1) {
  return PortableTransactionFolderStore::open(PortablePolicy(std::move(releaseKeyId)), callerPidfd, create,
                                              FakeKnownFolders(LocalAppDataOf(user)));
}

// Each check inside the user's process reports its failure as text; `kDone` when all held.
std::string Expect(bool held, const std::string& what) {
  if (!held) {
    throw std::runtime_error("failed: " + what);
  }
  return kDone;
}

// Only a `std::exception` becomes text. When the action passes, the result "no error" differs from
// each expected message, so a refusal that did not happen fails the comparison.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// The expressions are turned into text for the message, which therefore names the failed
// comparison but not its values. Commas inside an argument must sit within parentheses, or the
// preprocessor splits it.
#define REQUIRE_EQ(actual, expected) Expect((actual) == (expected), #actual " == " #expected)

TEST(PortableTransactionStore, KeepsTransactionsAsTheUser) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  EXPECT_EQ(user.run([&] {
    {
      // Never used: nothing is created, transactions are absent or unavailable.
      const auto store = OpenStore(user, false);
      // A store opened without `create` treats a missing root as having no transactions: reads
      // give an empty optional, while the writes below are refused.
      REQUIRE_EQ(store->readRecord(kTransactionId), std::nullopt);
      REQUIRE_EQ(store->readResolverClaim(kTransactionId), std::nullopt);
      REQUIRE_EQ(ErrorOf([&] { store->updateRecord(kTransactionId, PortableRecordText("prepared")); }),
                 StoreIndexText(portable_index_message::kRecordUnavailable));
      REQUIRE_EQ(ErrorOf([&] { store->createTransaction(kTransactionId, PortableRecordText()); }),
                 StoreIndexText(portable_index_message::kTransactionDirectoryUnavailable));
      // Checked after the reads and the refused writes, to show that none of them made the root on
      // the side.
      REQUIRE_EQ(std::filesystem::exists(StoreRootOf(user)), false);
    }
    const auto store = OpenStore(user, true);
    store->createTransaction(kTransactionId, PortableRecordText());
    // The text is identical to the stored one, so it is the existing transaction folder that
    // causes the refusal, not a difference in content.
    REQUIRE_EQ(ErrorOf([&] { store->createTransaction(kTransactionId, PortableRecordText()); }),
               StoreIndexText(portable_index_message::kComponentExists));
    store->updateRecord(kTransactionId, PortableRecordText("prepared"));
    // The default text is in state "preparing", a step back from "prepared". The read that follows
    // shows that the refused update left the stored record alone.
    REQUIRE_EQ(ErrorOf([&] { store->updateRecord(kTransactionId, PortableRecordText()); }),
               StoreIndexText(portable_index_message::kUpdateNotForward));
    REQUIRE_EQ(store->readRecord(kTransactionId), PortableRecordText("prepared"));
    store->writeResolverClaim(kTransactionId, PortableClaimText());
    // A claim can be written again as it moves from "claimed" to "consumed", and a read then gives
    // the later text.
    store->writeResolverClaim(kTransactionId, PortableClaimText("consumed"));
    REQUIRE_EQ(store->readResolverClaim(kTransactionId), PortableClaimText("consumed"));
    // A claim lives with an existing transaction. This id was never created, so there is nowhere
    // to put it.
    REQUIRE_EQ(ErrorOf([&] { store->writeResolverClaim(kOtherTransactionId, PortableClaimText()); }),
               StoreIndexText(portable_index_message::kResolverTransactionUnavailable));
    // Ids have to be lower-case version 4 UUIDs. This one fails for its capitals, the next for its
    // third group "1b6c", which would have to begin with 4.
    REQUIRE_EQ(ErrorOf([&] { store->readRecord("3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F"); }),
               StoreIndexText(portable_index_message::kTransactionIdInvalid));
    REQUIRE_EQ(ErrorOf([&] { store->readRecord("3f2b8c1e-5d4a-1b6c-9e8f-1a2b3c4d5e6f"); }),
               StoreIndexText(portable_index_message::kTransactionIdInvalid));
    {
      // Schema 3 records and installer records are not the portable store's.
      const std::string installer =
          std::string(PortableRecordText())
              .replace(PortableRecordText().find("directoryReplace"), 16, "windowsInno");
      // Offered under an id that is still unused, so the refusal comes from the record's kind and
      // not from an existing folder. The 16 above is the length of "directoryReplace".
      REQUIRE_EQ(ErrorOf([&] { store->createTransaction(kOtherTransactionId, installer); }),
                 StoreIndexText(portable_index_message::kRecordAuthorityChanged));
    }
    {
      // Another binding field opens another generation, which does not see the transaction.
      const auto other = OpenStore(user, true, "release-2027");
      // The release key id goes into the binding digest that names the generation folder. Opening
      // with the first key again still finds the record, so the two generations live side by side.
      REQUIRE_EQ(other->readRecord(kTransactionId), std::nullopt);
      REQUIRE_EQ(OpenStore(user, false)->readRecord(kTransactionId), PortableRecordText("prepared"));
    }
    return std::string(kDone);
  }),
            kDone);
  struct stat status {};
  for (const std::filesystem::path& path :
       {StoreRootOf(user), StoreRootOf(user) / ComputePortableIndexBindingSha256(PortablePolicy()) /
                               std::string(kTransactionId) / "record.json"}) {
    SCOPED_TRACE(path.string());
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, user.uid());
    // The mask 077 keeps the group and other bits: a mode of 0600 gives 0, while 0640 would leave
    // 040 and fail.
    EXPECT_EQ(status.st_mode & 077, 0U);
  }
}

// A transaction's creation killed at any system call leaves no transaction or one with its record: the
// next start, which opens the store, finds no transaction folder without its record and nothing of the
// killed creation beside.
TEST(PortableTransactionStore, ACreationKilledAtAnySystemCallLeavesNoTransactionOrOneWithItsRecord) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  const std::string reported = user.run([&] {
    // Opened before the loop, so that the counted system calls belong to the creation alone and
    // not to setting up the folders.
    const auto store = OpenStore(user, true);
    const std::filesystem::path generation =
        StoreRootOf(user) / ComputePortableIndexBindingSha256(PortablePolicy());
    int killAt = 1;
    int withRecord = 0;
    for (;; ++killAt) {
      const std::string at = "killed at system call " + std::to_string(killAt) + ": ";
      // An upper bound on the search: without it, a creation that never got to its end would keep
      // the loop running.
      Expect(killAt < 2000, "the creation finished");
      // Each round lets the creation run one system call further than the last. `finished` means
      // it completed before reaching call number `killAt`, which ends the loop.
      const testing::SystemCallKillEnd end = testing::SystemCallKill(
          [&] { store->createTransaction(kTransactionId, PortableRecordText()); }, killAt);
      Expect(end != testing::SystemCallKillEnd::failed, at + "the creation was traced");
      // This fresh open plays the part of the next start and clears what the killed creation left.
      // It has to come before the folder is listed below.
      const std::optional<std::string> record = OpenStore(user, false)->readRecord(kTransactionId);
      withRecord += record ? 1 : 0;
      Expect(!record || *record == PortableRecordText(), at + "the record is the one created");
      std::vector<std::string> entries;
      for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(generation)) {
        entries.push_back(entry.path().filename().string());
      }
      // Compares the whole listing, so a leftover temporary entry fails the check as surely as a
      // transaction folder without a record.
      Expect(entries == (record ? std::vector<std::string>{std::string(kTransactionId)}
                                : std::vector<std::string>{}),
             at + "the generation folder holds the transaction's folder with its record or nothing");
      // Each round needs an empty generation folder; otherwise the next creation would be refused
      // because the transaction exists.
      std::filesystem::remove_all(generation / std::string(kTransactionId));
      if (end == testing::SystemCallKillEnd::finished) {
        break;
      }
    }
    // `killAt` equals the number of rounds. The finished round always has a record, so more than
    // one means that some kill came after publication. With 40 rounds of which 5 had a record, 35
    // were killed before it, well above the 10 asked for.
    Expect(withRecord > 1 && killAt - withRecord > 10, "kills before and after the publication");
    // The last round finished without being killed, so it is left out of the count of kill points.
    return std::to_string(killAt - 1);
  });
  // Success reports a bare number and a failure reports a message, so text made only of digits
  // tells the two apart.
  EXPECT_TRUE(!reported.empty() && reported.find_first_not_of("0123456789") == std::string::npos) << reported;
  ::testing::Test::RecordProperty("kill_points", reported);
}

// Pins the digest that names a generation folder. If its input text changed, stores already on
// disk would be looked for under another name.
TEST(PortableTransactionStore, GenerationDigest) {
  const std::string portable = ComputePortableIndexBindingSha256(PortablePolicy());
  EXPECT_NE(portable, ComputePortableIndexBindingSha256(PortablePolicy("release-2027")));
  // Varies nothing but the roots, so the inequality below shows that the list of roots is part of
  // the digest.
  const auto privileged = [](std::vector<std::string> roots) {
    return trust::WindowsHelperPolicy(
        {"glowmere-release", "glowmere", "hoistwarden", "authenticodePublisher", "Brightfold Inc",
         "authenticodePublisher", "Brightfold Inc", testing::kPortableHelperDigest},
        std::move(roots), {"protectedApplication"}, {{"release-2026", "ed25519", "AQ=="}},
        {{"directoryReplace", "platformDirectory"}}, 1);
  };
  EXPECT_NE(ComputePortableIndexBindingSha256(privileged({"/opt/glowmere"})),
            ComputePortableIndexBindingSha256(privileged({"/opt/glowmere", "/opt/glowmere-beta"})));
  // The text itself, item by item.
  const trust::WindowsHelperPolicy policy = PortablePolicy();
  const trust::WindowsHelperPolicyTexts& t = policy.texts();
  std::string text = "portable-index-generation-v2\n";
  // A list is written as its item count followed by its items: "0" stands for the empty roots, and
  // the "1" before "sameUserWritable" for a list of one. The order is part of the format.
  for (const std::string& item :
       {t.policyId, t.applicationPackageId, t.helperServiceId, t.applicationSignerKind,
        t.applicationSignerValue, t.helperSignerKind, t.helperSignerValue, t.helperSha256, std::string("1"),
        std::string("0"), std::string("1"), std::string("sameUserWritable"), std::string("1"),
        std::string("release-2026"), std::string("ed25519"), std::string("AQ=="), std::string("1"),
        std::string("directoryReplace"), std::string("platformDirectory")}) {
    // The length in front keeps neighbouring items apart: "glowmere" becomes "8:glowmere" and a
    // newline, so moving a character from one item to the next changes the text.
    text += std::to_string(item.size()) + ":" + item + "\n";
  }
  EXPECT_EQ(portable, trust::Sha256Hex(text));
}

TEST(PortableTransactionStore, TwoProcessesCreateTheStoreAtOnce) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  // The local application-data folder exists, as on any desktop; the race is over the store's folders.
  MakeLocalAppData(user);
  // The pipe serves as a starting gate. Nothing is ever written to it; the racers wait for its end
  // of file.
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  std::vector<pid_t> racers;
  for (int racer = 0; racer < 2; ++racer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child first closes its copy of the write end, since a copy left open in a racer would
    // keep the end of file from arriving.
    if (child == 0) {
      ::close(gate[1]);
      // Groups go first and the user id last, because a process that has given up root may no
      // longer change its groups. Exit code 3 tells a failure here from code 1, a store that did
      // not open.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid(), user.gid(), user.gid()) != 0 ||
          ::setresuid(user.uid(), user.uid(), user.uid()) != 0) {
        ::_exit(3);
      }
      char byte = 0;
      // Blocks until the parent closes the last write end, then returns 0 and leaves the loop.
      // Only a read interrupted by a signal is repeated.
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      // No exception may leave the child, or it would unwind into the copied test runner. `_exit`
      // likewise avoids the exit handlers and buffered output inherited from the parent.
      try {
        OpenStore(user, true);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    racers.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // both start at once
  for (const pid_t racer : racers) {
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    // Both racers must succeed: the one that finds a folder already made by the other has to
    // accept it. On failure the raw wait status is printed, where exit code 1 shows as 256 and 3
    // as 768.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_TRUE(
      std::filesystem::is_directory(StoreRootOf(user) / ComputePortableIndexBindingSha256(PortablePolicy())));
}

// Each row puts something unacceptable at the store's root before the first open, and the open has
// to fail even though it may create folders.
TEST(PortableTransactionStore, RefusesStoreFoldersOthersControl) {
  struct Row {
    const char* name;
    // Runs in the test process, not as the user, so whatever should belong to the user has to be
    // handed over explicitly.
    std::function<void(const ThrowawayUser&, const std::filesystem::path&)> plant;
  };
  const std::vector<Row> rows = {
      {"owned by another user",
       [](const ThrowawayUser&, const std::filesystem::path& root) {
         // Deliberately without a `chown`: the folder is private, but it stays with the account
         // that runs the test.
         ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
       }},
      {"writable by the user's group",
       [](const ThrowawayUser& user, const std::filesystem::path& root) {
         ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
         ASSERT_EQ(::chown(root.c_str(), user.uid(), user.gid()), 0);
         // Set by `chmod` because `mkdir` applies the umask, which could drop the group's write
         // bit and with it the point of this row.
         ASSERT_EQ(::chmod(root.c_str(), 0770), 0);
       }},
      {"a symbolic link to the user's own folder",
       [](const ThrowawayUser& user, const std::filesystem::path& root) {
         // The target is a private folder of the user's own, so the link itself is all there is to
         // refuse. `lchown` gives the link to the user without following it.
         const std::filesystem::path elsewhere = root.parent_path() / "elsewhere";
         ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
         ASSERT_EQ(::chown(elsewhere.c_str(), user.uid(), user.gid()), 0);
         std::filesystem::create_directory_symlink(elsewhere, root);
         ASSERT_EQ(::lchown(root.c_str(), user.uid(), user.gid()), 0);
       }},
      {"a plain file",
       [](const ThrowawayUser& user, const std::filesystem::path& root) {
         std::ofstream(root) << "x";
         ASSERT_EQ(::chown(root.c_str(), user.uid(), user.gid()), 0);
         // Owner and mode are as they should be, which leaves the file type as the reason for the
         // refusal.
         ASSERT_EQ(::chmod(root.c_str(), 0600), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new user for each row, so nothing planted for one row is present in the next.
    const ThrowawayUser user;
    if (!user.made()) {
      GTEST_SKIP() << ThrowawayUser::kSkipMessage;
    }
    MakeLocalAppData(user);
    row.plant(user, StoreRootOf(user));
    const std::string outcome = user.run([&] {
      OpenStore(user, true);
      return std::string("opened");
    });
    EXPECT_NE(outcome, "opened");
    // The message differs by row and is not pinned, but there must be one: an empty result would
    // mean that no reason came back.
    EXPECT_FALSE(outcome.empty());
  }
}

TEST(PortableTransactionStore, CallerMustBeTheCurrentUser) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  // Taken outside the lambda, so it names the test process, which runs under another account than
  // the user.
  const pid_t test = ::getpid();
  EXPECT_EQ(user.run([&] {
    const int rootCaller = testing::OpenPidfd(test);
    REQUIRE_EQ(ErrorOf([&] { OpenStore(user, true, "release-2026", rootCaller); }),
               StoreIndexText(portable_index_message::kCallerNotCurrentUser));
    // Inside the lambda `getpid` names the user's own process, so this open must pass; an
    // exception here would replace `kDone`.
    const int ownCaller = testing::OpenPidfd(::getpid());
    OpenStore(user, true, "release-2026", ownCaller);
    return std::string(kDone);
  }),
            kDone);
}

TEST(PortableTransactionStore, LocatorIsWrittenOnceAndProvenAfter) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  const std::string policyDigest(64, 'c');
  EXPECT_EQ(user.run([&] {
    const FakeKnownFolders folders(LocalAppDataOf(user));
    // Runs as the user, so the new folders belong to the user without any `chown`.
    std::filesystem::create_directories(LocalAppDataOf(user));
    // The form for Unix users puts the uid last: uid 1001 gives "S-1-22-1-1001".
    const std::string sid = "S-1-22-1-" + std::to_string(user.uid());
    const auto endpoint = [&](std::string_view digest, std::string_view userSid) {
      return BuildPortableRecoveryEndpoint(LocalAppDataOf(user), PortablePolicy(),
                                           testing::kPortableHelperDigest, digest, userSid);
    };
    OpenPortableTransactionLocator(kTransactionId, PortablePolicy(), endpoint(policyDigest, sid), -1,
                                   folders);
    // Repeats the first call exactly. The first writes the locator, while this one finds it,
    // proves it equal and passes.
    OpenPortableTransactionLocator(kTransactionId, PortablePolicy(), endpoint(policyDigest, sid), -1,
                                   folders);
    // From here on one input changes at a time against the stored locator: first the policy
    // digest, then the release key, the user's SID and the helper path.
    REQUIRE_EQ(ErrorOf([&] {
                 OpenPortableTransactionLocator(kTransactionId, PortablePolicy(),
                                                endpoint(std::string(64, 'e'), sid), -1, folders);
               }),
               StoreIndexText(portable_index_message::kLocatorImmutableBindingChanged));
    REQUIRE_EQ(ErrorOf([&] {
                 OpenPortableTransactionLocator(kTransactionId, PortablePolicy("release-2027"),
                                                endpoint(policyDigest, sid), -1, folders);
               }),
               StoreIndexText(portable_index_message::kLocatorImmutableBindingChanged));
    REQUIRE_EQ(ErrorOf([&] {
                 OpenPortableTransactionLocator(kTransactionId, PortablePolicy(),
                                                endpoint(policyDigest, "S-1-22-1-999999"), -1, folders);
               }),
               StoreIndexText(portable_index_message::kLocatorCurrentUserRootChanged));
    REQUIRE_EQ(ErrorOf([&] {
                 // The path is altered after the endpoint was built, so it no longer agrees with
                 // the values the endpoint is derived from.
                 PortableRecoveryEndpoint moved = endpoint(policyDigest, sid);
                 moved.helperPath += ".old";
                 OpenPortableTransactionLocator(kTransactionId, PortablePolicy(), moved, -1, folders);
               }),
               StoreIndexText(portable_index_message::kLocatorEndpointBindingChanged));
    return std::string(kDone);
  }),
            kDone);
  const std::filesystem::path locator =
      StoreRootOf(user) / "transaction_locators" / std::string(kTransactionId);
  EXPECT_TRUE(std::filesystem::exists(locator / "locator.json"));
  // The name used while writing must be gone once the locator is in place.
  EXPECT_FALSE(std::filesystem::exists(locator / "locator.next"));

  SCOPED_TRACE("a corrupted locator is refused and left as it is");
  const std::string stored = [&] {
    std::ifstream in(locator / "locator.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  {
    // Opening with `trunc` empties the file, so its text had to be read beforehand. The enclosing
    // block closes the stream, which puts the new text on disk before the user's process reads it.
    std::ofstream out(locator / "locator.json", std::ios::trunc);
    out << " " << stored;
  }
  // The arguments are those that passed earlier, so the added leading space alone causes the
  // refusal, whose message comes back as the result.
  EXPECT_EQ(user.run([&] {
    OpenPortableTransactionLocator(
        kTransactionId, PortablePolicy(),
        BuildPortableRecoveryEndpoint(LocalAppDataOf(user), PortablePolicy(), testing::kPortableHelperDigest,
                                      policyDigest, "S-1-22-1-" + std::to_string(user.uid())),
        -1, FakeKnownFolders(LocalAppDataOf(user)));
    return std::string(kDone);
  }),
            StoreIndexText(portable_index_message::kCrashStateUnsafe));
}

TEST(PortableTransactionStore, PersistentIndexReadsAndWritesThroughIt) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  EXPECT_EQ(user.run([&] {
    // The user's own folder, as the helper finds it from the passwd entry.
    ::unsetenv("XDG_DATA_HOME");
    // With `XDG_DATA_HOME` unset the data folder falls back to ".local/share" in the home folder,
    // the place `StoreRootOf` expects.
    const PersistentTransactionIndex index(PortablePolicy(), -1, true, platform::CurrentSystemRoots());
    REQUIRE_EQ(index.portableStore() != nullptr, true);
    index.createRecord(DecodePersistentTransactionRecord(PortableRecordText()));
    PersistentTransactionRecord prepared = DecodePersistentTransactionRecord(PortableRecordText("prepared"));
    {
      // The lock is held until the inner block ends. The short wait given to the second attempt
      // makes it fail instead of hanging the test.
      const PersistentTransactionLock lock = index.lockTransaction(kTransactionId);
      REQUIRE_EQ(lock.valid(), true);
      // Another open of the folder, here or in another process, waits for it.
      REQUIRE_EQ(ErrorOf([&] { index.lockTransaction(kTransactionId, 50); }),
                 std::string(persistent_message::kRecordLockWaitFailed));
      index.writeRecord(prepared);
    }
    // Succeeds because the block above released its lock. For the unknown id on the next line the
    // result is an invalid lock, not an exception.
    REQUIRE_EQ(index.lockTransaction(kTransactionId, 50).valid(), true);
    REQUIRE_EQ(index.lockTransaction(kOtherTransactionId, 50).valid(), false);
    const PersistentTransactionIndex reopened(PortablePolicy(), -1, false, platform::CurrentSystemRoots());
    REQUIRE_EQ(reopened.readRecord(kTransactionId), std::optional(prepared));
    // The runs a passing failure stopped are counted one at a time beside the record, which stays as it
    // is; a final record keeps its count.
    REQUIRE_EQ(reopened.readTransientFailureRuns(kTransactionId), 0);
    // Counted through `index` but read through `reopened`, so the numbers have to travel through
    // the store and not through one object's memory.
    REQUIRE_EQ(CountTransientFailureRun(index, kTransactionId), 1);
    REQUIRE_EQ(CountTransientFailureRun(index, kTransactionId), 2);
    REQUIRE_EQ(reopened.readRecord(kTransactionId), std::optional(prepared));
    // Makes the record final. Counting after that returns the 2 already reached and adds nothing.
    RecordPersistentTerminalOutcome(index, kTransactionId, "manualActionRequired", "none");
    REQUIRE_EQ(CountTransientFailureRun(index, kTransactionId), 2);
    REQUIRE_EQ(reopened.readTransientFailureRuns(kTransactionId), 2);
    return std::string(kDone);
  }),
            kDone);
  EXPECT_TRUE(std::filesystem::exists(StoreRootOf(user)));
}

// The count of failed runs is a two-slot file of its own beside the record: a count stopped at each
// step of its write reads as the old or the new count, the record as it was.
TEST(PortableTransactionStore, AFailedRunCountStoppedAtEachStepReadsWhole) {
  const ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  struct Row {
    std::int32_t checkpoint;
    std::int64_t countAfter;
  };
  // The count stands at 1 when the write is stopped. A stop at checkpoint 1 leaves that old value;
  // stops at 2 and 3 come late enough for the new value 2 to be read.
  for (const Row row : {Row{1, 1}, Row{2, 2}, Row{3, 2}}) {
    SCOPED_TRACE(row.checkpoint);
    EXPECT_EQ(user.run([&] {
      ::unsetenv("XDG_DATA_HOME");
      // Each row starts without a store, so the first count below is 1 again.
      std::filesystem::remove_all(StoreRootOf(user));
      const PersistentTransactionIndex index(PortablePolicy(), -1, true, platform::CurrentSystemRoots());
      const PersistentTransactionRecord record = DecodePersistentTransactionRecord(PortableRecordText());
      index.createRecord(record);
      REQUIRE_EQ(CountTransientFailureRun(index, kTransactionId), 1);
      testing::CrashStoreWriteAt stop(row.checkpoint);
      REQUIRE_EQ(
          ErrorOf([&] {
            // Installed only within this lambda. The thrown "crash" unwinds it, so the reopened
            // index below works without the injected stop.
            const platform::ScopedTestSeam<WindowsPortableTransactionStoreFaultInjector> installed(stop);
            CountTransientFailureRun(index, kTransactionId);
          }),
          std::string("crash"));
      const PersistentTransactionIndex reopened(PortablePolicy(), -1, false, platform::CurrentSystemRoots());
      REQUIRE_EQ(reopened.readTransientFailureRuns(kTransactionId), row.countAfter);
      REQUIRE_EQ(reopened.readRecord(kTransactionId), std::optional(record));
      return std::string(kDone);
    }),
              kDone);
  }
}

TEST(PortableTransactionLocator, TextRules) {
  const PortableTransactionLocator locator{.schemaVersion = 1,
                                           .transactionId = std::string(kTransactionId),
                                           .indexBindingSha256 = std::string(64, '1'),
                                           .policyId = "glowmere-user",
                                           .packageId = "glowmere",
                                           .helperSha256 = std::string(64, '2'),
                                           .policySha256 = std::string(64, '3')};
  const std::string text = SerializePortableTransactionLocator(locator);
  EXPECT_EQ(ParsePortableTransactionLocator(text).policySha256, locator.policySha256);
  EXPECT_EQ(ErrorOf([&] { ValidatePortableLocatorText(kOtherTransactionId, text); }),
            StoreIndexText(portable_index_message::kLocatorIdChanged));
  // Text that is close to valid is still refused: a leading space, a missing opening brace, an
  // object without members, and a policy id with capitals. The 13 is the length of
  // "glowmere-user".
  for (const std::string& bad :
       {" " + text, text.substr(1), std::string("{}"),
        std::string(text).replace(text.find("glowmere-user"), 13, "Glowmere-User")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { ParsePortableTransactionLocator(bad); }),
              StoreIndexText(portable_index_message::kLocatorInvalid));
  }
  PortableTransactionLocator badDigest = locator;
  badDigest.helperSha256 = "abc";
  // Three characters are no SHA-256 digest, and the refusal comes on serialising, before such a
  // locator could be written.
  EXPECT_EQ(ErrorOf([&] { SerializePortableTransactionLocator(badDigest); }),
            StoreIndexText(portable_index_message::kLocatorAuthorityInvalid));
  // A locator does not change once written, so only identical texts count as a forward step; even
  // one trailing space makes the pair invalid.
  EXPECT_EQ(DecidePortableLocatorPair(text, text), WindowsPortableValidPairDecision::forwardTransition);
  EXPECT_EQ(DecidePortableLocatorPair(text, text + " "),
            WindowsPortableValidPairDecision::notForwardTransition);
}

}  // namespace
}  // namespace hoistwarden::recovery
