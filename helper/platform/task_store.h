#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_handle.h"
#include "platform/posix_security.h"
#include "platform/security_descriptor.h"
#include "platform/user_account.h"

namespace hoistwarden::platform {

// The scheduled-task store: one directory per task below a store root. SYSTEM tasks live in
// SystemRoots::systemTasks (root:root 0700), a user's tasks in "<state home>/verna-lift/tasks" (the
// user's, 0700). A task directory is named by its task path without the leading backslash (one
// component) and holds:
//   definition.json  the task as the caller wrote it
//   .security        the descriptor the task was registered with, as SDDL; the directory's real owner
//                    and mode are those the descriptor stands for
//   state.json       the state of its last run
//   instance.lock    held (flock) by the one instance that runs; a second one starts nothing
// Each call returns 0 or the errno of the failed step; none raises.

inline constexpr const char* kTaskDefinitionFile = "definition.json";
inline constexpr const char* kTaskSecurityFile = ".security";
inline constexpr const char* kTaskStateFile = "state.json";
inline constexpr const char* kTaskInstanceLockFile = "instance.lock";

// Opens the SYSTEM store, making it (and what is missing above it, 0755) when `create`. The store must be
// a directory owned by root without group or other access, below directories only root controls
// (EPERM otherwise): nobody else may plant or rename a task there.
[[nodiscard]] int OpenSystemTaskStore(bool create, OwnedHandle& store);

// The running user's store: the absolute $XDG_STATE_HOME, else "<home>/.local/state" with the home of
// the user's passwd entry (HOME is not read; a process running as root ignores XDG_STATE_HOME), then
// "verna-lift/tasks". Missing directories are made with mode 0700. The store must be owned by the user
// without group or other access, below directories only the user and root control (EPERM otherwise).
[[nodiscard]] int OpenUserTaskStore(bool create, OwnedHandle& store, const UserAccounts& accounts);

// The directory name of a task path: "\Name" gives "Name". EINVAL for anything but a backslash and one
// valid component (not empty, ".", ".." and without "/", "\" or NUL).
[[nodiscard]] int TaskDirectoryName(std::string_view taskPath, std::string& name);

// What registering writes.
struct TaskFiles {
  std::string definition;
  std::string securitySddl;
  std::string state;
};

// Creates the task whole or not at all: its files are written into a directory of its own under a name
// no task can have (".new-task\<pid>-<start identity>-<n>": the creating process and a count of its
// creations), the definition and the descriptor flushed, `security` (owner, group, mode) applied on
// the directory's descriptor and the directory flushed; then the directory is renamed to `name` without
// replacing anything and the store flushed. EEXIST when the task exists. A failure removes the
// directory; a creator killed on the way leaves no task, only that directory, which
// RemoveAbandonedTaskChanges removes once its creator is gone.
[[nodiscard]] int CreateTaskDirectory(int store, const std::string& name, const TaskFiles& files,
                                      const PosixSecurity& security);

// Opens an existing task directory without following links: ENOENT when there is none.
[[nodiscard]] int OpenTaskDirectory(int store, const std::string& name, OwnedHandle& task);

// The names of the tasks in the store, in no particular order: directories named as a task can be,
// so not the directories of unfinished creations and deletions.
[[nodiscard]] int ListTaskNames(int store, std::vector<std::string>& names);

// Reads a plain file of the task of at most `limit` bytes: ENOENT when missing, EFBIG when larger,
// EINVAL for an object that is not a plain file.
[[nodiscard]] int ReadTaskFile(int task, const std::string& file, std::size_t limit, std::string& bytes);

// Replaces a file of the task: "<file>.next" (a stale one removed first), renamed over the file. Readers
// see the old content or the new one, never a part. Nothing is flushed: this is for the run state, which
// every run request writes afresh and which need not outlive a crash.
[[nodiscard]] int ReplaceTaskFile(int task, const std::string& file, std::string_view bytes);

// Deletes the task in one step: the directory is renamed to a name no task can have
// (".old-task\<pid>-<start identity>-<n>"), then emptied and removed, and the store flushed. ENOENT
// when there is no such task; EACCES or EISDIR, with the task left whole, when this process could not
// empty it (it may not write the directory, or the directory holds one). A deleter killed after the
// rename leaves no task, only that directory, which RemoveAbandonedTaskChanges removes once its deleter
// is gone.
[[nodiscard]] int DeleteTaskDirectory(int store, const std::string& name);

// Removes the directories that creations and deletions of tasks killed on their way left in the store:
// those whose process (named by id and start identity) no longer runs. Their names are appended to
// `removed`. 0, or the errno of the first one that could not be removed (the others are still
// removed).
[[nodiscard]] int RemoveAbandonedTaskChanges(int store, std::vector<std::string>& removed);

// The task's security: the descriptor its ".security" file keeps and the directory's real security.
// ENODATA when the file is missing or empty, EINVAL when it holds no descriptor of the SDDL subset.
struct TaskSecurity {
  std::string storedText;
  SecurityDescriptor stored;
  PosixSecurity real;
};
[[nodiscard]] int ReadTaskSecurity(int task, TaskSecurity& security);

// Opens instance.lock for the lock calls (read-only, O_CLOEXEC: a started program never inherits it).
[[nodiscard]] int OpenTaskInstanceLock(int task, OwnedHandle& lock);

// Whether any process holds a flock on the lock file, read from /proc/locks without taking the lock
// (taking it, even for a moment, could make a starting instance believe another one runs).
[[nodiscard]] int IsTaskInstanceLockHeld(int lock, bool& held);

}  // namespace hoistwarden::platform
