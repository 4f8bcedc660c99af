/*
 * Tests the checks made around an installer run: beforehand the installer's signature, signer and
 * digest, and afterwards the installed program with its uninstall entry. The fixture signs one
 * script twice, as installer and as installed program, and fills a request that matches both.
 * Tests change a copy of that request and compare the resulting message. The verifier gets the
 * same registry path that writeUninstallEntry writes to, so the installed identity can be accepted
 * only after that call. Combining two such verdicts into one outcome is tested without the
 * fixture.
 */
#include "trust/protected_inno_verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/sddl.h"
#include "scratch_directory.h"
#include "signing_world.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_trust_error.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {
namespace {

using testing::SigningWorld;

constexpr std::string_view kVerifierAccepted = "accepted";

// Turns the two expected error types into their message, copied before the exception object is
// gone. Other exceptions pass through and fail the test, so an unexpected error cannot be taken
// for a refusal.
std::string VerifierOutcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const WindowsInnoPolicyError& error) {
    return error.what();
  } catch (const WindowsHelperTrustError& error) {
    return error.what();
  }
  return std::string(kVerifierAccepted);
}

class ProtectedInnoVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root for the trust store";
    }
    ASSERT_TRUE(world_.ready());
    // The bin directory must exist before the second signing below writes app.exe into it.
    std::filesystem::create_directories(target() + "/bin");
    testing::WriteText(scratch_.path() / "body", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(world_.sign((scratch_.path() / "body").string(), installer()));
    ASSERT_TRUE(world_.sign((scratch_.path() / "body").string(), target() + "/bin/app.exe"));
    const RetainedExecutableIdentity signed_file = OpenFixedExecutable(installer());
    thumbprint_ = signed_file.signerCertificateSha256;
    sha256_ = signed_file.sha256;

    request_.installerPath = installer();
    request_.installerSha256 = sha256_;
    request_.packageId = "com.example.app";
    request_.version = "2.0.0";
    request_.buildNumber = 20;
    request_.targetPath = target();
    request_.targetParent = scratch_.path().string();
    request_.expectation.silentArgs = {"/VERYSILENT", "/NORESTART"};
    request_.expectation.inheritInstallDirectory = true;
    request_.expectation.installedExecutableRelativePath = "bin/app.exe";
    // The installer's digest serves for the installed program too. This holds only while signing
    // the same script twice gives identical bytes; otherwise the accepted case below would fail.
    request_.expectation.installedExecutableSha256 = sha256_;
    request_.expectation.logFileName = "inno.log";
    // The real signer comes second, so a check that looked only at the first entry would refuse
    // the valid request.
    request_.expectation.signerCertificateSha256 = {std::string(64, 'e'), thumbprint_};
  }

  std::string target() const { return (scratch_.path() / "example").string(); }
  std::string installer() const { return (scratch_.path() / ".verna-lift-inno-x.exe").string(); }
  std::string registry() const { return (scratch_.path() / "registry").string(); }

  // Must return void because the ASSERT macros return from it on failure. They end only this
  // helper, and the calling test goes on.
  void writeUninstallEntry(std::string_view build) {
    platform::OwnedRegKey key;
    bool created = false;
    // The descriptor makes SYSTEM the owner and group and blocks inherited entries. SYSTEM and
    // Administrators get full access, while authenticated users can only read, so an ordinary user
    // cannot alter the entry.
    ASSERT_EQ(
        platform::CreateRegistryKey(registry(), platform::RegistryView::view64,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example",
                                    *platform::ParseSddl("O:SYG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)"),
                                    key, created, platform::SystemUserAccounts()),
        0);
    // These four values mirror the request's target path, package, version and build number; only
    // the build is left to the caller.
    const std::vector<std::pair<std::string, std::string>> values{
        {"InstallLocation", target()},
        {"VernaLiftPackageId", "com.example.app"},
        {"DisplayVersion", "2.0.0"},
        {"VernaLiftBuildNumber", std::string(build)}};
    for (const auto& [name, text] : values) {
      // A REG_SZ value is stored with its terminating null, so "20" is written as three
      // characters.
      ASSERT_EQ(platform::SetRegistryValue(key, name, platform::kRegSz, text + std::string(1, '\0')), 0);
    }
  }

  testing::ScratchDirectory scratch_;
  SigningWorld world_;
  std::string thumbprint_;
  std::string sha256_;
  ProtectedInnoRunRequest request_;
};

