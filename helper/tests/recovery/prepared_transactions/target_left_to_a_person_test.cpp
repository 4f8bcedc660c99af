#include "recovery/prepared_transactions/target_left_to_a_person.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error_message.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "transactions/pinned_directory.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {
namespace {

namespace fs = std::filesystem;

// The new install that the lock's owner may stand in the way of.
constexpr std::string_view kNewTransactionId = "9a7c5e31-2b4d-4f6a-8c1e-3d5f7a9b0c2e";
constexpr std::string_view kTargetName = "app";

// A target "app" below a fresh folder and an index that may hold a record of the sample transaction.
class TargetLeftToAPersonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
    fs::create_directories(parent() / std::string(kTargetName));
  }

  fs::path parent() const { return scratch_.path() / "install"; }
  // What the target's parent holds, in order.
  std::vector<fs::path> entriesBesideTarget() const {
    std::vector<fs::path> entries{fs::directory_iterator(parent()), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  fs::path lockPath() const {
    return parent() / transactions::DeriveJournalFileNames(kTargetName, kNewTransactionId).targetLockName;
  }

  testing::PersistentIndexScratch scratch_;
  trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
};

// Only a lock that names a transaction recorded as left to a person refuses, and the refusal makes
// nothing beside the target.
TEST_F(TargetLeftToAPersonTest, RefusesOnlyATargetLockedByATransactionLeftToAPerson) {
  struct Row {
    const char* name;
    // The sample transaction's record state; none: no record.
    std::optional<std::string_view> recordState;
    // The lock's content; none: no lock.
    std::optional<std::string> lock;
    bool refused;
  };
  const std::string owner(testing::kTransactionId);
  const std::vector<Row> rows = {
      {"lock of a transaction left to a person", record_state::kManualActionRequired, owner, true},
      {"lock of a transaction being prepared", record_state::kPreparing, owner, false},
      {"lock of a transaction rolled back", record_state::kRolledBack, owner, false},
      {"lock of a transaction the index does not know", std::nullopt, owner, false},
      {"lock with junk, a transaction left to a person in the index", record_state::kManualActionRequired,
       "not a transaction id", false},
      {"lock of an id in upper case", record_state::kManualActionRequired,
       "3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F", false},
      {"no lock, a transaction left to a person in the index", record_state::kManualActionRequired,
       std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(scratch_.indexKeyDirectory(policy_));
    fs::remove(lockPath());
    const PersistentTransactionIndex index(policy_, -1, true, scratch_.roots());
    if (row.recordState) {
      PersistentTransactionRecord record =
          testing::SampleTransactionRecord(testing::kTransactionId, *row.recordState);
      if (*row.recordState == record_state::kRolledBack) {
        record.verifiedOutcome = verified_outcome::kOldTarget;
      }
      index.createRecord(record);
    }
    if (row.lock) {
      std::ofstream(lockPath(), std::ios::binary) << *row.lock;
    }
    const std::vector<fs::path> before = entriesBesideTarget();
    const std::string message = testing::ErrorMessage<WindowsPersistentRecoveryError>([&] {
      RefuseTargetLeftToAPerson(index, transactions::PinDirectoryPath(parent().string()).handle,
                                (parent() / std::string(kTargetName)).string(), kTargetName,
                                kNewTransactionId);
    });
    EXPECT_EQ(message, row.refused ? std::string(person_message::kTargetLeftToAPerson) : testing::kNoError);
    EXPECT_EQ(entriesBesideTarget(), before);
  }
}

}  // namespace
}  // namespace hoistwarden::recovery
