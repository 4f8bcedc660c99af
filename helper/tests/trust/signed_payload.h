#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "signing_world.h"
#include "transactions/payload_identity.h"
#include "transactions/payload_seal.h"
#include "trust/retained_executable_identity.h"
#include "trust/verified_relaunch_plan.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::testing {

inline constexpr const char* kPayloadPackageId = "com.example.glowmere";

// Fills `directory` with an installed payload: "bin/app", `program` signed by the world's publisher,
// a data file and an empty folder. True when the program could be signed.
inline bool WriteSignedPayload(const SigningWorld& world, const std::filesystem::path& directory,
                               const std::filesystem::path& program = "/bin/true") {
  std::filesystem::create_directories(directory / "bin");
  std::filesystem::create_directories(directory / "empty");
  WriteText(directory / "data.txt", "payload data\n");
  const std::filesystem::path plain =
      directory.parent_path() / ("." + directory.filename().string() + ".plain");
  std::filesystem::copy_file(program, plain, std::filesystem::copy_options::overwrite_existing);
  const bool signedProgram = world.sign(plain.string(), (directory / "bin" / "app").string());
  std::filesystem::remove(plain);
  ::chmod((directory / "bin" / "app").c_str(), 0755);
  return signedProgram;
}

// The identity `directory` has now, for an executable at `relativePath` by `publisher`.
inline transactions::PayloadIdentity PayloadIdentityNow(const std::filesystem::path& directory,
                                                        const std::string& relativePath = "bin/app",
                                                        const std::string& publisher = kPublisher) {
  transactions::PayloadIdentity identity;
  identity.packageId = kPayloadPackageId;
  identity.authenticodePublisher = publisher;
  identity.packageIdentitySha256 = std::string(64, '1');
  identity.stageProvenanceSha256 = std::string(64, '2');
  identity.artifactSha256 = std::string(64, '3');
  identity.executableRelativePath = relativePath;
  const platform::FileHandle parent = trust::OpenApplicationParent(directory.parent_path().string());
  std::vector<platform::FileHandle> retained;
  identity.payloadSealSha256 = transactions::ComputePayloadSealAtPath(
                                   parent, directory.filename().string(), identity.packageId,
                                   identity.packageIdentitySha256, identity.artifactSha256, retained)
                                   .payloadSealSha256;
  std::error_code error;
  if (std::filesystem::is_regular_file(directory / relativePath, error)) {
    identity.executableSha256 = trust::OpenFixedExecutable((directory / relativePath).string()).sha256;
  }
  return identity;
}

// Records every launch instead of starting anything, and whether the started file was the verified
// one still at its path.
class RecordingLauncher final : public trust::WindowsProcessLauncher {
 public:
  void launch(const std::string& executablePath, int verifiedExecutable) override {
    paths.push_back(executablePath);
    identities.push_back(
        trust::ExecutableIdentityMatchesPath(executablePath, trust::OpenFixedExecutable(executablePath)) &&
        verifiedExecutable >= 0);
  }
  std::vector<std::string> paths;
  std::vector<bool> identities;
};

// An installed directory "<scratch>/install/app" holding a signed payload (WriteSignedPayload), in a
// signing world. Needs root: the world's trust store must be owned by root.
class SignedPayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    ASSERT_TRUE(WriteSignedPayload(world_, installed()));
  }

 public:
  std::filesystem::path installed() const { return root_.path() / "install" / "app"; }
  std::filesystem::path executable() const { return installed() / "bin" / "app"; }
  transactions::PayloadIdentity identityNow(const std::string& relativePath = "bin/app",
                                            const std::string& publisher = kPublisher) const {
    return PayloadIdentityNow(installed(), relativePath, publisher);
  }

 protected:
  SigningWorld world_;
  ScratchDirectory root_;
};

}  // namespace hoistwarden::testing
