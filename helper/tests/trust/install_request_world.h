/*
 * Sets up an installed, signed application together with the process that runs it, and produces
 * the policy and the request that belong to them. The constructor lays out the folders, signs the
 * program, writes the marker and starts the caller; ready() tells whether all of that worked.
 * Policy and request are put together anew on each call from the current caller and the program on
 * disk, so a test that changes either has to mind the order. The process is ended before another
 * is started and when the object is destroyed.
 */
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "child_process.h"
#include "core/native_install_request_v1.h"
#include "core/sha256_hasher.h"
#include "platform/owned_handle.h"
#include "platform/process_start_identity.h"
#include "throwaway_user.h"
#include "trust/retained_executable_identity.h"
#include "trust/signing_world.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::testing {

inline constexpr const char* kInstallPackage = "com.glowmere.app";
inline constexpr const char* kInstallExecutable = "bin/glowmere";
// The digest sent as identity proof is taken over exactly these bytes, so a change in spacing or
// key order changes the proof as well.
inline constexpr const char* kInstallMarker = R"({"packageId":"com.glowmere.app","schemaVersion":1})";

// An installed application as the install authorizers meet it: a signing world whose test root holds the
// sealed install root "<root>/opt" with the target "<root>/opt/Glowmere", its signed program
// "bin/glowmere" (a copy of sleep) and its identity marker, and the application running from the target
// as a throwaway user, held as a pidfd. Needs root; check ready().
class InstallRequestWorld {
 public:
  // Leaves early with ready_ still false when the signing world or the user could not be made. The
  // paths are then empty and no process exists.
  InstallRequestWorld() {
    if (!signing_.ready() || !user_.made()) {
      return;
    }
    installRoot_ = signing_.systemRoot() / "opt";
    target_ = installRoot_ / "Glowmere";
    std::filesystem::create_directories(target_ / "bin");
    // The modes of new folders depend on the umask. They are set explicitly because the caller
    // runs as another user and has to pass through each of them to start the program.
    for (const std::filesystem::path& folder : {installRoot_, target_, target_ / "bin"}) {
      ::chmod(folder.c_str(), 0755);
    }
    installProgram(target_ / kInstallExecutable);
    WriteText(target_ / ".verna_lift_install_identity.json", kInstallMarker);
    ready_ = startCaller(target_ / kInstallExecutable);
  }
  // A copy would hold the same process id, and both objects would try to end and reap it.
  InstallRequestWorld(const InstallRequestWorld&) = delete;
  InstallRequestWorld& operator=(const InstallRequestWorld&) = delete;
  // The body runs before the members are destroyed, so the process is gone before its user and the
  // signing world are taken down.
  ~InstallRequestWorld() { stopCaller(); }

  bool ready() const { return ready_; }
  const SigningWorld& signing() const { return signing_; }
  const ThrowawayUser& user() const { return user_; }
  const std::filesystem::path& installRoot() const { return installRoot_; }
  const std::filesystem::path& target() const { return target_; }
  // Borrowed: the world keeps ownership, and startCaller closes it, so it has to be fetched again
  // after a restart.
  int caller() const { return pidfd_.get(); }

