#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trust/retained_executable_identity.h"

namespace hoistwarden::trust {

// The program of a session's caller, measured once. Root reads every byte of it to hash it and to check
// its signature, so the first step of a session that needs it captures its identity, and every later
// step takes that identity over while the file it opened is still the measured one: same volume, file
// id, size, status change time and final path, which any write, replacement or rename changes. A later
// step reads no byte of the program.
class CallerProgramMeasurement {
 public:
  // The identity of the program open at `descriptor`, which the caller believes lies at `path`. The
  // first call captures it (CaptureExecutableIdentity, whose refusals pass); a later one gives the
  // captured identity when the open file is still the measured one, and nothing otherwise.
  std::optional<RetainedExecutableIdentity> identityOf(int descriptor, std::string_view path);

  // identityOf the program at `path`, opened without following a link (WindowsHelperTrustError
  // "cannot open fixed helper executable" when it cannot be).
  std::optional<RetainedExecutableIdentity> identityAt(const std::string& path);

 private:
  std::optional<RetainedExecutableIdentity> measured_;
};

}  // namespace hoistwarden::trust
