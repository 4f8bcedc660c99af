#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace hoistwarden::trust {

// The error of starting the application again and of verifying what is started.
class WindowsRelaunchError : public std::runtime_error {
 public:
  explicit WindowsRelaunchError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// Every message of the launchers, shared by the code and its tests.
namespace relaunch_message {
inline constexpr std::string_view kTokenSourceUnavailable = "caller process token source is unavailable";
inline constexpr std::string_view kTokenCannotBeOpened = "caller process token cannot be opened";
inline constexpr std::string_view kTokenCannotBeDuplicated =
    "caller process primary token cannot be duplicated";
inline constexpr std::string_view kCallerPathInvalid = "caller-token relaunch path is invalid";
inline constexpr std::string_view kCallerEnvironmentUnavailable =
    "caller-token relaunch environment is unavailable";
inline constexpr std::string_view kCallerLaunchFailed = "caller-token process relaunch failed";
inline constexpr std::string_view kProcessEnvironmentUnavailable =
    "process relaunch environment is unavailable";
inline constexpr std::string_view kPlainLaunchFailed = "CreateProcessW verified relaunch failed";
}  // namespace relaunch_message

}  // namespace hoistwarden::trust
