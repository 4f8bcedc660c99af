#include "platform/task_store.h"

#include <fcntl.h>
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
#include "platform/test_build_hooks.h"
#include "platform/writer_tagged_name.h"

namespace hoistwarden::platform {
namespace {

constexpr const char* kPendingTaskSuffix = ".next";
// Prefixes of the directories of a task being created and of one being deleted. No task name holds a
// backslash, so neither can be taken for a task.
constexpr std::string_view kNewTaskPrefix = ".new-task\\";
constexpr std::string_view kOldTaskPrefix = ".old-task\\";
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

// Writes a new file of a task, flushed when `flush`.
int WriteNewTaskFile(int task, const std::string& file, std::string_view bytes, bool flush) {
  OwnedHandle written;
  if (const int error =
          OpenBeneath(task, file, OpenAccess::write, OpenKind::nonDirectory, true, kFileMode, written)) {
    return error;
  }
  if (const int error = WriteAllAt(written.get(), 0, bytes)) {
    return error;
  }
  return flush ? SyncDescriptor(written.get()) : 0;
}

// Replaces `file`: "<file>.next" written afresh, then renamed over it.
int ReplaceThroughPending(int task, const std::string& file, std::string_view bytes) {
  const std::string pending = file + kPendingTaskSuffix;
  const int stale = UnlinkEntry(task, pending, false);
  if (stale != 0 && stale != ENOENT) {
    return stale;
  }
  if (const int error = WriteNewTaskFile(task, pending, bytes, false)) {
    return error;
  }
  return RenameEntry(task, pending, task, file, true);
}

// Whether the process that made the change directory `name` is gone; nothing for a name that is no
// change directory, or when that cannot be told.
std::optional<bool> ChangeAbandoned(std::string_view name) {
  const std::string_view prefix = name.starts_with(kNewTaskPrefix) ? kNewTaskPrefix : kOldTaskPrefix;
  return WriterTaggedNameAbandoned(name, prefix);
}

// Removes the directory `name` of the store and everything in it. A supervisor that still runs records
// the end of its run in a deleted task's directory, so a file may appear between emptying it and
// removing it; it is emptied again. Once the directory is gone, nothing can be added.
int RemoveTaskDirectory(int store, const std::string& name) {
  OwnedHandle directory;
  if (const int error = OpenTaskStoreDirectory(store, name, directory)) {
    return error;
  }
  int error = ENOTEMPTY;
  for (int attempt = 0; attempt < kRemovalAttempts && error == ENOTEMPTY; ++attempt) {
    std::vector<std::string> entries;
    if (const int listed = ListDirectoryNames(directory.get(), kTaskFileListLimit, entries)) {
      return listed;
    }
    for (const std::string& entry : entries) {
      const int removed = UnlinkEntry(directory.get(), entry, false);
      if (removed != 0 && removed != ENOENT) {
        return removed;
      }
    }
    error = UnlinkEntry(store, name, true);
  }
  return error;
}

// Whether this process can empty the task's directory: it may write the directory, and no entry is a
// directory of its own. Checked before the task is withdrawn, so that a deletion that could not finish
// leaves the task whole instead of withdrawn half emptied. An entry gone since the listing (a running
// supervisor's state write renamed over the state) is no obstacle: it must not pass for a task that
// does not exist.
int RequireRemovableTask(int task) {
  if (::faccessat(task, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return errno;
  }
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(task, kTaskFileListLimit, entries)) {
    return error;
  }
  for (const std::string& entry : entries) {
    FileStatus status;
    if (const int error = StatEntry(task, entry, status)) {
      if (error == ENOENT) {
        continue;
      }
      return error;
    }
    if (S_ISDIR(status.mode)) {
      return EISDIR;
    }
  }
  return 0;
}

// Makes the task's files in the new directory `building` and gives it `security`, flushed; the crash
// checkpoints mark each step.
int BuildTaskDirectory(int building, const TaskFiles& files, const PosixSecurity& security) {
  // The definition and the descriptor must outlive a crash; the run state is written afresh by every run
  // request and the lock file is empty, so the directory's flush, which keeps their names, is enough.
  const struct {
    const char* file;
    std::string_view bytes;
    bool flush;
    std::optional<TestCrashCheckpoint> written;
  } contents[] = {{kTaskDefinitionFile, files.definition, true, TestCrashCheckpoint::taskDefinitionWritten},
                  {kTaskSecurityFile, files.securitySddl, true, TestCrashCheckpoint::taskDescriptorWritten},
                  {kTaskStateFile, files.state, false, std::nullopt},
                  {kTaskInstanceLockFile, {}, false, std::nullopt}};
  for (const auto& content : contents) {
    if (const int error = WriteNewTaskFile(building, content.file, content.bytes, content.flush)) {
      return error;
    }
    if (content.written) {
      CrashAtTestCheckpoint(*content.written);
    }
  }
  if (const int error = ApplyPosixSecurity(building, security)) {
    return error;
  }
  if (const int error = SyncDescriptor(building)) {
    return error;
  }
  CrashAtTestCheckpoint(TestCrashCheckpoint::taskFilesWritten);
  return 0;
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
  std::string building;
  if (const int error = NewWriterTaggedName(kNewTaskPrefix, building)) {
    return error;
  }
  if (const int error = MakeDirectoryAt(store, building, kTaskPrivateMode)) {
    return error;
  }
  CrashAtTestCheckpoint(TestCrashCheckpoint::taskDirectoryMade);
  OwnedHandle task;
  int error = OpenTaskStoreDirectory(store, building, task);
  if (error == 0) {
    error = BuildTaskDirectory(task.get(), files, security);
  }
  if (error == 0) {
    error = RenameEntry(store, building, store, name, false);
  }
  if (error != 0) {
    // A directory that cannot be removed stays behind for RemoveAbandonedTaskChanges: the failure
    // reported is the one that stopped the creation.
    [[maybe_unused]] const int removed = RemoveTaskDirectory(store, building);
    return error;
  }
  CrashAtTestCheckpoint(TestCrashCheckpoint::taskPublished);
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
    if (!IsValidTaskComponent(entry)) {
      continue;
    }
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
  return ReplaceThroughPending(task, file, bytes);
}

int DeleteTaskDirectory(int store, const std::string& name) {
  // Only a task's own directory is moved away, never a link or a file in its place.
  OwnedHandle task;
  if (const int error = OpenTaskDirectory(store, name, task)) {
    return error;
  }
  if (const int error = RequireRemovableTask(task.get())) {
    return error;
  }
  std::string leaving;
  if (const int error = NewWriterTaggedName(kOldTaskPrefix, leaving)) {
    return error;
  }
  if (const int error = RenameEntry(store, name, store, leaving, false)) {
    return error;
  }
  CrashAtTestCheckpoint(TestCrashCheckpoint::taskWithdrawn);
  if (const int error = RemoveTaskDirectory(store, leaving)) {
    return error;
  }
  return SyncDescriptor(store);
}

int RemoveAbandonedTaskChanges(int store, std::vector<std::string>& removed) {
  std::vector<std::string> entries;
  if (const int error = ListDirectoryNames(store, kTaskListLimit, entries)) {
    return error;
  }
  int failure = 0;
  for (const std::string& entry : entries) {
    if (ChangeAbandoned(entry) != true) {
      continue;
    }
    const int error = RemoveTaskDirectory(store, entry);
    if (error == 0) {
      removed.push_back(entry);
    } else if (error != ENOENT && failure == 0) {
      failure = error;
    }
  }
  if (failure != 0) {
    return failure;
  }
  return removed.empty() ? 0 : SyncDescriptor(store);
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
