#pragma once

#include <string_view>

#include "platform/file_handle.h"
#include "platform/sid.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// Makes or confirms the stable per-user copy of the running helper and its policy at the start of a
// portable pipe session. The copy is made from the very files the helper was loaded from and proven
// byte for byte and by identity; an existing copy is confirmed, never overwritten; one that cannot be
// confirmed is set aside as "<helperSha256>.incomplete-<token>", rebuilt, and the set-aside tree removed.
// A failure reports event 1020 to 1023 by the phase reached (user, source files, endpoint, copies).
// The handles are borrowed. Refusals raise WindowsPortableRecoveryHostError; the trust, storage and
// file primitives' errors pass through.
PortableRecoveryEndpoint PreparePortableRecoveryEndpoint(
    const trust::WindowsHelperPolicy& policy, const trust::RetainedExecutableIdentity& helperIdentity,
    const platform::FileHandle& helperHandle, const platform::FileHandle& policyHandle, int callerPidfd);

// Creates "verna_lift_helper_policy.json" below the host directory with `policyText` when it is missing
// (an existing file is never rewritten), audits it and reads it back.
void WriteStablePolicyCopy(const platform::FileHandle& hostDirectory, const platform::Sid& userSid,
                           std::string_view userSidText, std::string_view policyText);

// Creates "hoistwarden" below the host directory as a copy of the running helper when it is missing,
// audits it, then opens it as a fixed executable that must be trusted under `policy` and be the
// endpoint's helper.
void WriteStableHelperCopy(const platform::FileHandle& hostDirectory,
                           const PortableRecoveryEndpoint& endpoint, const platform::Sid& userSid,
                           std::string_view userSidText, const trust::WindowsHelperPolicy& policy,
                           const platform::FileHandle& sourceHelper,
                           const trust::RetainedExecutableIdentity& helperIdentity);

// Copies the whole source into `destination` in 64 KiB pieces and flushes it; the source must be the
// retained helper before and after the copy.
void CopyHelperContent(const platform::FileHandle& destination, const platform::FileHandle& sourceHelper,
                       const trust::RetainedExecutableIdentity& helperIdentity);

void RequireRetainedSourceHelper(const platform::FileHandle& sourceHelper,
                                 const trust::RetainedExecutableIdentity& helperIdentity);

}  // namespace hoistwarden::recovery
