/*
 * Runs a restage and the transaction that consumes it from end to end. An archive is restaged into
 * the parent folder, the result is handed to a transaction, and prepare, acceptCommit and commit
 * are called in that order; afterwards the installed tree must hold exactly the archive's files.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "restaged_install.h"
#include "scratch_directory.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveRestageTransactionTest, TheTransactionReleasesTheRestageAndInstallsItsPayload) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the protected restage descriptor gives objects to root";
  }
  testing::ScratchDirectory scratch;
  const fs::path stage = scratch.path() / "verna_lift_stage_app";
  const fs::path parent = scratch.path() / "install";
  testing::RestagedInstall install(
      stage, parent, {{"payload.txt", "restaged"}, {"bin/tool", std::string(5000, 'x'), MZ_DEFLATED}},
      testing::kOldTree);

  ArchiveRestageResult result = install.restage(RestageAuthority::installerProtected, nullptr);
  EXPECT_EQ(result.payloadRootPath(), (parent / result.payloadDirectoryName()).string());
  auto transaction = install.transaction(result);
  transaction->prepare();
  transaction->acceptCommit();
  transaction->commit();

  EXPECT_EQ(testing::ReadTree(parent / "app"),
            (testing::Tree{{"payload.txt", "restaged"}, {"bin/tool", std::string(5000, 'x')}}));
  // A single name left means that the payload folder and the control record are gone from the
  // parent, as is anything the transaction put there in between.
  EXPECT_EQ(install.parentEntries(), std::set<std::string>{"app"});
  EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
}  // namespace hoistwarden::transactions
