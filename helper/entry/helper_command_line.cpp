/*
 * Maps the argument vector to one helper mode and its exit code. Each branch tests the argument
 * count and the switches, then elevation where the mode has such a rule, then the id or nonce, and
 * only then enters the mode through RunGuardedBody. That wrapper starts the cryptography library
 * and turns standard exceptions into an exit code. Arguments that fit no branch fall through to
 * kBadArguments.
 */
#include "entry/helper_command_line.h"

#include <exception>
#include <functional>
#include <string_view>

#include "core/helper_outcome_table.h"
#include "entry/helper_modes.h"
#include "platform/process_credentials.h"
#include "platform/sodium_runtime.h"

namespace hoistwarden::entry {
namespace {

namespace exit_code = core::helper_exit_code;

// Length of a UUID in text form, 32 hex digits and 4 hyphens. Only length and ASCII are checked
// here, not the UUID's form.
constexpr std::size_t kTransactionIdLength = 36;
// The same length that a recovery request's base64url nonce must have, so the two can be compared
// as text.
constexpr std::size_t kNonceLength = 43;

// Runs a mode's body: the cryptography library first, then the body; any failure of the standard
// exception family ends the mode with 5 (the failing component reported its own event).
int RunGuardedBody(const std::function<int()>& body) {
  // Outside the try block: a library that cannot start is reported by return value, and the body
  // must not run without it.
  if (!platform::InitializeSodium()) {
    return exit_code::kModeFailed;
  }
  try {
    return body();
  } catch (const std::exception&) {
    return exit_code::kModeFailed;
  }
}

bool Matches(const char* argument, std::string_view expected) {
  return argument != nullptr && std::string_view(argument) == expected;
}

}  // namespace

bool ReadAsciiArgumentOfLength(const char* argument, std::size_t length, std::string& out) {
  if (argument == nullptr) {
    return false;
  }
  const std::string_view text(argument);
  if (text.size() != length) {
    return false;
  }
  for (const char byte : text) {
    // The cast matters where char is signed: byte 0xC3 would compare as -61 and pass as ASCII,
    // while as unsigned it is 195 and is refused.
    if (static_cast<unsigned char>(byte) >= 128) {
      return false;
    }
  }
  // Assigned only after every check, so a refused argument leaves the caller's string as it was.
  out = text;
  return true;
}

int RunHelperCommandLine(int argumentCount, const char* const* arguments, std::string_view installPlatform) {
  if (arguments == nullptr) {
    return exit_code::kBadArguments;
  }
  // Gives null for an index past the count, which Matches treats as no match.
  const auto argument = [&](int index) { return index < argumentCount ? arguments[index] : nullptr; };
  std::string text;
  // Answers with the exit code alone, without elevation check or cryptography start.
  if (argumentCount == 2 && Matches(argument(1), "--version")) {
    return exit_code::kSuccess;
  }
  if (argumentCount == 2 && Matches(argument(1), "--register-endpoint")) {
    if (!platform::IsProcessElevated()) {
      return exit_code::kElevationRule;
    }
    return RunGuardedBody(RunRegisterEndpointMode);
  }
  if (argumentCount == 2 && Matches(argument(1), "--validate-endpoint")) {
    if (!platform::IsProcessElevated()) {
      return exit_code::kElevationRule;
    }
    return RunGuardedBody(RunValidateEndpointMode);
  }
  if (argumentCount == 3 && Matches(argument(1), "--portable-recover-current")) {
    // A capability does what root does: the per-user host may hold neither.
    if (platform::IsProcessElevated() || platform::HoldsEffectiveCapabilities()) {
      return exit_code::kElevationRule;
    }
    if (!ReadAsciiArgumentOfLength(argument(2), kTransactionIdLength, text)) {
      return exit_code::kBadArguments;
    }
    return RunGuardedBody([&] { return RunPortableRecoveryMode(text); });
  }
  if (argumentCount == 3 && Matches(argument(1), "--recover-current")) {
    if (!ReadAsciiArgumentOfLength(argument(2), kTransactionIdLength, text)) {
      return exit_code::kBadArguments;
    }
    return RunGuardedBody([&] { return RunProtectedRecoveryMode(text); });
  }
  if (argumentCount == 5 && Matches(argument(1), "--portable-pipe") && Matches(argument(3), "--nonce")) {
    if (!ReadAsciiArgumentOfLength(argument(4), kNonceLength, text)) {
      return exit_code::kBadArguments;
    }
    return RunGuardedBody([&] { return RunPortablePipeMode(argument(2), text); });
  }
  // The pipe name is passed on unchecked by this function; elevation is tested before the nonce,
  // so a call that breaks both rules reports the elevation.
  if (argumentCount == 5 && Matches(argument(1), "--pipe") && Matches(argument(3), "--nonce")) {
    if (!platform::IsProcessElevated()) {
      return exit_code::kElevationRule;
    }
    if (!ReadAsciiArgumentOfLength(argument(4), kNonceLength, text)) {
      return exit_code::kBadArguments;
    }
    return RunGuardedBody([&] { return RunProtectedPipeMode(argument(2), text, installPlatform); });
  }
  return exit_code::kBadArguments;
}

}  // namespace hoistwarden::entry
