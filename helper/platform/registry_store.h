#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_reg_key.h"
#include "platform/posix_security.h"
#include "platform/security_descriptor.h"
#include "platform/test_build_hooks.h"
#include "platform/user_account.h"

namespace hoistwarden::platform {

// The machine registry as a file-backed store below a root directory (SystemRoots::registry).
// HKLM\A\B in the 64-bit view is <root>/HKLM/view64/A/B (view32 for the 32-bit view). A key is a
// directory, opened one component at a time without following links; it keeps the descriptor it was
// created with, as canonical SDDL, in its ".security" file. A value is "<name>.value": a 4-byte type
// tag (little-endian), then the bytes. Each call returns 0 or the errno of the failed step; none raises.

enum class RegistryView : std::uint8_t { view64, view32 };

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

struct RegistryValue {
  std::uint32_t type = 0;
  std::string bytes;
};

// Key paths are HKLM-relative, components separated by backslashes; a component is not empty, ".",
// "..", and holds no "/" or NUL (EINVAL otherwise).

// Opens an existing key: ENOENT when it or a key above it is missing, ENOTDIR for a symbolic link or
// another object in its place.
[[nodiscard]] int OpenRegistryKey(const std::string& registryRoot, RegistryView view,
                                  std::string_view keyPath, OwnedRegKey& key);

// Creates the key, and every missing key above it, with `descriptor` (EINVAL when Linux cannot express
// it), or opens it when it exists: `created` tells which. Each new key is made whole or not at all: it
// is built in a directory of its own under a temporary name (".new-key", a backslash and its writer's
// tag, writer_tagged_name.h; no key can be named so), gets its ".security" file, flushed, and the
// descriptor's owner and mode on its open descriptor, and is then renamed to its name without replacing
// anything, and its parent flushed. A key that appeared meanwhile is "opened existing" and the temporary
// directory is removed; one that a killed creator left is ignored until RemoveAbandonedRegistryWrites (below
// a key) or RemoveAbandonedRegistryKeysAbove (in the keys above one) removes it. A missing registry root
// (with every missing directory above it) and hive are made with mode 0755, owned by the caller.
[[nodiscard]] int CreateRegistryKey(const std::string& registryRoot, RegistryView view,
                                    std::string_view keyPath, const SecurityDescriptor& descriptor,
                                    OwnedRegKey& key, bool& created, const UserAccounts& accounts);

// A value a new key is published with.
struct NamedRegistryValue {
  std::string name;
  std::uint32_t type = 0;
  std::string bytes;
};

// The crash checkpoints a subkey's build passes in a test build: `made` once its directory exists under
// the temporary name, still empty; `built` once it is complete and still unnamed.
struct SubkeyBuildCheckpoints {
  TestCrashCheckpoint made;
  TestCrashCheckpoint built;
};

// Creates the subkey `name` (one component) of `parent` with `descriptor` and its first `values`,
// published whole or not at all, as CreateRegistryKey makes a key: each value file is written and
// flushed in the key under construction before it gets its owner, mode and name. A reader finds no key
// or the key with every value. EEXIST, with nothing made, when the subkey exists; EINVAL for a bad name
// or a descriptor Linux cannot express. The build passes `checkpoints`, when given.
[[nodiscard]] int CreateRegistrySubkey(const OwnedRegKey& parent, std::string_view name,
                                       const SecurityDescriptor& descriptor,
                                       const std::vector<NamedRegistryValue>& values, OwnedRegKey& key,
                                       const UserAccounts& accounts,
                                       const std::optional<SubkeyBuildCheckpoints>& checkpoints);

// Removes what killed writers left in the key at `keyPath` and every key below it: keys under
// construction whose creator no longer runs, and "<name>.value.next" files of keys whose lock (the
// flock the writers of those values hold on their key) nobody holds. Only for keys whose values are
// written under that lock. The places removed, as file paths, are appended to `removed`. 0 when there is
// no such key; else 0, or the errno of the first thing that could not be removed (the others are still
// removed).
[[nodiscard]] int RemoveAbandonedRegistryWrites(const std::string& registryRoot, RegistryView view,
                                                std::string_view keyPath, std::vector<std::string>& removed);

// Removes the keys under construction whose creator no longer runs directly in the hive and in each key
// above the key at `keyPath` (not in that key): those a killed creation of the key's missing parents left.
// Neither the keys below those nor any value is looked at, so the keys' values may be written without
// their lock. The places removed, as file paths, are appended to `removed`. 0 when the hive or a key on
// the way is missing (nothing is looked at below it); else 0, or the errno of the first thing that could
// not be removed (the others are still removed).
[[nodiscard]] int RemoveAbandonedRegistryKeysAbove(const std::string& registryRoot, RegistryView view,
                                                   std::string_view keyPath,
                                                   std::vector<std::string>& removed);

// Reads a value of at most `limit` bytes: ENOENT when there is none, EFBIG when it is larger, EIO when
// the file is shorter than its type tag, EINVAL for a name outside the rules above or an object that is
// not a plain file.
[[nodiscard]] int ReadRegistryValue(const OwnedRegKey& key, std::string_view name, std::size_t limit,
                                    RegistryValue& value);

// Sets a value and flushes it (RegSetValue, then RegFlushKey): writes "<name>.value.next" (O_EXCL,
// no link followed; one a killed writer left is removed first when the create finds it), fsyncs it,
// renames it over "<name>.value", then fsyncs the key directory. Readers see the old value or the new
// one, never a part.
[[nodiscard]] int SetRegistryValue(const OwnedRegKey& key, std::string_view name, std::uint32_t type,
                                   std::string_view bytes);

// The names of the key's subkeys (its subdirectories but keys under construction), in no particular
// order.
[[nodiscard]] int ListRegistrySubkeys(const OwnedRegKey& key, std::vector<std::string>& names);

// What a key's security is: the descriptor its ".security" file holds and its real POSIX security.
// ENODATA when the file is missing, EINVAL when it holds no descriptor of the SDDL subset.
struct RegistryKeySecurity {
  SecurityDescriptor stored;
  PosixSecurity real;
};
[[nodiscard]] int ReadRegistryKeySecurity(const OwnedRegKey& key, RegistryKeySecurity& security);

}  // namespace hoistwarden::platform
