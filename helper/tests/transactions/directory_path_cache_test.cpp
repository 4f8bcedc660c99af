/*
 * Checks that directories below a root handle can be reached by their component names, with each
 * result compared to an identity recorded earlier. The fixture takes those identities by opening
 * the path directly from the root, so the expected value never comes from the cache under test.
 * One test goes far deeper than the cache holds while descriptors are scarce; the other puts a new
 * directory under a recorded name.
 */
#include "transactions/directory_path_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "pinned_scratch_directory.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;

class DirectoryPathCacheTest : public testing::PinnedScratchDirectory {
 protected:
  FileIdentity identityOf(const std::string& relative) const {
    return QueryFileIdentityRejectingLinks(OpenRelativeNt(root_, relative, RelativeOpenRequest{}));
  }
};

TEST_F(DirectoryPathCacheTest, ReachesDirectoriesFarBelowTheRootWithAFewDescriptors) {
  // Three times deeper than the levels the cache holds, opened under a limit of 32 descriptors.
  std::vector<std::string> components;
  std::string relative;
  for (std::size_t level = 0; level < 3 * DirectoryPathCache::kHeldLevels; ++level) {
    components.push_back("level" + std::to_string(level));
    relative += (relative.empty() ? "" : "/") + components.back();
  }
  writeFile(relative + "/leaf", "deep");
  const FileIdentity deepest = identityOf(relative);
  const FileIdentity sibling = identityOf("level0");
  const std::string report = testing::RunWithDescriptorLimit(32, [&]() -> std::string {
    DirectoryPathCache cache(root_);
    for (int round = 0; round < 3; ++round) {
      const platform::FileHandle& found = cache.open(components, deepest);
      if (ReadRelativeFileBounded(found, "leaf", 16) != "deep") {
        return "wrong directory";
      }
      // The short path between rounds takes the cache away from the deepest directory, so the next
      // round has to find its way back down.
      cache.open(std::vector<std::string>{"level0"}, sibling);
    }
    return "reached";
  });
  EXPECT_EQ(report, "reached");
}

TEST_F(DirectoryPathCacheTest, ADirectoryReplacedUnderItsNameIsRefused) {
  fs::create_directories(pathOf("a/b"));
  const FileIdentity recorded = identityOf("a/b");
  DirectoryPathCache cache(root_);
  EXPECT_EQ(QueryFileIdentityRejectingLinks(cache.open(std::vector<std::string>{"a", "b"}, recorded)),
            recorded);
  cache.clear();
  // Renaming instead of deleting keeps the old directory alive, so the new one cannot be given the
  // same inode number and pass for it.
  fs::rename(pathOf("a/b"), pathOf("a/old"));
  fs::create_directory(pathOf("a/b"));
  testing::ExpectJournalError(
      [&] {
        cache.open(std::vector<std::string>{"a", "b"}, recorded);
      },
      {journal_message::kHandleNameChanged, Kind::unsafeObject});
}

}  // namespace
}  // namespace hoistwarden::transactions