TEST_F(ProtectedInnoVerifierTest, InstallerMustBeSignedFromTheAllowListWithTheStagedDigest) {
  testing::WriteText(scratch_.path() / "unsigned.exe", "#!/bin/sh\nexit 0\n");
  struct Row {
    std::string name;
    std::function<void(ProtectedInnoRunRequest&)> change;
    std::string expected;
  };
  // A file that opens but fails the signature, signer or digest check gives the mismatch message.
  // A missing file gives a message of the other error type, which is why VerifierOutcome catches
  // both.
  const std::vector<Row> rows{
      {"signed and staged", [](ProtectedInnoRunRequest&) {}, std::string(kVerifierAccepted)},
      {"signer not on the list",
       [](ProtectedInnoRunRequest& r) { r.expectation.signerCertificateSha256 = {std::string(64, 'e')}; },
       std::string(inno_policy_message::kAuthenticodeMismatch)},
      {"other digest", [](ProtectedInnoRunRequest& r) { r.installerSha256 = std::string(64, '0'); },
       std::string(inno_policy_message::kAuthenticodeMismatch)},
      {"unsigned",
       [&](ProtectedInnoRunRequest& r) { r.installerPath = (scratch_.path() / "unsigned.exe").string(); },
       std::string(inno_policy_message::kAuthenticodeMismatch)},
      {"missing",
       [&](ProtectedInnoRunRequest& r) { r.installerPath = (scratch_.path() / "missing.exe").string(); },
       std::string(helper_trust_message::kCannotOpen)},
      {"invalid request", [](ProtectedInnoRunRequest& r) { r.packageId.clear(); },
       std::string(inno_policy_message::kInvalidExpectation)},
  };
  AuthenticodeProtectedWindowsInnoVerifier verifier(registry());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A row changes its own copy, so no change carries over into the next row.
    ProtectedInnoRunRequest request = request_;
    row.change(request);
    EXPECT_EQ(VerifierOutcome([&] { verifier.verifyInstaller(request); }), row.expected);
  }
  EXPECT_EQ(VerifierOutcome([&] { VerifyInnoAuthenticodeIdentity(installer(), {thumbprint_}, ""); }),
            kVerifierAccepted);
  EXPECT_EQ(VerifierOutcome([&] { VerifyInnoAuthenticodeIdentity(installer(), {std::string(64, 'e')}, ""); }),
            inno_policy_message::kAuthenticodeMismatch);
}

TEST_F(ProtectedInnoVerifierTest, InstalledIdentityNeedsTheSignedExecutableAndATrustedUninstallEntry) {
  AuthenticodeProtectedWindowsInnoVerifier verifier(registry());
  // The signed program is already in place here, so the missing uninstall entry is what causes the
  // mismatch.
  EXPECT_EQ(VerifierOutcome([&] { verifier.verifyInstalledIdentity(request_); }),
            inno_policy_message::kInstalledIdentityMismatch);
  writeUninstallEntry("20");
  EXPECT_EQ(VerifierOutcome([&] { verifier.verifyInstalledIdentity(request_); }), kVerifierAccepted);

  // The entry still says 20 while the request now asks for 21, so a correct signature and digest
  // do not make up for a wrong build.
  ProtectedInnoRunRequest other_build = request_;
  other_build.buildNumber = 21;
  EXPECT_EQ(VerifierOutcome([&] { verifier.verifyInstalledIdentity(other_build); }),
            inno_policy_message::kInstalledIdentityMismatch);
  // Here the uninstall entry matches and only the program's digest is wrong, which gives the
  // signature message and not the identity one.
  ProtectedInnoRunRequest other_executable = request_;
  other_executable.expectation.installedExecutableSha256 = std::string(64, '0');
  EXPECT_EQ(VerifierOutcome([&] { verifier.verifyInstalledIdentity(other_executable); }),
            inno_policy_message::kAuthenticodeMismatch);
}

// The first argument stands for the new target and the second for the old one. Both verified is as
// undecided as neither, so a caller cannot take the new target for granted just because its check
// passed.
TEST(CombineInnoInstalledOutcomeTest, OnlyOneVerifiedIdentityDecides) {
  EXPECT_EQ(CombineInnoInstalledOutcome(true, false), InnoInstalledOutcome::newTarget);
  EXPECT_EQ(CombineInnoInstalledOutcome(false, true), InnoInstalledOutcome::oldTarget);
  EXPECT_EQ(CombineInnoInstalledOutcome(true, true), InnoInstalledOutcome::ambiguous);
  EXPECT_EQ(CombineInnoInstalledOutcome(false, false), InnoInstalledOutcome::ambiguous);
}

}  // namespace
}  // namespace hoistwarden::trust
