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
#include "trust/endpoint_record_sample.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/windows_protected_helper_locator_error.h"

namespace hoistwarden::recovery {
namespace {

namespace fs = std::filesystem;

class PersistentIndexLeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootForIndexMessage;
    }
  }

  fs::path registry() const { return scratch_.roots().registry; }
  fs::path hive() const { return registry() / "HKLM/view64"; }
  fs::path endpoints() const { return hive() / "SOFTWARE/VernaLift/TransactionEndpoints"; }
  std::optional<trust::ProtectedHelperEndpointRecord> read(const std::string& transactionId) const {
    std::optional<trust::ProtectedHelperEndpointRecord> record;
    EXPECT_EQ(testing::ErrorMessage<trust::WindowsProtectedHelperLocatorError>(
                  [&] { record = trust::ReadTransactionEndpoint(scratch_.roots().registry, transactionId); }),
              testing::kNoError);
    return record;
  }
  // A key under construction in `key` of this process (`running`) or of one that has ended.
  static fs::path underConstruction(const fs::path& key, bool running, int count) {
    std::int64_t identity = 0;
    EXPECT_EQ(platform::ReadProcessStartIdentity(::getpid(), identity), 0);
    return key / (".new-key\\" + std::to_string(::getpid()) + "-" +
                  std::to_string(running ? identity : identity + 1) + "-" + std::to_string(count));
  }

  testing::PersistentIndexScratch scratch_;
};

// A helper killed at any system call of a transaction's endpoint creation leaves no binding or the
// binding with its record; what it left beside is removed at the next sweep once it is gone, the keys
// above the bindings that the first install on a machine creates included.
TEST_F(PersistentIndexLeftoversTest, ACreationKilledAtAnySystemCallLeavesNoBindingOrOneWithItsRecord) {
  const std::string transactionId(testing::kTransactionId);
  const std::string& registryRoot = scratch_.roots().registry;
  for (const testing::RegistryStart& start :
       testing::CreationStarts(registryRoot, "an earlier install made the key of the bindings", [&] {
         trust::CreateTransactionEndpoint(registryRoot, "1f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b",
                                          testing::SampleEndpointRecord());
       })) {
    const testing::CreationKills kills = testing::KillCreationAtEachSystemCall(
        scratch_.roots(), start,
        [&] {
          trust::CreateTransactionEndpoint(registryRoot, transactionId, testing::SampleEndpointRecord());
        },
        [&] {
          const std::optional<trust::ProtectedHelperEndpointRecord> record = read(transactionId);
          EXPECT_EQ(record.value_or(testing::SampleEndpointRecord()), testing::SampleEndpointRecord());
          return record.has_value();
        });
    EXPECT_GT(kills.withRecord, 0) << start.name;
    EXPECT_GT(kills.points - kills.withRecord, 10) << start.name;
  }
}

// Above the bindings and the indexes, the sweep removes the keys a writer that is gone was building,
// directly in each key on the way and in the hive, and nothing else: not what a running writer builds,
// no value, nothing below the other keys there.
TEST_F(PersistentIndexLeftoversTest, RemovesTheKeysAGoneWriterBuiltAboveTheBindingsAndIndexes) {
  trust::RegisterProtectedHelperEndpoint(scratch_.roots().registry, testing::SampleEndpointRecord());
  std::string registration = trust::EndpointHelperKeyPath(testing::SampleEndpointRecord().packageId,
                                                          testing::SampleEndpointRecord().helperPath);
  std::replace(registration.begin(), registration.end(), '\\', '/');
  const fs::path software = hive() / "SOFTWARE";
  const fs::path vernaLift = software / "VernaLift";
  struct Row {
    const char* name;
    fs::path planted;
    bool directory;
    bool removed;
  };
  const std::vector<Row> rows = {
      {"a gone writer's key in the hive", underConstruction(hive(), false, 0), true, true},
      {"a running writer's key in the hive", underConstruction(hive(), true, 1), true, false},
      {"a gone writer's key in SOFTWARE", underConstruction(software, false, 2), true, true},
      {"a running writer's key in SOFTWARE", underConstruction(software, true, 3), true, false},
      {"a gone writer's key in VernaLift", underConstruction(vernaLift, false, 4), true, true},
      {"a running writer's key in VernaLift", underConstruction(vernaLift, true, 5), true, false},
      {"a name that tells no writer", vernaLift / ".new-key\\0f3a9c", true, false},
      {"a pending value in VernaLift", vernaLift / "Record.value.next", false, false},
      {"a gone writer's key below the registrations", underConstruction(vernaLift / "Endpoints", false, 6),
       true, false},
      {"a pending value of a registration", hive() / registration / "Record.value.next", false, false},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    if (row.directory) {
      fs::create_directory(row.planted);
      std::ofstream(row.planted / ".security") << "O:BAG:BAD:P(A;;KA;;;SY)";
    } else {
      std::ofstream(row.planted) << "partial";
    }
    if (row.removed) {
      expected.push_back(row.planted.string());
    }
  }

  PersistentIndexLeftovers leftovers = RemovePersistentIndexLeftovers(scratch_.roots());
  EXPECT_EQ(leftovers.error, 0);
  std::sort(leftovers.removed.begin(), leftovers.removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftovers.removed, expected);
  for (const Row& row : rows) {
    EXPECT_EQ(fs::exists(row.planted), !row.removed) << row.name;
  }
  EXPECT_EQ(trust::FindEndpointForHelper(scratch_.roots().registry, testing::SampleEndpointRecord().packageId,
                                         testing::SampleEndpointRecord().helperPath),
            testing::SampleEndpointRecord());
}

// The sweep removes what a writer that is gone left below the bindings, as below the indexes, and
// keeps what a running one is building and every whole binding.
TEST_F(PersistentIndexLeftoversTest, RemovesWhatAGoneWriterLeftBelowTheBindings) {
  const std::string transactionId(testing::kTransactionId);
  trust::CreateTransactionEndpoint(scratch_.roots().registry, transactionId, testing::SampleEndpointRecord());
  const fs::path gone = underConstruction(endpoints(), false, 0);
  const fs::path running = underConstruction(endpoints(), true, 3);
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
