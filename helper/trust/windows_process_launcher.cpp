/*
 * Starts the verified application either as the caller's user or as the helper itself. The caller
 * variant copies credentials and a few session variables in its constructor, so launch() no longer
 * needs the caller to be alive. Both variants check the path, build an environment with the
 * restart marker and go through Start, which turns a nonzero result into an exception.
 */
#include "trust/windows_process_launcher.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/helper_event.h"
#include "platform/detached_program_start.h"
#include "platform/process_credentials.h"
#include "trust/windows_relaunch_error.h"

// Declared at global scope because inside the namespace it would name a different variable from
// the C library's.
extern char** environ;

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kRestartedName = "VERNA_LIFT_RESTARTED";
constexpr std::size_t kCallerTokenFailureRow = 38;
constexpr std::size_t kEnvironmentLimit = 1024 * 1024;
constexpr std::array<std::string_view, 5> kSessionVariables = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "LANG"};

// The length test keeps the index in range, and the "=" test demands the whole name: "LANG"
// matches "LANG=C" but not "LANGUAGE=en".
bool HasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

bool IsLaunchablePath(const std::string& path) {
  return path.starts_with('/') && !path.ends_with('/');
}

void Start(platform::DetachedProgram program, std::string_view failure) {
  if (platform::StartDetachedProgram(program) != 0) {
    throw WindowsRelaunchError(failure);
  }
}

}  // namespace

// Old markers are removed before the new one is added, so exactly one remains whatever value the
// source had. The list is taken by value, so the caller's own copy stays as it was.
std::vector<std::string> BuildRelaunchEnvironment(std::vector<std::string> source) {
  std::erase_if(source, [](const std::string& entry) { return HasName(entry, kRestartedName); });
  source.push_back(std::string(kRestartedName) + "=1");
  std::sort(source.begin(), source.end());
  return source;
}

CallerTokenWindowsLauncher::CallerTokenWindowsLauncher(int callerProcess, bool portablePolicy) {
  // Throws on every path, so the constructor does not continue with partly captured data; the
  // event is reported first, and just for a portable policy.
  const auto fail = [portablePolicy](std::string_view text) {
    if (portablePolicy) {
      core::ReportHelperEvent(kCallerTokenFailureRow);
    }
    throw WindowsRelaunchError(text);
  };
  if (callerProcess < 0) {
    fail(relaunch_message::kTokenSourceUnavailable);
  }
  if (platform::CredentialsOfProcess(callerProcess, credentials_) != 0) {
    fail(relaunch_message::kTokenCannotBeOpened);
  }
  std::vector<std::string> environment;
  if (platform::EnvironmentOfProcess(callerProcess, kEnvironmentLimit, environment) != 0) {
    fail(relaunch_message::kTokenCannotBeDuplicated);
  }
  // Nothing else from the caller's environment is kept. A variable the caller lacks is skipped
  // without error, and of repeated entries the first is taken.
  for (const std::string_view name : kSessionVariables) {
    const auto found = std::find_if(environment.begin(), environment.end(),
                                    [name](const std::string& entry) { return HasName(entry, name); });
    if (found != environment.end()) {
      sessionVariables_.push_back(*found);
    }
  }
}

void CallerTokenWindowsLauncher::launch(const std::string& executablePath, int verifiedExecutable) {
  if (!IsLaunchablePath(executablePath)) {
    throw WindowsRelaunchError(relaunch_message::kCallerPathInvalid);
  }
  // The base environment comes from the account of the captured uid, so a uid without a login
  // account cannot be launched for.
  const std::optional<platform::LoginAccount> account = platform::LoginAccountOf(credentials_.uid);
  if (!account) {
    throw WindowsRelaunchError(relaunch_message::kCallerEnvironmentUnavailable);
  }
  std::vector<std::string> environment = platform::LoginEnvironmentOf(*account);
  environment.insert(environment.end(), sessionVariables_.begin(), sessionVariables_.end());
  // A helper that runs as the caller's user, not elevated, starts the program as itself: it may not set
  // credentials, not even its own again.
  std::optional<platform::CredentialSnapshot> credentials = credentials_;
  if (!platform::IsProcessElevated() && platform::CurrentCredentials().uid == credentials_.uid) {
    credentials.reset();
  }
  Start({verifiedExecutable,
         executablePath,
         BuildRelaunchEnvironment(std::move(environment)),
         std::move(credentials),
         {}},
        relaunch_message::kCallerLaunchFailed);
}

void CreateProcessWindowsLauncher::launch(const std::string& executablePath, int verifiedExecutable) {
  if (!IsLaunchablePath(executablePath)) {
    throw WindowsRelaunchError(relaunch_message::kPlainLaunchFailed);
  }
  // The pointer can be null, for instance after clearenv(), and the loop below would then
  // dereference it.
  if (environ == nullptr) {
    throw WindowsRelaunchError(relaunch_message::kProcessEnvironmentUnavailable);
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  Start({verifiedExecutable,
         executablePath,
         BuildRelaunchEnvironment(std::move(environment)),
         std::nullopt,
         {}},
        relaunch_message::kPlainLaunchFailed);
}

}  // namespace hoistwarden::trust
