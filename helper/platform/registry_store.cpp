#include "platform/registry_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/file_content_calls.h"
#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/registry_key_security.h"
#include "platform/regular_file_open.h"
#include "platform/sddl.h"
#include "platform/test_build_hooks.h"
#include "platform/writer_tagged_name.h"

namespace hoistwarden::platform {

namespace {

constexpr const char* kSecurityFileName = ".security";
constexpr const char* kValueSuffix = ".value";
constexpr const char* kPendingSuffix = ".next";
constexpr std::size_t kTypeTagBytes = 4;
constexpr std::size_t kSecurityTextLimit = 65536;
constexpr std::size_t kSubkeyListLimit = 1000000;
// A key is built under this prefix and its writer's tag, then renamed to its name. No key component
// holds a backslash (it separates them), so no key can be named like a key under construction.
constexpr std::string_view kNewKeyPrefix = ".new-key\\";
constexpr std::size_t kKeyFileListLimit = 4096;
constexpr int kMaxKeyDepth = 64;
constexpr unsigned kHiveMode = 0755;
constexpr unsigned kStoredFileMode = 0644;

bool IsValidComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view keyPath) {
  std::vector<std::string> components;
  while (true) {
    const std::size_t separator = keyPath.find('\\');
    const std::string_view component = keyPath.substr(0, separator);
    if (!IsValidComponent(component)) {
      return std::nullopt;
    }
    components.emplace_back(component);
    if (separator == std::string_view::npos) {
      return components;
    }
    keyPath.remove_prefix(separator + 1);
  }
}

const char* ViewName(RegistryView view) {
  return view == RegistryView::view64 ? "view64" : "view32";
}

int OpenRegistryDirectory(int parent, const std::string& name, OwnedHandle& opened) {
  if (const int error = OpenBeneath(parent, name, OpenAccess::read, OpenKind::directory, false, 0, opened)) {
    return error;
  }
  return ClearNonBlocking(opened.get());
}

// Opens a directory below `parent`, making it root-written (the caller's owner, mode 0755) when missing.
int OpenOrMakeDirectory(int parent, const std::string& name, OwnedHandle& opened) {
  const int made = MakeDirectoryAt(parent, name, kHiveMode);
  if (made != 0 && made != EEXIST) {
    return made;
  }
  if (const int error = OpenRegistryDirectory(parent, name, opened)) {
    return error;
  }
  if (made == 0) {
    if (::fchmod(opened.get(), kHiveMode) != 0) {
      return errno;
    }
    return SyncDescriptor(parent);
  }
  return 0;
}

// The hive directory <root>/HKLM/<view>; made when `make`, with a missing registry root.
int OpenHive(const std::string& registryRoot, RegistryView view, bool make, OwnedHandle& hive) {
  OwnedHandle directory;
  int error = OpenDirectoryWithoutLinks(registryRoot, directory);
  if (error == ENOENT && make && registryRoot.starts_with('/')) {
    error = OpenFileSystemRoot(directory);
    for (std::size_t start = 1; error == 0 && start < registryRoot.size();) {
      const std::size_t end = std::min(registryRoot.find('/', start), registryRoot.size());
      const std::string component = registryRoot.substr(start, end - start);
      start = end + 1;
      if (component.empty()) {
        continue;
      }
      OwnedHandle next;
      error = OpenOrMakeDirectory(directory.get(), component, next);
      directory = std::move(next);
    }
  }
  if (error != 0) {
    return error;
  }
  for (const char* name : {"HKLM", ViewName(view)}) {
    OwnedHandle next;
    error = make ? OpenOrMakeDirectory(directory.get(), name, next)
                 : OpenRegistryDirectory(directory.get(), name, next);
    if (error != 0) {
      return error;
    }
    directory = std::move(next);
  }
  hive = std::move(directory);
  return 0;
}

int WriteNewFile(int directory, const std::string& name, std::string_view bytes) {
  OwnedHandle file;
  if (const int error = OpenBeneath(directory, name, OpenAccess::write, OpenKind::nonDirectory, true,
                                    kStoredFileMode, file)) {
    return error;
  }
  if (::fchmod(file.get(), kStoredFileMode) != 0) {
    return errno;
  }
  if (const int error = WriteAllAt(file.get(), 0, bytes)) {
    return error;
  }
  return SyncDescriptor(file.get());
}

// A value file's content: the type tag (little-endian), then the bytes.
std::string ValueFileContent(std::uint32_t type, std::string_view bytes) {
  std::string content;
  content.reserve(kTypeTagBytes + bytes.size());
  for (std::size_t index = 0; index < kTypeTagBytes; ++index) {
    content.push_back(static_cast<char>((type >> (8 * index)) & 0xFF));
  }
  content.append(bytes);
  return content;
}

bool IsKeyUnderConstruction(std::string_view name) {
  return name.starts_with(kNewKeyPrefix);
}

// Removes the key under construction `name` below `parent`: the files it holds, then the directory.
int RemoveKeyUnderConstruction(int parent, const std::string& name) {
  OwnedHandle built;
  if (const int error = OpenRegistryDirectory(parent, name, built)) {
    return error;
  }
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(built.get(), kKeyFileListLimit, entries)) {
    return error;
  }
  for (const std::string& entry : entries) {
    const int unlinked = UnlinkEntry(built.get(), entry, false);
    if (unlinked != 0 && unlinked != ENOENT) {
      return unlinked;
    }
  }
  return UnlinkEntry(parent, name, true);
}

