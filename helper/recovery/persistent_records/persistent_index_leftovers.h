#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_roots.h"

namespace hoistwarden::recovery {

// What a killed writer left in the protected transaction indexes and the transactions' endpoint
// bindings: keys it was building and values it was replacing, and the keys above those two it was building
// when it created them first. Each is removed once its writer is gone (a key under construction) or no
// writer holds the key's lock (a pending value); nothing of a live writer is touched. A binding is
// published with its record and never rewritten, so any pending value below the bindings was left by an
// earlier helper that wrote the record after the key. Above the two keys only keys under construction are
// removed, directly in each key and in the hive: nothing below the other keys there (the endpoints'
// registrations, whose values are written without the key's lock) is looked at.
struct PersistentIndexLeftovers {
  std::vector<std::string> removed;
  // 0, or the errno of the first leftover that could not be removed (the others still are).
  int error = 0;
};

// The line that names each removed place after it, as the boot run and the helper's log print it.
inline constexpr std::string_view kIndexLeftoverRemoved = ", left by an interrupted registry write";

// Removes those leftovers below every protected index and every transaction's endpoint binding of
// `roots`' registry, and above the two. Never throws.
PersistentIndexLeftovers RemovePersistentIndexLeftovers(const platform::SystemRoots& roots) noexcept;

// The same, each removed place and a failure written to the system log: at each start of a protected
// helper, before it reads any record.
void RemoveAndLogPersistentIndexLeftovers(const platform::SystemRoots& roots) noexcept;

}  // namespace hoistwarden::recovery
