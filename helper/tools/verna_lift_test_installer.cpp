// verna-lift-test-installer (test builds only): stands in for the vendor installer that a protected
// install runs. It takes the installer switches a signed descriptor may list, each at most once, plus
// "/DIR=<target>" and "/LOG=<log file>", both absolute and each exactly once; anything else exits with 2.
// It copies the payload directory named by VERNA_LIFT_TEST_INSTALLER_PAYLOAD into the target and writes
// the uninstall entry "<package>_is1" that a real installer writes, trusted as the system's: root-owned,
// written by SYSTEM and Administrators only, with InstallLocation, VernaLiftPackageId, DisplayVersion and
// VernaLiftBuildNumber from VERNA_LIFT_TEST_INSTALLER_PACKAGE, _VERSION and _BUILD, in the registry of
// the helper's system roots.
//
// VERNA_LIFT_TEST_INSTALLER_MODE (the helper passes its environment on) says how the run goes:
//   ok        install and exit 0 (also when unset)
//   exit3     exit 3 without installing
//   partial   copy the payload, write no uninstall entry, exit 0
//   late3     install, then exit 3
//   leftover  install, leave a child running in a session of its own (double fork + setsid), exit 0
//   hang      never end
// The log file gets "pid <pid>", "mode <mode>", then "leftover <pid>" for the child left running,
// "hanging" before hanging, and "done" at the end of an install.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/release_install_section.h"
#include "platform/registry_store.h"
#include "platform/sddl.h"
#include "platform/system_roots.h"

namespace {

namespace fs = std::filesystem;
namespace platform = hoistwarden::platform;

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::string_view kUninstallSddl = "O:SYG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class Log {
 public:
  explicit Log(const std::string& path)
      : descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~Log() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  bool valid() const { return descriptor_ >= 0; }
  void line(const std::string& text) const {
    const std::string whole = text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(descriptor_, whole.data(), whole.size());
  }

 private:
  int descriptor_;
};

struct Arguments {
  std::string target;
  std::string log;
};

bool ParseArguments(int argc, char** argv, Arguments& parsed) {
  std::set<std::string_view> seen;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    std::string_view key = argument.substr(0, std::min<std::size_t>(argument.size(), 5));
    if (key == "/DIR=" || key == "/LOG=") {
      std::string& slot = key == "/DIR=" ? parsed.target : parsed.log;
      const std::string_view value = argument.substr(5);
      if (!slot.empty() || value.empty() || value.front() != '/') {
        return false;
      }
      slot = value;
      continue;
    }
    if (std::find(hoistwarden::kInnoAllowedSilentArgs.begin(), hoistwarden::kInnoAllowedSilentArgs.end(),
                  argument) == hoistwarden::kInnoAllowedSilentArgs.end() ||
        !seen.insert(argument).second) {
      return false;
    }
  }
  return !parsed.target.empty() && !parsed.log.empty();
}

bool WriteUninstallEntry(const std::string& target) {
  const std::string package = Variable("VERNA_LIFT_TEST_INSTALLER_PACKAGE");
  platform::OwnedRegKey key;
  bool created = false;
  if (package.empty() ||
      platform::CreateRegistryKey(platform::CurrentSystemRoots().registry, platform::RegistryView::view64,
                                  std::string(kUninstallKey) + package + "_is1",
                                  *platform::ParseSddl(kUninstallSddl), key, created,
                                  platform::SystemUserAccounts()) != 0) {
    return false;
  }
  const std::vector<std::pair<std::string, std::string>> values{
      {"InstallLocation", target},
      {"VernaLiftPackageId", package},
      {"DisplayVersion", Variable("VERNA_LIFT_TEST_INSTALLER_VERSION")},
      {"VernaLiftBuildNumber", Variable("VERNA_LIFT_TEST_INSTALLER_BUILD")}};
  return std::all_of(values.begin(), values.end(), [&key](const auto& value) {
    return platform::SetRegistryValue(key, value.first, platform::kRegSz,
                                      value.second + std::string(1, '\0')) == 0;
  });
}

// Leaves a grandchild running in a session of its own and returns once it logged its id.
bool LeaveChildRunning(const Log& log) {
  int ready[2];
  if (::pipe(ready) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::fork() == 0) {
      ::setsid();
      log.line("leftover " + std::to_string(::getpid()));
      [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
      for (;;) {
        ::pause();
      }
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool told = child > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::waitpid(child, nullptr, 0);
  return told;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!ParseArguments(argc, argv, arguments)) {
    std::cerr << "verna-lift-test-installer: unexpected command line\n";
    return 2;
  }
  const Log log(arguments.log);
  if (!log.valid()) {
    return 4;
  }
  std::string mode = Variable("VERNA_LIFT_TEST_INSTALLER_MODE");
  if (mode.empty()) {
    mode = "ok";
  }
  log.line("pid " + std::to_string(::getpid()));
  log.line("mode " + mode);
  if (mode == "exit3") {
    return 3;
  }
  if (mode == "hang") {
    log.line("hanging");
    for (;;) {
      ::pause();
    }
  }
  std::error_code error;
  fs::create_directories(arguments.target, error);
  fs::copy(Variable("VERNA_LIFT_TEST_INSTALLER_PAYLOAD"), arguments.target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) {
    log.line("payload copy failed: " + error.message());
    return 5;
  }
  if (mode != "partial" && !WriteUninstallEntry(arguments.target)) {
    log.line("uninstall entry failed");
    return 6;
  }
  if (mode == "leftover" && !LeaveChildRunning(log)) {
    return 7;
  }
  log.line("done");
  return mode == "late3" ? 3 : 0;
}
