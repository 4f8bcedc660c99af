#pragma once

#include <string_view>

#include "platform/file_handle.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "transactions/payload_identity.h"
#include "transactions/transaction_journal_record.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The leaf of the install identity marker at the root of an installed application directory.
inline constexpr std::string_view kInstallIdentityMarkerName = ".verna_lift_install_identity.json";
inline constexpr std::size_t kMaxInstallIdentityMarkerBytes = 65536;

// Whether the entry `name` below `directory` holds exactly the `expected` payload (seal, signed
// executable, digests). Any failure of the verification counts as not holding it.
bool VerifyPayloadAtName(const platform::FileHandle& directory, std::string_view name,
                         const transactions::PayloadIdentity& expected);

// Whether the record's target, below `parent`, still holds a legitimate installation of the record's
// package: its program, at the payload's executable path, is signed as the policy names the
// application's signer and still at its path; and the vendor installer's uninstall entry names the
// target and package (as `callerPidfd` can see it, or as recovery trusts it with -1), or else the
// target's install identity marker names the package. Any failure counts as not legitimate.
bool VerifyOldInstallation(const platform::FileHandle& parent,
                           const transactions::WindowsTransactionJournalRecord& journal,
                           const PersistentTransactionRecord& record,
                           const trust::WindowsHelperPolicy& policy, int callerPidfd,
                           const platform::SystemRoots& roots);

}  // namespace hoistwarden::recovery
