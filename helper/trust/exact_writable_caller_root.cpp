/*
 * Decides whether a caller may replace the directory its own program runs from. The caller's
 * rights on the target and on the target's parent are each reduced to a class, where 0 means
 * granted, and the path comparison is joined with both classes in RequireExactCallerRoot, which
 * throws one fixed message for any failure. The optional row and the reported event carry the
 * detail that this message leaves out.
 */
#include "trust/exact_writable_caller_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/helper_event.h"
#include "core/helper_locator_path.h"
#include "core/native_install_authorization_error.h"
#include "platform/access_check.h"
#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "platform/process_credentials.h"

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kNotExactRoot =
    "portable target is not the exact writable caller application root";

constexpr std::size_t kCallerRootRow = 32;
constexpr std::size_t kReadAuthorityRow = 33;
constexpr std::size_t kParentMutationRow = 34;

// The file rights that ask for each mode bit of a directory.
constexpr std::uint32_t kListOrRead = 0x80000000U | 0x1U;             // generic read, list
constexpr std::uint32_t kChange = 0x40000000U | 0x2U | 0x4U | 0x40U;  // generic write, add, delete child
constexpr std::uint32_t kSearch = 0x20000000U | 0x20U | 0x80U | 0x100000U;  // generic execute, traverse,
                                                                            // attributes, synchronize

std::uint32_t ModeBitsOf(std::uint32_t desiredAccess) {
  std::uint32_t bits = 0;
  if ((desiredAccess & kListOrRead) != 0) {
    bits |= platform::kReadAccess;
  }
  if ((desiredAccess & kChange) != 0) {
    bits |= platform::kWriteAccess;
  }
  if ((desiredAccess & kSearch) != 0) {
    bits |= platform::kExecuteAccess;
  }
  return bits;
}

// The path without trailing separators; its last element is what follows the last separator.
std::string TrimmedPath(std::string_view path) {
  std::string trimmed(path);
  // Stops at one character so that "/" stays "/" instead of becoming empty; "/opt/app//" becomes
  // "/opt/app".
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  return trimmed;
}

bool HasLastElement(std::string_view path) {
  const std::string trimmed = TrimmedPath(path);
  // The root directory has no last element, so it can be neither the target nor the caller's
  // program.
  return !trimmed.empty() && trimmed.back() != '/' && !std::filesystem::path(trimmed).filename().empty();
}

bool CallerRunsFromTarget(std::string_view target, std::string_view callerExecutablePath) {
  if (!HasLastElement(target) || !HasLastElement(callerExecutablePath)) {
    return false;
  }
  // Just the immediate parent counts: with target "/opt/app", the program "/opt/app/run" matches,
  // while "/opt/app/bin/run" has the parent "/opt/app/bin" and does not.
  const std::string parent = std::filesystem::path(TrimmedPath(callerExecutablePath)).parent_path().string();
  return core::NormalizeHelperLocatorPath(parent) == core::NormalizeHelperLocatorPath(std::string(target));
}

}  // namespace

int CheckCallerDirectoryAccess(std::string_view path, int caller, std::uint32_t desiredAccess) {
  platform::OwnedHandle directory;
  const int opened = platform::OpenDirectoryWithoutLinks(std::string(path), directory);
  if (opened == EACCES) {
    // Opening a directory here needs the very read right that is checked: its refusal is the denial.
    return 6;
  }
  platform::FileStatus status;
  // The type, the owner and the mode are all read through the one open descriptor, so they
  // describe the same object even if the path is renamed meanwhile.
  if (opened != 0 || platform::StatDescriptor(directory.get(), status) != 0 || !S_ISDIR(status.mode)) {
    return 1;
  }
  platform::PosixSecurity security;
  if (platform::ReadPosixSecurity(directory.get(), security) != 0) {
    return 2;
  }
  platform::CredentialSnapshot credentials;
  if (platform::CredentialsOfProcess(caller, credentials) != 0) {
    return 3;
  }
  return platform::AccessCheck(security, credentials, ModeBitsOf(desiredAccess)) ? 0 : 6;
}

// Both callers pass a nonzero class; 0 has no row of its own and would fall to 40.
std::size_t DirectoryAccessFailureEvent(int accessClass) noexcept {
  switch (accessClass) {
    case 1:
      return 36;
    case 2:
      return 37;
    case 3:
      return 38;
    case 4:
      return 39;
    case 6:
      return 41;
    default:
      return 40;
  }
}

void VerifyExactWritableCallerRoot(std::string_view target, std::string_view callerExecutablePath, int caller,
                                   std::size_t* row) {
  // Both checks run before any decision, because the final call needs both classes whether or not
  // a row was passed.
  const int read = CheckCallerDirectoryAccess(target, caller, kCallerTargetReadAccess);
  const std::string parent = std::filesystem::path(TrimmedPath(target)).parent_path().string();
  const int write = CheckCallerDirectoryAccess(parent, caller, kCallerParentMutationAccess);
  if (row != nullptr) {
    // The first failure in this order sets the row: a caller outside the target gives 32 and no
    // event, even if access is missing too. When nothing fails, the row keeps its value.
    if (!CallerRunsFromTarget(target, callerExecutablePath)) {
      *row = kCallerRootRow;
    } else if (read != 0) {
      *row = kReadAuthorityRow;
      core::ReportHelperEvent(DirectoryAccessFailureEvent(read));
    } else if (write != 0) {
      *row = kParentMutationRow;
      core::ReportHelperEvent(DirectoryAccessFailureEvent(write));
    }
  }
  RequireExactCallerRoot(target, callerExecutablePath, read, write);
}

void RequireExactCallerRoot(std::string_view target, std::string_view callerExecutablePath, int readClass,
                            int writeClass) {
  if (!CallerRunsFromTarget(target, callerExecutablePath) || readClass != 0 || writeClass != 0) {
    core::ThrowNativeInstallAuthorizationError(kNotExactRoot);
  }
}

}  // namespace hoistwarden::trust
