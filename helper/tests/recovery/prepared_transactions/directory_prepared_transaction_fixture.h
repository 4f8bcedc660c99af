#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/sha256_hasher.h"
#include "error_message.h"
#include "platform/process_credentials.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/prepared_transactions/protected_host_world.h"
#include "recovery/prepared_transactions/windows_directory_prepared_transaction.h"
#include "recovery/resolution/persistent_transaction_resolution.h"
#include "transactions/archive_restage.h"
#include "transactions/pinned_directory.h"
#include "transactions/zip_fixture.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"

namespace hoistwarden::recovery {

// The release manifest the prepared transactions restage.
inline constexpr const char* kPreparedReleaseManifest = R"({"version":"1.5.0"})";

inline std::string PreparedTextSha256(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
}

// The names in the installation's folder.
inline std::set<std::string> NamesBeside(const testing::InstallRequestWorld& world) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(world.installRoot())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Sets HOISTWARDEN_TEST_FAIL_AT while it lives.
class FailAt {
 public:
  explicit FailAt(const char* point) : set_(point != nullptr) {
    if (set_) {
      ::setenv("HOISTWARDEN_TEST_FAIL_AT", point, 1);
    }
  }
  FailAt(const FailAt&) = delete;
  FailAt& operator=(const FailAt&) = delete;
  ~FailAt() {
    if (set_) {
      ::unsetenv("HOISTWARDEN_TEST_FAIL_AT");
    }
  }

 private:
  bool set_;
};

// A protected directory replacement of the installed application by a restaged signed ZIP whose program
// is the new build, with a SYSTEM task store, its runner and a recovery host program below the test root.
class DirectoryPreparedTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    host_.emplace(world_, transactionId_);
    const std::filesystem::path root = world_.signing().systemRoot();

    // The new build: the same program signed again with a marker appended before signing.
    const std::filesystem::path plain = root / "new-build";
    std::filesystem::copy_file("/bin/sleep", plain);
    std::ofstream(plain, std::ios::app) << "new build";
    ASSERT_TRUE(world_.signing().sign(plain.string(), (root / "new-build.signed").string()));
    newProgram_ = testing::ReadText(root / "new-build.signed");

    stage_ = root / "stages" / "verna_lift_stage_x";
    artifact_ = testing::BuildZipFixture({{"bin/", "", 0, testing::kUnixDirectoryEntry},
                                          {"bin/glowmere", newProgram_, 0, 0100755U << 16},
                                          {"data.txt", "payload data\n", 0, testing::kUnixRegularFile}});
    makeStage();
  }

  // The application's stage: the caller's own folder in a folder of the caller's. A released restage
  // removes it.
  void makeStage() const {
    host_->makeFolders(stage_);
    ::chown(stage_.parent_path().c_str(), world_.user().uid(), world_.user().gid());
    ::chown(stage_.c_str(), world_.user().uid(), world_.user().gid());
    std::ofstream(stage_ / ".verna_lift_artifact.zip", std::ios::binary) << artifact_;
  }

  core::NativeInstallRequestV1 request() const {
    core::NativeInstallRequestV1 request = world_.request();
    request.signedDescriptor.canonicalSha256 = PreparedTextSha256(kPreparedReleaseManifest);
    request.stage.provenanceSha256 = std::string(64, 'e');
    request.stage.artifactSha256 = PreparedTextSha256(artifact_);
    request.stage.artifactLength = static_cast<std::int64_t>(artifact_.size());
    return request;
  }

  // The restage and the transaction over it, as the authorizer makes them.
  std::unique_ptr<WindowsDirectoryPreparedTransaction> transaction(
      std::uint32_t hostTimeout = testing::kReadyHostTimeoutMilliseconds) {
    const core::NativeInstallRequestV1 sent = request();
    platform::CredentialSnapshot caller;
    EXPECT_EQ(platform::CredentialsOfProcess(world_.caller(), caller), 0);
    const transactions::PinnedDirectory parent =
        transactions::PinDirectoryPath(world_.installRoot().string());
    transactions::ArchiveRestageResult restage =
        transactions::RestageSignedArchive({.stage = transactions::PinDirectoryPath(stage_.string()).handle,
                                            .restageParent = parent,
                                            .transactionId = transactionId_,
                                            .packageId = sent.packageId,
                                            .descriptorSha256 = sent.signedDescriptor.canonicalSha256,
                                            .artifactSha256 = sent.stage.artifactSha256,
                                            .artifactLength = sent.stage.artifactLength,
                                            .releaseManifestText = kPreparedReleaseManifest,
                                            .authority = transactions::RestageAuthority::installerProtected,
                                            .caller = &caller,
                                            .limits = transactions::kArchiveRestageHardBounds,
                                            .clock = platform::SystemClock()});
    transactions::PayloadIdentity expected = trust::BuildExpectedPayloadIdentity(
        sent, restage.payloadSeal().seal, restage.payloadSealSha256(), world_.policy());
    return std::make_unique<WindowsDirectoryPreparedTransaction>(
        DirectoryReplacement{.target = world_.target().string(),
                             .restage = std::move(restage),
                             .transactionId = transactionId_,
                             .expected = std::move(expected),
                             .policy = world_.policy(),
                             .caller = world_.caller()},
        host_->endpoint(), hostTimeout);
  }

  std::optional<PersistentTransactionRecord> record() const { return host_->record(); }

  std::string prepareWithReadyHost(WindowsDirectoryPreparedTransaction& transaction) {
    std::string journal;
    EXPECT_EQ(host_->prepareWithReadyHost([&] { journal = transaction.prepare(); }), testing::kNoError);
    return journal;
  }

  std::string taskPath() const { return host_->taskPath(); }

  // After a cancel that stopped, the restaged payload stays beside the target for the recovery; the
  // recovery then rolls the transaction back and nothing of it is left.
  void expectThePayloadStaysThenTheRecoveryRollsBack(const std::set<std::string>& before) const {
    const std::set<std::string> left = NamesBeside(world_);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
      return name.starts_with("verna_lift_stage_") && !before.contains(name);
    })) << ::testing::PrintToString(left);
    const core::NativeInstallRecoveryResultV1 resolved = resolve();
    EXPECT_EQ(resolved.resultCode, "rolledBack");
    EXPECT_EQ(resolved.verifiedOutcome, "oldTarget");
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->recordState, "rolledBack");
    EXPECT_EQ(record()->verifiedOutcome, "oldTarget");
    EXPECT_EQ(NamesBeside(world_), before) << "nothing of the transaction stays beside the target";
  }

  // The recovery's resolution of the transaction, as its host runs it.
  core::NativeInstallRecoveryResultV1 resolve() const {
    const trust::WindowsHelperPolicy policy = world_.policy();
    PersistentRecoveryContext context(policy, platform::CurrentSystemRoots());
    return ResolvePersistentTransaction(context, transactionId_, false, -1, nullptr);
  }

  // Tests running side by side need transactions, and so recovery tasks, of their own.
  std::string transactionId_ = testing::RandomTransactionId();
  testing::InstallRequestWorld world_;
  std::optional<testing::ProtectedHostWorld> host_;
  std::filesystem::path stage_;
  std::string newProgram_;
  std::string artifact_;
};

}  // namespace hoistwarden::recovery