// Gives a key under construction its ".security" file and its first values, each flushed, then its
// owner and mode.
int CompleteKey(int key, const PosixSecurity& security, const std::string& sddl,
                const std::vector<NamedRegistryValue>& values) {
  if (const int error = WriteNewFile(key, kSecurityFileName, sddl)) {
    return error;
  }
  for (const NamedRegistryValue& value : values) {
    if (const int error =
            WriteNewFile(key, value.name + kValueSuffix, ValueFileContent(value.type, value.bytes))) {
      return error;
    }
  }
  if (const int error = ApplyPosixSecurity(key, security)) {
    return error;
  }
  return SyncDescriptor(key);
}

// Makes the key `name` below `parent` whole or not at all: it is built complete, with its first
// `values`, in a directory of its own under a writer-tagged name, then renamed to `name` without
// replacing anything. A creator killed on the way leaves at most a key under construction, which
// nothing takes for a key and RemoveAbandonedRegistryWrites removes once its creator is gone. EEXIST,
// with nothing made, when another creator made the key first. The build passes `checkpoints`, when
// given.
int BuildKey(int parent, const std::string& name, const PosixSecurity& security, const std::string& sddl,
             const std::vector<NamedRegistryValue>& values,
             const std::optional<SubkeyBuildCheckpoints>& checkpoints, OwnedHandle& key) {
  std::string temporary;
  if (const int error = NewWriterTaggedName(kNewKeyPrefix, temporary)) {
    return error;
  }
  // Made without group or other access until its owner, mode and descriptor are in place.
  if (const int error = MakeDirectoryAt(parent, temporary, 0700)) {
    return error;
  }
  if (checkpoints) {
    CrashAtTestCheckpoint(checkpoints->made);
  }
  OwnedHandle built;
  int error = OpenRegistryDirectory(parent, temporary, built);
  if (error == 0) {
    error = CompleteKey(built.get(), security, sddl, values);
  }
  if (error == 0 && checkpoints) {
    CrashAtTestCheckpoint(checkpoints->built);
  }
  if (error == 0) {
    RunTestBuildHook(TestBuildHookPoint::betweenRegistryKeyBuildAndRename, name);
    error = RenameEntry(parent, temporary, parent, name, false);
  }
  if (error != 0) {
    // A key under construction that cannot be removed stays behind for RemoveAbandonedRegistryWrites:
    // the failure reported is the one that stopped the creation, unless the key was made meanwhile.
    const int removed = RemoveKeyUnderConstruction(parent, temporary);
    return error == EEXIST && removed != 0 ? removed : error;
  }
  key = std::move(built);
  return SyncDescriptor(parent);
}

