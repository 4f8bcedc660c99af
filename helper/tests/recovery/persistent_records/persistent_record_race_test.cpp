#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "persistent_index_fixture.h"
#include "recovery/persistent_records/persistent_transaction_transitions.h"

namespace hoistwarden::recovery {
namespace {

constexpr int kTransactions = 1000;

std::string TransactionIdNumber(int number) {
  char id[37];
  std::snprintf(id, sizeof id, "7c1d9a2e-4b3f-4a5e-8d6c-%012x", number);
  return id;
}

// A memory file system where there is one: two thousand flushed writes take seconds on a busy disk.
std::filesystem::path FastScratchBase() {
  std::error_code error;
  return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
}

// Runs `step` on every transaction in order, in a process of its own with an index of its own, once the
// test lets it start; reports the first failure.
testing::ScriptedChild::Body Looping(
    const trust::WindowsHelperPolicy& policy, const platform::SystemRoots& roots,
    std::function<void(const PersistentTransactionIndex&, const std::string&)> step) {
  return [&policy, &roots, step](const testing::ScriptedChild::Control& control) -> std::string {
    try {
      const PersistentTransactionIndex index(policy, -1, false, roots);
      control.announceReady();
      if (!control.awaitSignal()) {
        return "not started";
      }
      for (int number = 0; number < kTransactions; ++number) {
        step(index, TransactionIdNumber(number));
      }
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  };
}

// A resolution that asks for a relaunch must not write "prepared" back over the executor's "cancelling":
// each transition reads, decides and writes under the transaction's lock.
TEST(PersistentRecordRaceTest, ACancelIsNeverUndoneByAConcurrentRelaunchRequest) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
  }
  const testing::PersistentIndexScratch scratch(FastScratchBase());
  const trust::WindowsHelperPolicy policy = testing::PersistentPolicy();
  const PersistentTransactionIndex index(policy, -1, true, scratch.roots());
  for (int number = 0; number < kTransactions; ++number) {
    index.createRecord(testing::SampleTransactionRecord(TransactionIdNumber(number), "prepared"));
  }
  testing::ScriptedChild executor(
      Looping(policy, scratch.roots(),
              [](const auto& index, const std::string& id) { BeginPersistentCancel(index, id); }));
  testing::ScriptedChild resolver(
      Looping(policy, scratch.roots(),
              [](const auto& index, const std::string& id) { RequestPersistentRelaunch(index, id); }));
  ASSERT_TRUE(executor.awaitReady());
  ASSERT_TRUE(resolver.awaitReady());
  executor.signal();
  resolver.signal();
  EXPECT_EQ(executor.finish(), "");
  EXPECT_EQ(resolver.finish(), "");
  int undone = 0;
  for (int number = 0; number < kTransactions; ++number) {
    const PersistentTransactionRecord record = *index.readRecord(TransactionIdNumber(number));
    undone += record.recordState == "cancelling" ? 0 : 1;
    EXPECT_EQ(record.relaunchState, "launchPending");
  }
  EXPECT_EQ(undone, 0) << "records whose cancel was written over";
}

}  // namespace
}  // namespace hoistwarden::recovery
