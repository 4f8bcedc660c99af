#pragma once

namespace hoistwarden::entry {

// The process exit codes of the helper; the numbers are those of the Windows errors they stand for.
namespace helper_exit_code {
inline constexpr int kSuccess = 0;
inline constexpr int kHelperUnavailable = 2;   // ERROR_FILE_NOT_FOUND
inline constexpr int kModeFailed = 5;          // ERROR_ACCESS_DENIED
inline constexpr int kBadArguments = 160;      // ERROR_BAD_ARGUMENTS
inline constexpr int kPipeNotConnected = 258;  // WAIT_TIMEOUT
inline constexpr int kElevationRule = 740;     // ERROR_ELEVATION_REQUIRED
inline constexpr int kRetry = 1237;            // ERROR_RETRY
}  // namespace helper_exit_code

}  // namespace hoistwarden::entry
