#include "recovery/resolution/restage_leftover_cleanup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recovery/persistent_records/persistent_index_fixture.h"
#include "trust/signing_world.h"

namespace hoistwarden::recovery {
namespace {

// From the cleanup of its outcome on, a transaction needs its restage no more: the cleanup removes it.
TEST(RestageLeftoverCleanupTest, ATransactionOwnsItsRestageUntilTheCleanupOfItsOutcome) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
  }
  const testing::PersistentIndexScratch scratch;
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  const PersistentTransactionIndex index(policy, -1, true, scratch.roots());
  const transactions::RestageTransactionOpen asked = OpenTransactionsOf(policy, -1, scratch.roots());
  struct Row {
    std::string_view state;
    bool open;
  };
  const std::vector<Row> rows = {{"preparing", true},
                                 {"prepared", true},
                                 {"commitAccepted", true},
                                 {"cancelling", true},
                                 {"completedCleanupPending", false},
                                 {"rolledBackCleanupPending", false},
                                 {"manualActionRequired", true},
                                 {"completed", false},
                                 {"rolledBack", false}};
  // A record in `state` with the outcome that state carries; a directory replacement wants its relaunch
  // once the commit was accepted.
  const auto record = [](const std::string& id, std::string_view state) {
    PersistentTransactionRecord made = testing::SampleTransactionRecord(id, state);
    if (state.starts_with("completed")) {
      made.verifiedOutcome = "newTarget";
    } else if (state.starts_with("rolledBack")) {
      made.verifiedOutcome = "oldTarget";
    }
    if (state == "commitAccepted" || state.starts_with("completed")) {
      made.relaunchState = "launchPending";
    }
    return made;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    const std::string id = testing::RandomTransactionId();
    index.createRecord(record(id, row.state));
    EXPECT_EQ(HoldsOpenTransaction(index, id), row.open);
    EXPECT_EQ(asked(id), row.open);
  }

  // A transaction the index never held is nobody's; one whose record cannot be read stays its own.
  const std::string unknown = testing::RandomTransactionId();
  EXPECT_FALSE(HoldsOpenTransaction(index, unknown));
  EXPECT_FALSE(asked(unknown));
  const std::string unreadable = testing::RandomTransactionId();
  index.createRecord(record(unreadable, "completed"));
  testing::WriteText(scratch.indexKeyDirectory(policy) / unreadable / "Record.value", "REG_BINARY\n{");
  EXPECT_TRUE(HoldsOpenTransaction(index, unreadable));
  EXPECT_TRUE(asked(unreadable));

  // Without an index that opens (here: one anybody may change), every transaction stays open.
  std::filesystem::permissions(scratch.indexKeyDirectory(policy), std::filesystem::perms(0777));
  EXPECT_TRUE(OpenTransactionsOf(policy, -1, scratch.roots())(unknown));
}

}  // namespace
}  // namespace hoistwarden::recovery