// Removes the "<value>.value.next" files a killed writer left in `key`, while no writer holds the key's
// lock; a held lock leaves them to their writer.
int RemovePendingValues(int key, const std::vector<std::string>& pending, const std::string& place,
                        std::vector<std::string>& removed) {
  if (pending.empty()) {
    return 0;
  }
  OwnedHandle lock;
  if (const int error = OpenRegistryDirectory(key, ".", lock)) {
    return error;
  }
  const int locked = LockExclusiveNoWait(lock.get());
  if (locked == EWOULDBLOCK) {
    return 0;
  }
  if (locked != 0) {
    return locked;
  }
  for (const std::string& name : pending) {
    const int unlinked = UnlinkEntry(key, name, false);
    if (unlinked == 0) {
      removed.push_back(place + "/" + name);
    } else if (unlinked != ENOENT) {
      return unlinked;
    }
  }
  return SyncDescriptor(key);
}

// The first failure of a sweep, which goes on past it: a place gone meanwhile is no failure.
class SweepFailure {
 public:
  void note(int error) {
    if (error != 0 && error != ENOENT && first_ == 0) {
      first_ = error;
    }
  }
  int first() const { return first_; }

 private:
  int first_ = 0;
};

// Removes the key under construction `entry` of `key` (at `place`) when its creator no longer runs.
int RemoveKeyUnderConstructionIfAbandoned(int key, const std::string& entry, const std::string& place,
                                          std::vector<std::string>& removed) {
  if (WriterTaggedNameAbandoned(entry, kNewKeyPrefix) != true) {
    return 0;
  }
  const int error = RemoveKeyUnderConstruction(key, entry);
  if (error == 0) {
    removed.push_back(place + "/" + entry);
  }
  return error;
}

// Removes what killed writers left in the key directory `key` (at `place`) and in every key below it.
// 0, or the errno of the first thing that could not be removed (the others are still removed).
int RemoveAbandonedWritesBelow(int key, const std::string& place, int depth,
                               std::vector<std::string>& removed) {
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(key, kSubkeyListLimit, entries)) {
    return error;
  }
  SweepFailure failure;
  const std::size_t removedBefore = removed.size();
  std::vector<std::string> pending;
  for (const std::string& entry : entries) {
    FileStatus status;
    if (const int error = StatEntry(key, entry, status)) {
      failure.note(error);
      continue;
    }
    if (S_ISREG(status.mode) && entry.ends_with(std::string(kValueSuffix) + kPendingSuffix)) {
      pending.push_back(entry);
    } else if (!S_ISDIR(status.mode)) {
      continue;
    } else if (IsKeyUnderConstruction(entry)) {
      failure.note(RemoveKeyUnderConstructionIfAbandoned(key, entry, place, removed));
    } else if (depth < kMaxKeyDepth) {
      OwnedHandle subkey;
      int error = OpenRegistryDirectory(key, entry, subkey);
      if (error == 0) {
        error = RemoveAbandonedWritesBelow(subkey.get(), place + "/" + entry, depth + 1, removed);
      }
      failure.note(error);
    }
  }
  failure.note(RemovePendingValues(key, pending, place, removed));
  if (failure.first() == 0 && removed.size() > removedBefore) {
    return SyncDescriptor(key);
  }
  return failure.first();
}

// Removes the keys under construction directly in the key directory `key` (at `place`) whose creator no
// longer runs; nothing below them, no value.
int RemoveAbandonedKeysIn(int key, const std::string& place, std::vector<std::string>& removed) {
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(key, kSubkeyListLimit, entries)) {
    return error;
  }
  SweepFailure failure;
  const std::size_t removedBefore = removed.size();
  for (const std::string& entry : entries) {
    if (!IsKeyUnderConstruction(entry)) {
      continue;
    }
    FileStatus status;
    if (const int error = StatEntry(key, entry, status)) {
      failure.note(error);
    } else if (S_ISDIR(status.mode)) {
      failure.note(RemoveKeyUnderConstructionIfAbandoned(key, entry, place, removed));
    }
  }
  if (failure.first() == 0 && removed.size() > removedBefore) {
    return SyncDescriptor(key);
  }
  return failure.first();
}

