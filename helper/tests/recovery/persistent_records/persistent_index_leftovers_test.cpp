#include "recovery/persistent_records/persistent_index_leftovers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "error_message.h"
#include "persistent_index_fixture.h"
#include "platform/process_start_identity.h"
#include "system_call_kill.h"
#include "trust/endpoint_record_sample.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/windows_protected_helper_locator_error.h"

namespace hoistwarden::recovery {
namespace {

namespace fs = std::filesystem;

class TransactionEndpointLeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
  }

  fs::path endpoints() const {
    return fs::path(scratch_.roots().registry) / "HKLM/view64/SOFTWARE/VernaLift/TransactionEndpoints";
  }
  // What a writer left below the transactions' endpoint bindings: keys under construction, pending
  // values, and keys without their record.
  std::vector<std::string> halfMade() const {
    std::vector<std::string> found;
    for (auto entry = fs::recursive_directory_iterator(endpoints());
         entry != fs::recursive_directory_iterator(); ++entry) {
      const std::string name = entry->path().filename().string();
      if (name.starts_with(".new-key") || name.ends_with(".value.next") ||
          (entry.depth() == 0 && entry->is_directory() && !fs::exists(entry->path() / "Record.value"))) {
        found.push_back(name);
      }
    }
    return found;
  }
  std::optional<trust::ProtectedHelperEndpointRecord> read(const std::string& transactionId) const {
    std::optional<trust::ProtectedHelperEndpointRecord> record;
    EXPECT_EQ(testing::ErrorMessage<trust::WindowsProtectedHelperLocatorError>(
                  [&] { record = trust::ReadTransactionEndpoint(scratch_.roots().registry, transactionId); }),
              testing::kNoError);
    return record;
  }

  testing::PersistentIndexScratch scratch_;
};

// A helper killed at any system call of a transaction's endpoint creation leaves no binding or the
// binding with its record; what it left beside is removed at the next sweep once it is gone.
TEST_F(TransactionEndpointLeftoversTest, ACreationKilledAtAnySystemCallLeavesNoBindingOrOneWithItsRecord) {
  // An earlier install made the key of the bindings.
  trust::CreateTransactionEndpoint(scratch_.roots().registry, "1f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b",
                                   testing::SampleEndpointRecord());
  const std::string transactionId(testing::kTransactionId);
  int killAt = 1;
  int withRecord = 0;
  for (;; ++killAt) {
    ASSERT_LT(killAt, 2000) << "the creation never finished";
    const testing::SystemCallKillEnd end = testing::SystemCallKill(
        [&] {
          trust::CreateTransactionEndpoint(scratch_.roots().registry, transactionId,
                                           testing::SampleEndpointRecord());
        },
        killAt);
    ASSERT_NE(end, testing::SystemCallKillEnd::failed) << "at system call " << killAt;
    SCOPED_TRACE("killed at system call " + std::to_string(killAt));
    if (const std::optional<trust::ProtectedHelperEndpointRecord> record = read(transactionId)) {
      ++withRecord;
      EXPECT_EQ(*record, testing::SampleEndpointRecord());
    }
    const PersistentIndexLeftovers leftovers = RemovePersistentIndexLeftovers(scratch_.roots());
    EXPECT_EQ(leftovers.error, 0);
    EXPECT_EQ(halfMade(), std::vector<std::string>{});
    fs::remove_all(endpoints() / transactionId);
    if (end == testing::SystemCallKillEnd::finished) {
      break;
    }
  }
  EXPECT_GT(withRecord, 0);
  EXPECT_GT(killAt - withRecord, 10);
  ::testing::Test::RecordProperty("kill_points", killAt - 1);
}

// The sweep removes what a writer that is gone left below the bindings, as below the indexes, and
// keeps what a running one is building and every whole binding.
TEST_F(TransactionEndpointLeftoversTest, RemovesWhatAGoneWriterLeftBelowTheBindings) {
  const std::string transactionId(testing::kTransactionId);
  trust::CreateTransactionEndpoint(scratch_.roots().registry, transactionId, testing::SampleEndpointRecord());
  std::int64_t identity = 0;
  ASSERT_EQ(platform::ReadProcessStartIdentity(::getpid(), identity), 0);
  const std::string self = std::to_string(::getpid());
  const fs::path gone = endpoints() / (".new-key\\" + self + "-" + std::to_string(identity + 1) + "-0");
  const fs::path running = endpoints() / (".new-key\\" + self + "-" + std::to_string(identity) + "-3");
  const fs::path pending = endpoints() / transactionId / "Record.value.next";
  for (const fs::path& key : {gone, running}) {
    fs::create_directory(key);
    std::ofstream(key / "Record.value") << "partial";
  }
  std::ofstream(pending) << "partial";

  PersistentIndexLeftovers leftovers = RemovePersistentIndexLeftovers(scratch_.roots());
  EXPECT_EQ(leftovers.error, 0);
  std::sort(leftovers.removed.begin(), leftovers.removed.end());
  EXPECT_EQ(leftovers.removed, (std::vector<std::string>{gone.string(), pending.string()}));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_EQ(read(transactionId), testing::SampleEndpointRecord());
}

}  // namespace
}  // namespace hoistwarden::recovery
