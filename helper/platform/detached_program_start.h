#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/access_check.h"

namespace hoistwarden::platform {

// One program to start from a descriptor that was verified before: nothing is resolved by path.
struct DetachedProgram {
  int executable = -1;  // the verified program file, opened for reading
  std::string path;     // its absolute path: the only argument, and its parent is the working folder
  std::vector<std::string> environment;  // "NAME=value" entries, used as given
  // Whose credentials the program runs with; the starter's own when empty.
  std::optional<CredentialSnapshot> credentials;
  std::vector<std::string> arguments;  // passed after the path
};

// Starts `program` detached: through a double fork, so it is no child of this process and leaves no
// zombie, in a session of its own, with descriptors 0-2 on /dev/null and no other descriptor. With
// credentials the groups, then the group, then the user are changed, and a program that would keep uid 0
// of a non-root user is not started. 0 once the program image was executed, else the errno of the
// failed step (the exec's own when the file cannot run): a program that never started is never reported
// as started.
[[nodiscard]] int StartDetachedProgram(const DetachedProgram& program);

// Starts `program` the same way but as a child of this process, which waits for it: one fork, so
// `child` is the started program's id, to be reaped by the caller. 0 once the image was executed.
[[nodiscard]] int StartChildProgram(const DetachedProgram& program, pid_t& child);

// Waits for a child started so to end and reaps it: 0 with `exitStatus` its exit code, or 128 plus the
// number of the signal that ended it; else the errno of waitpid.
[[nodiscard]] int WaitForChildProgram(pid_t child, int& exitStatus);

// Runs `work` in a process detached from this one: through a double fork, so it is no child of this
// process and leaves no zombie, in a session of its own, with descriptors 0-2 on /dev/null and every
// other descriptor but `keep` closed (a lock or a connection of this process must not live on in it);
// the process ends when `work` returns. Only for a single-threaded caller. 0 once the process was made,
// else the errno of the failed step.
[[nodiscard]] int RunDetached(const std::function<void()>& work, int keep);

// Runs `work` the same way in a child of this process (one fork), for a caller that waits for it
// (WaitForChildProgram); `child` is its id.
[[nodiscard]] int RunInChild(const std::function<void()>& work, int keep, pid_t& child);

// What /proc/<pid>/environ of the process behind `pidfd` holds, as entries, read while the process lives.
// 0, ESRCH once the process has exited, E2BIG when the record is larger than `limit` bytes.
[[nodiscard]] int EnvironmentOfProcess(int pidfd, std::size_t limit, std::vector<std::string>& entries);

// The account database entry of `uid` as a login session uses it.
struct LoginAccount {
  std::string name;
  std::string home;
  std::string shell;
};

// getpwuid_r; nullopt when there is no entry or the lookup fails.
std::optional<LoginAccount> LoginAccountOf(std::uint32_t uid);

// The environment a login of the account starts with: HOME, USER, LOGNAME, SHELL and a PATH of the
// system's program folders.
std::vector<std::string> LoginEnvironmentOf(const LoginAccount& account);

}  // namespace hoistwarden::platform