// Where the store keeps the hive of `view`, as a file path.
std::string HivePlace(const std::string& registryRoot, RegistryView view) {
  return registryRoot + "/HKLM/" + ViewName(view);
}

}  // namespace

int OpenRegistryKey(const std::string& registryRoot, RegistryView view, std::string_view keyPath,
                    OwnedRegKey& key) {
  const std::optional<std::vector<std::string>> components = SplitKeyPath(keyPath);
  if (!components) {
    return EINVAL;
  }
  OwnedHandle directory;
  if (const int error = OpenHive(registryRoot, view, false, directory)) {
    return error;
  }
  for (const std::string& component : *components) {
    OwnedHandle next;
    if (const int error = OpenRegistryDirectory(directory.get(), component, next)) {
      return error;
    }
    directory = std::move(next);
  }
  key = OwnedRegKey(std::move(directory));
  return 0;
}

int CreateRegistryKey(const std::string& registryRoot, RegistryView view, std::string_view keyPath,
                      const SecurityDescriptor& descriptor, OwnedRegKey& key, bool& created,
                      const UserAccounts& accounts) {
  const std::optional<std::vector<std::string>> components = SplitKeyPath(keyPath);
  const std::optional<PosixSecurity> security = KeyPosixSecurityFromDescriptor(descriptor, accounts);
  if (!components || !security) {
    return EINVAL;
  }
  const std::string sddl = FormatSddl(descriptor);
  OwnedHandle directory;
  if (const int error = OpenHive(registryRoot, view, true, directory)) {
    return error;
  }
  for (const std::string& component : *components) {
    OwnedHandle next;
    int error = OpenRegistryDirectory(directory.get(), component, next);
    created = false;
    if (error == ENOENT) {
      error = BuildKey(directory.get(), component, *security, sddl, {}, std::nullopt, next);
      created = error == 0;
      if (error == EEXIST) {
        error = OpenRegistryDirectory(directory.get(), component, next);
      }
    }
    if (error != 0) {
      return error;
    }
    directory = std::move(next);
  }
  key = OwnedRegKey(std::move(directory));
  return 0;
}

int CreateRegistrySubkey(const OwnedRegKey& parent, std::string_view name,
                         const SecurityDescriptor& descriptor, const std::vector<NamedRegistryValue>& values,
                         OwnedRegKey& key, const UserAccounts& accounts,
                         const std::optional<SubkeyBuildCheckpoints>& checkpoints) {
  const std::optional<PosixSecurity> security = KeyPosixSecurityFromDescriptor(descriptor, accounts);
  const bool validValues = std::all_of(values.begin(), values.end(), [](const NamedRegistryValue& value) {
    return IsValidComponent(value.name);
  });
  if (!IsValidComponent(name) || name.find('\\') != std::string_view::npos || !validValues || !security) {
    return EINVAL;
  }
  OwnedHandle built;
  if (const int error = BuildKey(parent.get(), std::string(name), *security, FormatSddl(descriptor), values,
                                 checkpoints, built)) {
    return error;
  }
  key = OwnedRegKey(std::move(built));
  return 0;
}

int RemoveAbandonedRegistryWrites(const std::string& registryRoot, RegistryView view,
                                  std::string_view keyPath, std::vector<std::string>& removed) {
  const std::optional<std::vector<std::string>> components = SplitKeyPath(keyPath);
  if (!components) {
    return EINVAL;
  }
  OwnedRegKey key;
  const int opened = OpenRegistryKey(registryRoot, view, keyPath, key);
  if (opened == ENOENT) {
    return 0;
  }
  if (opened != 0) {
    return opened;
  }
  std::string place = HivePlace(registryRoot, view);
  for (const std::string& component : *components) {
    place += "/" + component;
  }
  return RemoveAbandonedWritesBelow(key.get(), place, 0, removed);
}

