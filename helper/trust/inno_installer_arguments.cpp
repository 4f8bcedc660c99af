/*
 * Builds the argument list for an installer run from a checked expectation, and separately quotes
 * one argument for a Windows command line. The two functions share no state, and the list comes
 * back unquoted.
 */
#include "trust/inno_installer_arguments.h"

#include <cstddef>

#include "trust/inno_descriptor_text.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {

std::vector<std::string> BuildInnoInstallerArguments(const ProtectedInnoExpectation& expectation,
                                                     std::string_view targetPath,
                                                     std::string_view targetParent) {
  // An expectation that does not inherit the install directory is refused with the same error as a
  // bad path.
  if (!expectation.inheritInstallDirectory || !IsCanonicalAbsoluteInnoPath(targetPath) ||
      !IsCanonicalAbsoluteInnoPath(targetParent) || !IsSafeInnoLeafName(expectation.logFileName)) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNotCanonical);
  }
  std::vector<std::string> arguments = expectation.silentArgs;
  arguments.push_back("/DIR=" + std::string(targetPath));
  std::string log = "/LOG=" + std::string(targetParent);
  if (log.back() != '/') {
    log += '/';
  }
  arguments.push_back(log + expectation.logFileName);
  return arguments;
}

std::string QuoteWindowsArgument(std::string_view text) {
  std::string quoted = "\"";
  std::size_t pending_backslashes = 0;
  for (const char c : text) {
    // Backslashes are special only in front of a quote, so a run is held back until the next
    // character decides: a\b stays a\b, while one backslash and a quote become three backslashes
    // and a quote.
    if (c == '\\') {
      ++pending_backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(pending_backslashes * 2 + 1, '\\');
    } else {
      quoted.append(pending_backslashes, '\\');
    }
    quoted += c;
    pending_backslashes = 0;
  }
  quoted.append(pending_backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace hoistwarden::trust
