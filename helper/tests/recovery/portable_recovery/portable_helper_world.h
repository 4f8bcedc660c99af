#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "throwaway_user.h"
#include "trust/helper_policy_services.h"
#include "trust/signing_world.h"

namespace hoistwarden::testing {

// A portable policy text pinned to `helperDigest`, as a same-user install ships it.
inline std::string PortablePolicyText(const std::string& helperDigest,
                                      const std::string& policyId = "glowmere-user") {
  const auto text = [](const std::string& value) { return MakeJsonString(value); };
  const auto signer = [&](const std::string& value) {
    return MakeJsonObject({{"kind", text("sha256")}, {"value", text(value)}});
  };
  return SerializeCanonicalJson(MakeJsonObject({
      {"policyVersion", MakeJsonInteger(3)},
      {"policyId", text(policyId)},
      {"applicationPackageId", text("com.example.glowmere")},
      {"helperServiceId", text("hoistwarden")},
      {"allowedApplicationSigner", signer(std::string(64, 'b'))},
      {"allowedHelperSigner", signer(helperDigest)},
      {"allowedTargetClasses", MakeJsonArray({text("sameUserWritable")})},
      {"allowedInstallRoots", MakeJsonArray({})},
      {"releaseRootPublicKeys",
       MakeJsonArray(
           {MakeJsonObject({{"keyId", text("release-2026")},
                            {"algorithm", text("ed25519")},
                            {"publicKeyBase64", text("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=")}})})},
      {"allowedStrategies", MakeJsonArray({MakeJsonObject({{"strategy", text("directoryReplace")},
                                                           {"provider", text("platformDirectory")}})})},
      {"minimumHelperProtocolVersion", MakeJsonInteger(1)},
  }));
}

// Makes the recovery hosts that this process starts from now on act as `host` (the probe's
// PORTABLE_PROBE_HOST) and names this process as their starter, whose end a "hang" host awaits.
inline void SetProbeHost(const char* host) {
  ::setenv("PORTABLE_PROBE_HOST", host, 1);
  ::setenv("PORTABLE_PROBE_PARENT", std::to_string(::getpid()).c_str(), 1);
}

// A throwaway user with a portable application folder: the signed portable recovery probe as
// "hoistwarden" and its pinned policy beside it, in "<home>/app". The user's local application-data
// folder is "<home>/.local/share". Events of the processes it runs are read from the test root's log.
class PortableHelperWorld {
 public:
  static constexpr const char* kSkipMessage = "needs root to own a test root and create users";

  PortableHelperWorld() {
    if (::geteuid() != 0 || !signing_.ready() || !user_.made()) {
      return;
    }
    std::filesystem::create_directories(app());
    std::filesystem::create_directories(user_.home() / ".local/share");
    if (!signing_.sign(PORTABLE_RECOVERY_PROBE_PROGRAM, helper().string())) {
      ADD_FAILURE() << "the probe cannot be signed";
      return;
    }
    helperDigest_ = trust::Sha256Hex(ReadText(helper()));
    policyText_ = PortablePolicyText(helperDigest_);
    WriteText(policy(), policyText_ + "\n");
    const std::filesystem::path log = signing_.systemRoot() / "events.log";
    WriteText(log, "");
    ::chown(log.c_str(), user_.uid(), user_.gid());
    handToUser();
    ::chmod(helper().c_str(), 0755);
    ready_ = true;
  }

  bool ready() const { return ready_; }
  const ThrowawayUser& user() const { return user_; }
  const SigningWorld& signing() const { return signing_; }
  std::filesystem::path app() const { return user_.home() / "app"; }
  std::filesystem::path helper() const { return app() / "hoistwarden"; }
  std::filesystem::path policy() const { return app() / "verna_lift_helper_policy.json"; }
  std::filesystem::path localAppData() const { return user_.home() / ".local/share"; }
  std::filesystem::path hostRoot() const { return localAppData() / "verna_lift_portable_recovery_host_v1"; }
  const std::string& helperDigest() const { return helperDigest_; }
  const std::string& policyText() const { return policyText_; }

  // Everything below the home folder belongs to the user again.
  void handToUser() const {
    ::chown(user_.home().c_str(), user_.uid(), user_.gid());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user_.home())) {
      ::lchown(entry.path().c_str(), user_.uid(), user_.gid());
    }
  }

  // Runs `body` in a child as the user with a login's environment: the user's home and runtime folder,
  // no XDG data or state folder of the test's. Returns what `body` returns.
  template <typename Body>
  std::string runInSession(Body&& body) const {
    return user_.run([&] {
      ::setenv("XDG_RUNTIME_DIR", user_.runtimeDirectory().c_str(), 1);
      ::setenv("HOME", user_.home().c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      ::unsetenv("XDG_STATE_HOME");
      return body();
    });
  }

  // Runs `program` as the user with `arguments` and returns its first line of output.
  std::string runAsUser(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) const {
    return runInSession([&] {
      std::string command = program.string();
      for (const std::string& argument : arguments) {
        command += " " + argument;
      }
      FILE* output = ::popen(command.c_str(), "r");
      if (output == nullptr) {
        return std::string("popen failed");
      }
      std::string line;
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        line += buffer;
      }
      ::pclose(output);
      if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
      }
      return line;
    });
  }

  // The lines the probe appended as a recovery host: "<uid> <transaction id> <process id>".
  std::vector<std::string> hostRuns() const {
    std::vector<std::string> runs;
    std::istringstream lines(ReadText(user_.home() / "portable-probe-host.log"));
    for (std::string line; std::getline(lines, line);) {
      runs.push_back(line);
    }
    return runs;
  }

  // The ids logged since the last call, in order.
  std::vector<std::uint32_t> takeEvents() const {
    const std::filesystem::path log = signing_.systemRoot() / "events.log";
    std::vector<std::uint32_t> ids;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
      ids.push_back(static_cast<std::uint32_t>(std::stoul(line)));
    }
    ::truncate(log.c_str(), 0);
    return ids;
  }

 private:
  SigningWorld signing_;
  ThrowawayUser user_;
  std::string helperDigest_;
  std::string policyText_;
  bool ready_ = false;
};

}  // namespace hoistwarden::testing
