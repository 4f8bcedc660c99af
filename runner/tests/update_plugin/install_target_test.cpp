/*
 * Checks, on real folders, how the install mode is chosen for a root folder and a user id, and how
 * the root's identity proof is read. The proof is the SHA-256 of the marker in the root; only a
 * same-user install may use the staged marker when the root has none. The fixture creates the root
 * without a marker and the stage with one, so each test sets up just the marker it is about.
 */
#include "update_plugin/install_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "channel/verna_lift_error_code.h"
#include "platform/owned_handle.h"
#include "support/platform_failure_capture.h"
#include "support/scratch_folder.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

using hoistwarden::platform::OwnedHandle;
using testing::FailureOf;

class InstallTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(stage_);
    testing::WriteFileText(stage_ / kInstallIdentityMarkerName, "staged marker");
    // The proof reader takes the stage as an open folder and not as a path, so the descriptor has
    // to stay open through the test.
    stageFolder_.resetTo(::open(stage_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  // Must be declared before root_ and stage_, whose initialisers call its path(). Members are
  // destroyed in reverse, so the stage's descriptor is closed before the scratch folder goes.
  testing::ScratchFolder scratch_;
  std::filesystem::path root_ = scratch_.path() / "apps" / "glowmere";
  std::filesystem::path stage_ = scratch_.path() / "stage";
  OwnedHandle stageFolder_;
};

TEST_F(InstallTargetTest, OnlyAUserWhoOwnsRootAndParentInstallsAsThemself) {
  // Root-owned installs are the protected kind, for root too.
  EXPECT_EQ(ChooseInstallMode(root_.string(), 0), InstallMode::kProtected);
  // The folders belong to the user running the tests, so an id 4242 higher is certainly not their
  // owner.
  const uid_t stranger = ::geteuid() + 4242;
  EXPECT_EQ(ChooseInstallMode(root_.string(), stranger), InstallMode::kProtected);
  // A missing root is a failure and must not be taken for a folder that merely belongs to someone
  // else.
  const auto failure = FailureOf([&] { ChooseInstallMode((root_ / "missing").string(), stranger); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, verna_lift_error_code::kInstallRootRejected);
}

TEST_F(InstallTargetTest, TheIdentityProofIsTheDigestOfTheRootsMarker) {
  // The text differs from the staged marker, so the digest reveals which of the two was read; the
  // root's own must win in both modes.
  testing::WriteFileText(root_ / kInstallIdentityMarkerName, "installed marker");
  for (const InstallMode mode : {InstallMode::kProtected, InstallMode::kSameUser}) {
    EXPECT_EQ(ReadInstallIdentityProof(root_.string(), stageFolder_.get(), mode),
              RunnerSha256Hex("installed marker"));
  }
}

TEST_F(InstallTargetTest, ASameUserRootWithoutMarkerProvesItselfWithTheStagedOne) {
  EXPECT_EQ(ReadInstallIdentityProof(root_.string(), stageFolder_.get(), InstallMode::kSameUser),
            RunnerSha256Hex("staged marker"));
  // The same folders in protected mode: the staged marker is no substitute there, and the root is
  // refused.
  const auto failure = FailureOf(
      [&] { ReadInstallIdentityProof(root_.string(), stageFolder_.get(), InstallMode::kProtected); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, verna_lift_error_code::kInstallRootRejected);
}

TEST_F(InstallTargetTest, AMarkerBehindALinkIsRefused) {
  testing::WriteFileText(scratch_.path() / "elsewhere.json", "installed marker");
  // The link leads to an ordinary marker, so the link itself is the only reason to refuse. In
  // same-user mode it must not count as a missing marker either, or the staged one would be used
  // in its place.
  std::filesystem::create_symlink(scratch_.path() / "elsewhere.json", root_ / kInstallIdentityMarkerName);
  for (const InstallMode mode : {InstallMode::kProtected, InstallMode::kSameUser}) {
    const auto failure =
        FailureOf([&] { ReadInstallIdentityProof(root_.string(), stageFolder_.get(), mode); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, verna_lift_error_code::kInstallRootRejected);
  }
}

}  // namespace
}  // namespace glowmere::runner
