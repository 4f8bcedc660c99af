#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "child_process.h"
#include "platform/owned_handle.h"
#include "scratch_directory.h"
#include "signing_world.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::testing {

// A random lower-case version-4 UUID: tests that run at once get transactions, and so installer copies
// and cgroup leaves, of their own.
inline std::string RandomTransactionId() {
  std::random_device source;
  std::string text;
  for (int index = 0; index < 32; ++index) {
    unsigned digit = source() % 16;
    if (index == 12) {
      digit = 4;
    } else if (index == 16) {
      digit = 8 + digit % 4;
    }
    text += "0123456789abcdef"[digit];
    if (index == 7 || index == 11 || index == 15 || index == 19) {
      text += '-';
    }
  }
  return text;
}

// A signing world with a staged, signed installer ("stage/installer.exe", made from `installerBody`) and a
// root-owned target parent "apps" holding the install directory "apps/example".
class InnoRestageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    std::filesystem::create_directories(scratch_.path() / "stage");
    std::filesystem::create_directories(parent());
    ::chmod(parent().c_str(), 0755);
    caller_ = platform::OwnedHandle(OpenPidfd(::getpid()));
  }

  // Signs `body` into the stage's installer and records its digest, length and signer.
  void stageInstaller(const std::string& body) {
    ASSERT_TRUE(world_.sign(body, source()));
    const trust::RetainedExecutableIdentity identity = trust::OpenFixedExecutable(source());
    sha256_ = identity.sha256;
    thumbprint_ = identity.signerCertificateSha256;
    length_ = static_cast<std::int64_t>(std::filesystem::file_size(source()));
  }

  std::string source() const { return (scratch_.path() / "stage/installer.exe").string(); }
  std::string parent() const { return (scratch_.path() / "apps").string(); }
  std::string target() const { return (scratch_.path() / "apps/example").string(); }
  std::string copyPath() const { return parent() + "/.verna-lift-inno-" + transaction_ + ".exe"; }

  const std::string transaction_ = RandomTransactionId();
  ScratchDirectory scratch_;
  SigningWorld world_;
  platform::OwnedHandle caller_;
  std::string sha256_;
  std::string thumbprint_;
  std::int64_t length_ = 0;
};

// The message of what `action` raised, or "accepted".
inline std::string OutcomeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "accepted";
}

}  // namespace hoistwarden::testing