  // A signed copy of sleep at `path`, mode 0755.
  void installProgram(const std::filesystem::path& path) const {
    // Signing reads one file and writes another, so the unsigned copy goes to a name beside the
    // target and is removed afterwards.
    const std::filesystem::path plain = path.string() + ".plain";
    std::filesystem::copy_file("/bin/sleep", plain, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(signing_.sign(plain.string(), path.string()));
    std::filesystem::remove(plain);
    ::chmod(path.c_str(), 0755);
  }

  // Runs `program` as the throwaway user in place of the current caller; true once it runs it.
  bool startCaller(const std::filesystem::path& program) {
    stopCaller();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The order is needed: once the user id is given up, the process may no longer change its
      // groups. The program is started only if all three steps succeed, so it cannot run as root
      // by accident.
      if (::setgroups(0, nullptr) == 0 && ::setresgid(user_.gid(), user_.gid(), user_.gid()) == 0 &&
          ::setresuid(user_.uid(), user_.uid(), user_.uid()) == 0) {
        ::execl(program.c_str(), "glowmere", "600", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    // The child has not been waited for yet, so even if it has already exited, its id cannot have
    // passed to another process.
    pidfd_ = platform::OwnedHandle(OpenPidfd(pid_));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    // Until exec succeeds the link names the test binary, so equality shows that the child has
    // become the program. The link holds a resolved path, so `program` must be given without
    // links. A child that fails to start is noticed only at the deadline of 30 seconds.
    while (std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) != program) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the caller never ran " << program;
        return false;
      }
      std::this_thread::yield();
    }
    return true;
  }

  // The protected policy sealed for the install root (or a portable one pinning the caller's digest).
  trust::WindowsHelperPolicy policy(bool portable = false) const {
    const std::string digest(64, 'a');
    // The portable form has no install roots and pins the digest of the program as it is on disk
    // at this moment.
    if (portable) {
      return trust::WindowsHelperPolicy({"glowmere-stable", kInstallPackage, "hoistwarden", "sha256",
                                         programSha256(), "sha256", digest, digest},
                                        {}, {"sameUserWritable"}, {{"k", "ed25519", "AQ=="}},
                                        {{"directoryReplace", "platformDirectory"}}, 1);
    }
    return trust::WindowsHelperPolicy(
        {"glowmere-stable", kInstallPackage, "hoistwarden", "authenticodePublisher", kPublisher,
         "authenticodePublisher", "Brightfold Inc", digest},
        {installRoot_.string()}, {"applicationDirectory"}, {{"k", "ed25519", "AQ=="}},
        {{"directoryReplace", "platformDirectory"},
         {"verifiedInstallerHandoff", "windowsInno"},
         {"directoryReplace", "windowsInno"}},
        1);
  }

  // Hashes the installed file on every call, so the result follows a replaced program and takes
  // longer the larger that file is.
  std::string programSha256() const {
    return trust::OpenFixedExecutable(target_ / kInstallExecutable).sha256;
  }

  // The request the running application sends for its target.
  core::NativeInstallRequestV1 request() const {
    std::int64_t identity = 0;
    EXPECT_EQ(platform::ReadPidfdStartIdentity(caller(), identity), 0);
    core::NativeInstallRequestV1 request;
    request.schemaVersion = 1;
    request.protocolVersion = 1;
    request.transactionId = "3a9d1c7e-52b4-4f08-9e61-c0b2a4d8f317";
    request.policyId = "glowmere-stable";
    request.packageId = kInstallPackage;
    request.strategy = "directoryReplace";
    request.provider = "platformDirectory";
    request.target = {"applicationDirectory", target_.string(), "Glowmere", kInstallExecutable,
                      MarkerSha256()};
    request.caller = {pid_, platform::FormatProcessStartIdentity(identity), programSha256(), kInstallPackage,
                      kPublisher};
    return request;
  }

  // Computed from the constant and not from the file, so it stays the same when a test rewrites
  // the marker.
  static std::string MarkerSha256() {
    return core::Sha256Hex<std::runtime_error>(kInstallMarker,
                                               core::Sha256FailureMessages::Uniform("sha256"));
  }

 private:
  void stopCaller() {
    // The guard matters: kill with -1 would signal every process that root can reach. Waiting
    // after the signal reaps the child, and resetting the id makes a second call harmless.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    pidfd_ = platform::OwnedHandle();
  }

  SigningWorld signing_;
  ThrowawayUser user_;
  std::filesystem::path installRoot_;
  std::filesystem::path target_;
  pid_t pid_ = -1;
  platform::OwnedHandle pidfd_;
  bool ready_ = false;
};

}  // namespace hoistwarden::testing
