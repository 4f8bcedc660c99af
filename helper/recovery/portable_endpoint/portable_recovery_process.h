#pragma once

#include <string>
#include <string_view>

#include "platform/file_handle.h"

#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "transactions/file_identity.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The proof that the running process is the stable per-user copy of the helper: it runs from the
// endpoint's host directory as the user, neither elevated nor LocalSystem, the policy beside it is the
// endpoint's portable policy, and the files on disk are the ones it was started from. Refusals raise
// WindowsPortableRecoveryHostError; the trust, storage and file primitives' errors pass through.

struct ValidatedPortableRecoveryProcess {
  trust::WindowsHelperPolicy policy;
  trust::RetainedExecutableIdentity helperIdentity;
  PortableRecoveryEndpoint endpoint;
};

// Marks its progress with events 1032 to 1036 and 1043 to 1045 (the open-only walk adds 1037 to 1042).
// Opens and closes every handle within the call.
ValidatedPortableRecoveryProcess ValidatePortableRecoveryProcess();

// An open file is the retained helper: a single-link regular file on R's volume with R's file id, R's
// digest and, in comparison form, R's path; else "portable recovery retained helper handle identity
// changed".
void RequireRetainedHelperHandle(const trust::RetainedExecutableIdentity& identity,
                                 const transactions::FileIdentity& fileIdentity, std::string_view sha256,
                                 std::string_view finalPath);

// The lexically normal final path of an open file ("portable recovery final path is unavailable").
std::string LexicalFinalPath(const platform::FileHandle& file);
// Whether two paths are equal in NormalizeComparablePath form.
bool SameComparablePath(std::string_view a, std::string_view b);

// The running process validates and serves exactly `transactionPolicy`; else "portable recovery host
// policy differs from the transaction policy".
void RequirePortableRecoveryHostPolicy(const trust::WindowsHelperPolicy& transactionPolicy);

}  // namespace hoistwarden::recovery
