#include "platform/task_store.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/file_content_calls.h"
#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "platform/regular_file_open.h"
#include "platform/sddl.h"
#include "platform/system_roots.h"

namespace hoistwarden::platform {
namespace {

constexpr const char* kPendingTaskSuffix = ".next";
constexpr unsigned kParentMode = 0755;
constexpr unsigned kTaskPrivateMode = 0700;
constexpr unsigned kFileMode = 0600;
constexpr std::size_t kTaskSecurityTextLimit = 65536;
constexpr std::size_t kTaskListLimit = 100000;
constexpr std::size_t kTaskFileListLimit = 64;
constexpr std::size_t kLocksTableLimit = 16 * 1024 * 1024;
constexpr int kRemovalAttempts = 100;

bool IsValidTaskComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

int OpenTaskStoreDirectory(int parent, const std::string& name, OwnedHandle& opened) {
  if (const int error = OpenBeneath(parent, name, OpenAccess::read, OpenKind::directory, false, 0, opened)) {
    return error;
  }
  return ClearNonBlocking(opened.get());
}

// Opens the directory at `path` one component at a time, making what is missing: directories above the
// last with `parentMode`, the last with `lastMode`, each owned by the caller.
int OpenOrMakeDirectoryPath(const std::string& path, unsigned parentMode, unsigned lastMode,
                            OwnedHandle& opened) {
  if (!path.starts_with('/')) {
    return EINVAL;
  }
  OwnedHandle directory;
  if (const int error = OpenFileSystemRoot(directory)) {
    return error;
  }
  std::size_t start = 1;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) {
      continue;
    }
    const unsigned mode = path.find_first_not_of('/', end) == std::string::npos ? lastMode : parentMode;
    const int made = MakeDirectoryAt(directory.get(), component, mode);
    if (made != 0 && made != EEXIST) {
      return made;
    }
    OwnedHandle next;
    if (const int error = OpenTaskStoreDirectory(directory.get(), component, next)) {
      return error;
    }
    if (made == 0 && ::fchmod(next.get(), mode) != 0) {
      return errno;
    }
    directory = std::move(next);
  }
  opened = std::move(directory);
  return 0;
}

// The store must be the owner's alone, below directories only the owner and root control.
int RequirePrivateStore(const OwnedHandle& store, std::uint32_t owner) {
  PosixSecurity security;
  if (const int error = ReadPosixSecurity(store.get(), security)) {
    return error;
  }
  if (security.uid != owner || (security.mode & 077) != 0 || security.accessAcl) {
    return EPERM;
  }
  const OwnershipAudit audit = AuditOwnerControlledChain(store.get(), owner);
  if (audit.error != 0) {
    return audit.error;
  }
  return audit.ownerControlled ? 0 : EPERM;
}

int OpenStoreAt(const std::string& path, bool create, std::uint32_t owner, OwnedHandle& store) {
  OwnedHandle opened;
  const unsigned parentMode = owner == 0 ? kParentMode : kTaskPrivateMode;
  const int error = create ? OpenOrMakeDirectoryPath(path, parentMode, kTaskPrivateMode, opened)
                           : OpenDirectoryWithoutLinks(path, opened);
  if (error != 0) {
    return error;
  }
  if (const int refused = RequirePrivateStore(opened, owner)) {
    return refused;
  }
  store = std::move(opened);
  return 0;
}

std::optional<std::string> UserStateHome(const UserAccounts& accounts) {
  const std::uint32_t uid = ::geteuid();
  if (uid != 0) {
    // XDG state homes are absolute; a relative value is ignored.
    const char* stateHome = ::secure_getenv("XDG_STATE_HOME");
    if (stateHome != nullptr && stateHome[0] == '/') {
      return std::string(stateHome);
    }
  }
  const std::optional<UserAccount> account = accounts.lookUp(uid);
  if (!account || account->home.empty()) {
    return std::nullopt;
  }
  return account->home + "/.local/state";
}

// Writes "<file>.next" afresh, flushes it when `flush` and renames it to `file` (over an existing one when
// `replace`).
int WriteThroughPending(int task, const std::string& file, std::string_view bytes, bool replace, bool flush) {
  const std::string pending = file + kPendingTaskSuffix;
  const int stale = UnlinkEntry(task, pending, false);
  if (stale != 0 && stale != ENOENT) {
    return stale;
  }
  OwnedHandle written;
  if (const int error =
          OpenBeneath(task, pending, OpenAccess::write, OpenKind::nonDirectory, true, kFileMode, written)) {
    return error;
  }
  if (const int error = WriteAllAt(written.get(), 0, bytes)) {
    return error;
  }
  if (flush) {
    if (const int error = SyncDescriptor(written.get())) {
      return error;
    }
  }
  return RenameEntry(task, pending, task, file, replace);
}

}  // namespace

int OpenSystemTaskStore(bool create, OwnedHandle& store) {
  std::string path;
  try {
    path = CurrentSystemRoots().systemTasks;
  } catch (const std::runtime_error&) {
    // Only a test build refuses a test root; it names no store then.
    return EINVAL;
  }
  return OpenStoreAt(path, create, 0, store);
}

int OpenUserTaskStore(bool create, OwnedHandle& store, const UserAccounts& accounts) {
  const std::optional<std::string> stateHome = UserStateHome(accounts);
  if (!stateHome) {
    return ENOENT;
  }
  return OpenStoreAt(*stateHome + "/verna-lift/tasks", create, ::geteuid(), store);
}

int TaskDirectoryName(std::string_view taskPath, std::string& name) {
  if (!taskPath.starts_with('\\') || !IsValidTaskComponent(taskPath.substr(1))) {
    return EINVAL;
  }
  name = taskPath.substr(1);
  return 0;
}

