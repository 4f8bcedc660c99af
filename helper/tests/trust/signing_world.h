#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_text.h"
#include "named_test_root.h"
#include "scratch_directory.h"

extern char** environ;

namespace hoistwarden::testing {

inline constexpr const char* kNeedsRootMessage = "needs root to own a test root";
inline constexpr const char* kPublisher = "Glowmere Publisher";
inline constexpr const char* kRootSubject = "Test Root";

inline std::string ReadText(const std::filesystem::path& path) {
  return ReadFileText(path);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs verna-lift-sign with `arguments`; true when it exits with 0.
inline bool RunSigningTool(std::vector<std::string> arguments) {
  return RunProgram(VERNA_LIFT_SIGN_PROGRAM, std::move(arguments)) == 0;
}

// verna-lift-sign certify: the key `issuerKey` of `keys` certifies the key `subjectKey` there into
// `keys`/`output`.
inline bool CertifyKey(const std::filesystem::path& keys, const std::string& issuerKey,
                       const std::string& issuer, const std::string& subjectKey, const std::string& subject,
                       const char* usage, const char* output) {
  return RunSigningTool({"certify", (keys / (issuerKey + ".key")).string(), issuer,
                         (keys / (subjectKey + ".pub")).string(), subject, usage, (keys / output).string()});
}

// The keys and certificates of a signing world, made once a test program by verna-lift-sign: seven runs
// of a sanitized program per world cost more than most tests that use it, and no test needs keys that
// another test has not seen. Each world copies them. Only the process that made the folder removes it,
// so a forked child that exits leaves it in place.
class MadeSigningKeys {
 public:
  static const MadeSigningKeys& Shared() {
    static const MadeSigningKeys keys;
    return keys;
  }
  MadeSigningKeys(const MadeSigningKeys&) = delete;
  MadeSigningKeys& operator=(const MadeSigningKeys&) = delete;
  ~MadeSigningKeys() {
    if (::getpid() == owner_) {
      std::filesystem::remove_all(folder_);
    }
  }

  bool ready() const { return ready_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  MadeSigningKeys() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hoistwarden-keys-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    folder_ = pattern;
    ready_ = makeKey("root") && makeKey("intermediate") && makeKey("leaf") && makeKey("unknown") &&
             RunSigningTool({"root", key("roots.json"), kRootSubject, key("root.pub")}) &&
             CertifyKey(folder_, "root", kRootSubject, "intermediate", "Test Intermediate",
                        "certificateAuthority", "intermediate.cert") &&
             CertifyKey(folder_, "intermediate", "Test Intermediate", "leaf", kPublisher, "codeSigning",
                        "leaf.cert");
  }
  std::string key(const std::string& name) const { return (folder_ / name).string(); }
  bool makeKey(const std::string& name) const {
    return RunSigningTool({"keygen", key(name + ".key"), key(name + ".pub")});
  }

  pid_t owner_ = ::getpid();
  std::filesystem::path folder_;
  bool ready_ = false;
};

// A test system root named in the environment for the scope of one test (a test build reads it; the
// test needs root, since the root must be owned by root), holding a trust store whose only root is
// "Test Root", and a copy of the keys and certificates of MadeSigningKeys: root -> intermediate
// (certificate authority) -> leaf (code signing, "Glowmere Publisher"). Files signed with `sign` chain to the
// root.
class SigningWorld {
 public:
  SigningWorld() {
    if (::geteuid() != 0) {
      return;
    }
    ::chmod(root_.path().c_str(), 0755);
    trust_ = root_.path() / "etc/verna-lift/trust";
    std::filesystem::create_directories(trust_);
    for (std::filesystem::path folder = trust_; folder != root_.path(); folder = folder.parent_path()) {
      ::chmod(folder.c_str(), 0755);
    }
    std::filesystem::create_directories(keys());
    named_.emplace(root_.path().string());
    const MadeSigningKeys& made = MadeSigningKeys::Shared();
    std::error_code copied;
    std::filesystem::copy(made.folder(), keys(), copied);
    ready_ = made.ready() && !copied;
    resetStore();
    EXPECT_TRUE(ready_) << "verna-lift-sign could not make the keys";
  }
  SigningWorld(const SigningWorld&) = delete;
  SigningWorld& operator=(const SigningWorld&) = delete;

  bool ready() const { return ready_; }
  const std::filesystem::path& systemRoot() const { return root_.path(); }
  const std::filesystem::path& trustFolder() const { return trust_; }
  std::filesystem::path keys() const { return root_.path() / "keys"; }
  std::string key(const char* name) const { return (keys() / name).string(); }

  // The trust store as made: root-owned folder and files, mode 0755 and 0644, nothing revoked.
  void resetStore() const {
    ::chown(trust_.c_str(), 0, 0);
    ::chmod(trust_.c_str(), 0755);
    std::filesystem::copy_file(keys() / "roots.json", trust_ / "roots.json",
                               std::filesystem::copy_options::overwrite_existing);
    WriteText(trust_ / "revoked.json", "[]\n");
    for (const char* name : {"roots.json", "revoked.json"}) {
      ::chown((trust_ / name).c_str(), 0, 0);
      ::chmod((trust_ / name).c_str(), 0644);
    }
  }

  // verna-lift-sign certify: `issuer`'s key certifies `subject`'s key into keys()/`output`.
  bool certify(const char* issuerKey, const std::string& issuer, const char* subjectKey,
               const std::string& subject, const char* usage, const char* output) const {
    return CertifyKey(keys(), issuerKey, issuer, subjectKey, subject, usage, output);
  }

  // Signs `input` into `output` with the leaf key and the given chain (certificate files in keys()).
  bool sign(const std::string& input, const std::string& output,
            const std::vector<const char*>& chain = {"leaf.cert", "intermediate.cert"}) const {
    std::vector<std::string> arguments{"sign", input, output, key("leaf.key")};
    for (const char* certificate : chain) {
      arguments.push_back(key(certificate));
    }
    return tool(arguments);
  }

  // The bytes of a certificate file without the closing line feed: what its thumbprint hashes.
  std::string certificateText(const char* certificate) const {
    std::string text = ReadText(keys() / certificate);
    text.pop_back();
    return text;
  }

 private:
  bool tool(const std::vector<std::string>& arguments) const { return RunSigningTool(arguments); }

  ScratchDirectory root_;
  std::filesystem::path trust_;
  std::optional<NamedTestRoot> named_;
  bool ready_ = false;
};

}  // namespace hoistwarden::testing
