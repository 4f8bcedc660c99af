// A payload of 5,000 entries through every walk that once held a descriptor per entry, under a soft
// limit of 256 open descriptors: a restage stopped after its seal, the next restage's removal of
// what that one left, its extraction and seal, and a commit that removes an old target of the same
// size.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/access_check.h"
#include "platform/test_seam.h"
#include "restaged_install.h"
#include "scratch_directory.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

// 50 folders, each with a file and 49 subfolders of one file each: 2,500 directories and 2,500 files.
constexpr int kFolders = 50;
constexpr int kSubfolders = 49;

TEST(LargePayloadTest, RestagesSealsCommitsAndCleansUpFiveThousandEntriesUnderASoftLimitOf256) {
  testing::ScratchDirectory scratch;
  const fs::path stage = scratch.path() / "verna_lift_stage_app";
  const fs::path parent = scratch.path() / "install";
  std::vector<testing::ZipFixtureEntry> entries;
  testing::Tree newTree;
  testing::Tree oldTree;
  const auto addFile = [&](const std::string& path) {
    entries.emplace_back(path, "new " + path);
    newTree.emplace(path, "new " + path);
    oldTree.emplace(path, "old");
  };
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    entries.emplace_back(name + "/");
    addFile(name + "/file");
    for (int subfolder = 0; subfolder < kSubfolders; ++subfolder) {
      const std::string below = name + "/s" + std::to_string(subfolder);
      entries.emplace_back(below + "/");
      addFile(below + "/file");
    }
  }
  ASSERT_EQ(entries.size(), 5000U);
  testing::RestagedInstall install(stage, parent, entries, oldTree);

  const std::string report = testing::RunWithDescriptorLimit(256, [&]() -> std::string {
    const platform::CredentialSnapshot caller = platform::CurrentCredentials();
    try {
      testing::StopAtCheckpoint stop(RestageCheckpoint::payloadSealed);
      const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stop);
      install.restage(RestageAuthority::portableExactCaller, &caller);
      return "the first restage was not stopped";
    } catch (const std::runtime_error&) {
    }
    ArchiveRestageResult result = install.restage(RestageAuthority::portableExactCaller, &caller);
    auto transaction = install.transaction(result);
    transaction->prepare();
    transaction->acceptCommit();
    transaction->commit();
    return "committed";
  });
  ASSERT_EQ(report, "committed");
  EXPECT_EQ(testing::ReadTree(parent / "app"), newTree);
  EXPECT_EQ(install.parentEntries(), std::set<std::string>{"app"})
      << "the stopped restage's payload and record are gone";
  EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
}  // namespace hoistwarden::transactions