int CreateTaskDirectory(int store, const std::string& name, const TaskFiles& files,
                        const PosixSecurity& security) {
  if (!IsValidTaskComponent(name)) {
    return EINVAL;
  }
  if (const int error = MakeDirectoryAt(store, name, kTaskPrivateMode)) {
    return error;
  }
  OwnedHandle task;
  if (const int error = OpenTaskStoreDirectory(store, name, task)) {
    return error;
  }
  // The definition and the descriptor must outlive a crash; the run state is written afresh by every run
  // request and the lock file is empty, so the directory's flush, which keeps their names, is enough.
  const struct {
    const char* file;
    std::string_view bytes;
    bool flush;
  } contents[] = {{kTaskDefinitionFile, files.definition, true},
                  {kTaskSecurityFile, files.securitySddl, true},
                  {kTaskStateFile, files.state, false},
                  {kTaskInstanceLockFile, {}, false}};
  for (const auto& content : contents) {
    if (const int error =
            WriteThroughPending(task.get(), content.file, content.bytes, false, content.flush)) {
      return error;
    }
  }
  if (const int error = ApplyPosixSecurity(task.get(), security)) {
    return error;
  }
  if (const int error = SyncDescriptor(task.get())) {
    return error;
  }
  return SyncDescriptor(store);
}

int OpenTaskDirectory(int store, const std::string& name, OwnedHandle& task) {
  if (!IsValidTaskComponent(name)) {
    return EINVAL;
  }
  return OpenTaskStoreDirectory(store, name, task);
}

int ListTaskNames(int store, std::vector<std::string>& names) {
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(store, kTaskListLimit, entries)) {
    return error;
  }
  names.clear();
  for (std::string& entry : entries) {
    FileStatus status;
    if (const int error = StatEntry(store, entry, status)) {
      return error;
    }
    if (S_ISDIR(status.mode)) {
      names.push_back(std::move(entry));
    }
  }
  return 0;
}

int ReadTaskFile(int task, const std::string& file, std::size_t limit, std::string& bytes) {
  OwnedHandle opened;
  if (const int error = OpenRegularFileBeneath(task, file, opened)) {
    return error;
  }
  WholeFileRead read = ReadWholeFile(opened.get(), limit);
  if (read.error != 0) {
    return read.error;
  }
  if (read.tooLarge) {
    return EFBIG;
  }
  bytes = std::move(read.bytes);
  return 0;
}

int ReplaceTaskFile(int task, const std::string& file, std::string_view bytes) {
  return WriteThroughPending(task, file, bytes, true, false);
}

int DeleteTaskDirectory(int store, const std::string& name) {
  OwnedHandle task;
  if (const int error = OpenTaskDirectory(store, name, task)) {
    return error;
  }
  // An instance that still runs records its end in the task, so a file may appear between emptying the
  // directory and removing it; it is emptied again. Once the directory is gone, nothing can be added.
  int error = ENOTEMPTY;
  for (int attempt = 0; attempt < kRemovalAttempts && error == ENOTEMPTY; ++attempt) {
    std::vector<std::string> entries;
    if (const int listed = ListDirectoryNames(task.get(), kTaskFileListLimit, entries)) {
      return listed;
    }
    for (const std::string& entry : entries) {
      const int removed = UnlinkEntry(task.get(), entry, false);
      if (removed != 0 && removed != ENOENT) {
        return removed;
      }
    }
    error = UnlinkEntry(store, name, true);
  }
  if (error != 0) {
    return error;
  }
  return SyncDescriptor(store);
}

int ReadTaskSecurity(int task, TaskSecurity& security) {
  if (const int error = ReadPosixSecurity(task, security.real)) {
    return error;
  }
  std::string text;
  const int read = ReadTaskFile(task, kTaskSecurityFile, kTaskSecurityTextLimit, text);
  if (read == ENOENT || (read == 0 && text.empty())) {
    return ENODATA;
  }
  if (read != 0) {
    return read == EFBIG ? EINVAL : read;
  }
  const std::optional<SecurityDescriptor> stored = ParseSddl(text);
  if (!stored) {
    return EINVAL;
  }
  security.storedText = std::move(text);
  security.stored = *stored;
  return 0;
}

int OpenTaskInstanceLock(int task, OwnedHandle& lock) {
  return OpenRegularFileBeneath(task, kTaskInstanceLockFile, lock);
}

int IsTaskInstanceLockHeld(int lock, bool& held) {
  struct stat status {};
  if (::fstat(lock, &status) != 0) {
    return errno;
  }
  // /proc/locks names a file as "<major>:<minor>:<inode>", the device numbers in two-digit hex.
  char identity[64];
  std::snprintf(identity, sizeof identity, " %02x:%02x:%llu ", ::major(status.st_dev), ::minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  OwnedHandle table;
  if (const int error = OpenDirectoryWithoutLinks("/proc", table)) {
    return error;
  }
  OwnedHandle locks;
  if (const int error = OpenRegularFileBeneath(table.get(), "locks", locks)) {
    return error;
  }
  WholeFileRead read = ReadWholeFile(locks.get(), kLocksTableLimit);
  if (read.error != 0 || read.tooLarge) {
    return read.error != 0 ? read.error : EFBIG;
  }
  held = false;
  for (std::size_t start = 0; start < read.bytes.size();) {
    const std::size_t end = std::min(read.bytes.find('\n', start), read.bytes.size());
    const std::string_view line = std::string_view(read.bytes).substr(start, end - start);
    start = end + 1;
    // Lines with "->" are waiters, not holders.
    if (line.find(" FLOCK ") != std::string_view::npos && line.find("->") == std::string_view::npos &&
        line.find(identity) != std::string_view::npos) {
      held = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace hoistwarden::platform