int RemoveAbandonedRegistryKeysAbove(const std::string& registryRoot, RegistryView view,
                                     std::string_view keyPath, std::vector<std::string>& removed) {
  std::optional<std::vector<std::string>> components = SplitKeyPath(keyPath);
  if (!components) {
    return EINVAL;
  }
  OwnedHandle directory;
  const int opened = OpenHive(registryRoot, view, false, directory);
  if (opened != 0) {
    return opened == ENOENT ? 0 : opened;
  }
  std::string place = HivePlace(registryRoot, view);
  SweepFailure failure;
  failure.note(RemoveAbandonedKeysIn(directory.get(), place, removed));
  components->pop_back();
  for (const std::string& component : *components) {
    OwnedHandle next;
    if (const int error = OpenRegistryDirectory(directory.get(), component, next)) {
      // A missing key has no key below it.
      failure.note(error);
      break;
    }
    directory = std::move(next);
    place += "/" + component;
    failure.note(RemoveAbandonedKeysIn(directory.get(), place, removed));
  }
  return failure.first();
}

int ReadRegistryValue(const OwnedRegKey& key, std::string_view name, std::size_t limit,
                      RegistryValue& value) {
  if (!IsValidComponent(name)) {
    return EINVAL;
  }
  OwnedHandle file;
  if (const int error = OpenRegularFileBeneath(key.get(), std::string(name) + kValueSuffix, file)) {
    return error;
  }
  WholeFileRead read = ReadWholeFile(file.get(), limit + kTypeTagBytes);
  if (read.error != 0) {
    return read.error;
  }
  if (read.tooLarge) {
    return EFBIG;
  }
  if (read.bytes.size() < kTypeTagBytes) {
    return EIO;
  }
  value.type = 0;
  for (std::size_t index = kTypeTagBytes; index > 0; --index) {
    value.type = (value.type << 8) | static_cast<unsigned char>(read.bytes[index - 1]);
  }
  read.bytes.erase(0, kTypeTagBytes);
  value.bytes = std::move(read.bytes);
  return 0;
}

int SetRegistryValue(const OwnedRegKey& key, std::string_view name, std::uint32_t type,
                     std::string_view bytes) {
  if (!IsValidComponent(name)) {
    return EINVAL;
  }
  const std::string valueName = std::string(name) + kValueSuffix;
  const std::string pendingName = valueName + kPendingSuffix;
  const std::string content = ValueFileContent(type, bytes);
  int written = WriteNewFile(key.get(), pendingName, content);
  if (written == EEXIST) {
    // A killed writer left its pending value: removed, then written afresh.
    const int stale = UnlinkEntry(key.get(), pendingName, false);
    if (stale != 0 && stale != ENOENT) {
      return stale;
    }
    written = WriteNewFile(key.get(), pendingName, content);
  }
  if (written != 0) {
    return written;
  }
  RunTestBuildHook(TestBuildHookPoint::betweenRegistryValueFlushAndRename, std::string(name));
  if (const int error = RenameEntry(key.get(), pendingName, key.get(), valueName, true)) {
    return error;
  }
  return SyncDescriptor(key.get());
}

int ListRegistrySubkeys(const OwnedRegKey& key, std::vector<std::string>& names) {
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(key.get(), kSubkeyListLimit, entries)) {
    return error;
  }
  names.clear();
  for (std::string& entry : entries) {
    if (IsKeyUnderConstruction(entry)) {
      continue;
    }
    FileStatus status;
    if (const int error = StatEntry(key.get(), entry, status)) {
      return error;
    }
    if (S_ISDIR(status.mode)) {
      names.push_back(std::move(entry));
    }
  }
  return 0;
}

int ReadRegistryKeySecurity(const OwnedRegKey& key, RegistryKeySecurity& security) {
  if (const int error = ReadPosixSecurity(key.get(), security.real)) {
    return error;
  }
  OwnedHandle file;
  const int opened = OpenRegularFileBeneath(key.get(), kSecurityFileName, file);
  if (opened != 0) {
    return opened == ENOENT ? ENODATA : opened;
  }
  WholeFileRead read = ReadWholeFile(file.get(), kSecurityTextLimit);
  if (read.error != 0) {
    return read.error;
  }
  const std::optional<SecurityDescriptor> stored = ParseSddl(read.bytes);
  if (read.tooLarge || !stored) {
    return EINVAL;
  }
  security.stored = *stored;
  return 0;
}

}  // namespace hoistwarden::platform
