/*
 * Stores and finds helper endpoint records in registry keys below a given root. Key paths are
 * built from checked identifiers, and OpenEndpointKey opens or creates a key and audits its
 * security before handing it out. The record itself is one binary value, serialized on writing and
 * decoded on reading. Registering a helper or creating a transaction key accepts an existing
 * record only if it has the same binding, so repeating a call with the same record succeeds and a
 * differing one is refused. No state is held between calls outside the registry.
 */
#include "trust/protected_endpoint_registry.h"

#include <cerrno>
#include <utility>

#include "core/helper_locator_path.h"
#include "core/sha256_hasher.h"
#include "core/text_validators.h"
#include "platform/registry_key_security.h"
#include "platform/sddl.h"
#include "platform/sid.h"
#include "trust/windows_protected_helper_locator_error.h"

namespace hoistwarden::trust {

namespace {

using platform::Ace;
using platform::AceType;
using platform::OwnedRegKey;
using platform::SecurityDescriptor;

// Helper keys and transaction keys share this name. A key lacking a value of this name reads as
// having no record, not as an error.
constexpr std::string_view kRecordValueName = "Record";
// Set value, create subkey, delete, write DAC, write owner.
constexpr std::uint32_t kKeyWriteRights = 0xD0006;
// The bits in which the authenticated users' entry must equal kKeyRead exactly. It covers every
// bit of kKeyWriteRights; bits outside it are ignored in that comparison.
constexpr std::uint32_t kKeyReadMask = 0xF001F;

std::string LocatorSha256Hex(std::string_view bytes) {
  return core::Sha256Hex<WindowsProtectedHelperLocatorError>(
      bytes, core::Sha256FailureMessages::Uniform(endpoint_message::kSha256Failed));
}

// The ACE walk of the audit over one descriptor.
void AuditKeyDescriptor(const SecurityDescriptor& descriptor) {
  if (!descriptor.owner || !descriptor.dacl) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclUnavailable);
  }
  const platform::Sid system = platform::LocalSystemSid();
  const platform::Sid administrators = platform::AdministratorsSid();
  const platform::Sid authenticatedUsers = platform::AuthenticatedUsersSid();
  // An unprotected DACL is refused along with a foreign owner, since entries inherited from a
  // parent key could otherwise change who has access.
  if ((*descriptor.owner != system && *descriptor.owner != administrators) || !descriptor.daclProtected) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kOwnerOrDaclInvalid);
  }
  if (descriptor.dacl->empty()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclIncomplete);
  }
  bool systemFull = false;
  bool administratorsFull = false;
  bool usersRead = false;
  // Each entry is judged alone and rights are not added up: two entries that each give the system
  // account half of kKeyAllAccess leave systemFull false. Entries for other accounts are tolerated
  // as long as they carry no write right.
  for (const Ace& ace : *descriptor.dacl) {
    // A deny entry grants nothing, so it neither fails the write check nor counts towards the
    // three required grants.
    if (ace.type == AceType::accessDenied) {
      continue;
    }
    if (ace.type != AceType::accessAllowed) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclAuthorityUnsupported);
    }
    const bool trusted = ace.sid == system || ace.sid == administrators;
    if ((ace.mask & kKeyWriteRights) != 0 && !trusted) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kUntrustedWriteAuthority);
    }
    const bool full = (ace.mask & platform::kKeyAllAccess) == platform::kKeyAllAccess;
    systemFull = systemFull || (ace.sid == system && full);
    administratorsFull = administratorsFull || (ace.sid == administrators && full);
    usersRead =
        usersRead || (ace.sid == authenticatedUsers && (ace.mask & kKeyReadMask) == platform::kKeyRead);
  }
  if (!systemFull || !administratorsFull || !usersRead) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclIncomplete);
  }
}

// The descriptor of every endpoint key, which Linux can express.
SecurityDescriptor EndpointKeyDescriptor() {
  const std::optional<SecurityDescriptor> descriptor = platform::ParseSddl(kEndpointKeySddl);
  // Trying the conversion here makes a descriptor that has no owner and mode equivalent fail
  // before any key is created.
  if (!descriptor || !platform::KeyPosixSecurityFromDescriptor(*descriptor, platform::SystemUserAccounts())) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclConstructionFailed);
  }
  return *descriptor;
}

[[noreturn]] void ThrowCannotBeCreated(int error) {
  throw WindowsProtectedHelperLocatorError(std::string(endpoint_message::kCannotBeCreatedPrefix) +
                                           std::to_string(error) + ")");
}

}  // namespace

// Hashing gives a path element of fixed length and free of separators, whatever characters the
// package id holds.
std::string EndpointPackageKeyPath(std::string_view packageId) {
  if (!IsEndpointIdentifier(packageId)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPackageIdInvalid);
  }
  return "SOFTWARE\\VernaLift\\Endpoints\\" + LocatorSha256Hex(packageId);
}

// The digest is taken over the normalized path, so spellings that normalize alike lead to the same
// key. A relative path such as bin/helper is refused first, because it would name different files
// depending on the working directory. The result is the package key's path with the path digest as
// one more element.
std::string EndpointHelperKeyPath(std::string_view packageId, const std::string& helperPath) {
  if (helperPath.empty() || helperPath.front() != '/') {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPathNotAbsolute);
  }
  const std::string comparable = core::NormalizeHelperLocatorPath(helperPath);
  if (!core::IsStrictUtf8(comparable)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPathInvalid);
  }
  if (comparable.empty()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPathIdentityInvalid);
  }
  return EndpointPackageKeyPath(packageId) + "\\" + LocatorSha256Hex(comparable);
}

std::string TransactionEndpointKeyPath(std::string_view transactionId) {
  // The id becomes a path element as it stands, unlike the hashed names, so this check is what
  // keeps a backslash or a second spelling in capitals out of the key path.
  if (!core::IsLowercaseUuid4(transactionId)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kTransactionIdInvalid);
  }
  return std::string(kTransactionEndpointsKeyPath) + "\\" + std::string(transactionId);
}

void AuditEndpointKey(const OwnedRegKey& key) {
  platform::RegistryKeySecurity security;
  if (platform::ReadRegistryKeySecurity(key, security) != 0) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDaclUnavailable);
  }
  // The kept descriptor alone is forgeable by whoever can write the key directory; the real owner and
  // mode alone cannot show a descriptor the kept one was meant to enforce. Both must pass and agree.
  AuditKeyDescriptor(security.stored);
  AuditKeyDescriptor(platform::DeriveKeySecurityDescriptor(security.real));
  // Two descriptors can each pass the walk and still differ, so the stored one is translated to
  // owner, group and mode and compared with the real values. A mode changed on disk by a single
  // bit is refused here.
  const std::optional<platform::PosixSecurity> intended =
      platform::KeyPosixSecurityFromDescriptor(security.stored, platform::SystemUserAccounts());
  if (!intended || intended->uid != security.real.uid || intended->gid != security.real.gid ||
      intended->mode != security.real.mode) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kOwnerOrDaclInvalid);
  }
}

// With `create` false a missing key yields an empty result instead of an error, so callers have to
// test engaged() before using the key. With `create` true, `created` tells a new key from one that
// was already there.
EndpointKey OpenEndpointKey(const std::string& registryRoot, std::string_view keyPath, bool create) {
  EndpointKey result;
  OwnedRegKey key;
  if (create) {
    const int error = platform::CreateRegistryKey(registryRoot, platform::RegistryView::view64, keyPath,
                                                  EndpointKeyDescriptor(), key, result.created,
                                                  platform::SystemUserAccounts());
    if (error != 0) {
      ThrowCannotBeCreated(error);
    }
  } else {
    const int error = platform::OpenRegistryKey(registryRoot, platform::RegistryView::view64, keyPath, key);
    if (error == ENOENT) {
      return result;
    }
    if (error != 0) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kUnavailable);
    }
  }
  // Runs for new and existing keys alike, and before the key is returned, so no caller reads or
  // writes a record through an unaudited key.
  AuditEndpointKey(key);
  result.key = platform::OptionalRegKey(std::move(key));
  return result;
}

// No value gives nullopt, while a value of another type, an empty one or a failed read throws.
// Callers can thus tell a key still without a record from a damaged one.
std::optional<ProtectedHelperEndpointRecord> ReadEndpointRecordValue(const OwnedRegKey& key) {
  platform::RegistryValue value;
  const int error = platform::ReadRegistryValue(key, kRecordValueName, kEndpointRecordValueLimit, value);
  if (error == ENOENT) {
    return std::nullopt;
  }
  if (error != 0 || value.type != platform::kRegBinary || value.bytes.empty()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kRecordInvalid);
  }
  return DecodeEndpointRecord(value.bytes);
}

void WriteEndpointRecordValue(const OwnedRegKey& key, const ProtectedHelperEndpointRecord& record) {
  const std::string text = SerializeEndpointRecord(record);
  if (platform::SetRegistryValue(key, kRecordValueName, platform::kRegBinary, text) != 0) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kRecordFlushFailed);
  }
}

// Writes the record at most once. An existing record with the same binding ends the call without a
// write, and a different one throws. A key that exists without a record, as when a run stopped
// between creation and write, is filled like a new one.
void RegisterProtectedHelperEndpoint(const std::string& registryRoot,
                                     const ProtectedHelperEndpointRecord& record) {
  record.validate();
  EndpointKey opened =
      OpenEndpointKey(registryRoot, EndpointHelperKeyPath(record.packageId, record.helperPath), true);
  if (!opened.key.engaged()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kEndpointCreationFailed);
  }
  const OwnedRegKey& key = opened.key.key();
  if (!opened.created) {
    if (const std::optional<ProtectedHelperEndpointRecord> existing = ReadEndpointRecordValue(key)) {
      if (!existing->sameBinding(record)) {
        throw WindowsProtectedHelperLocatorError(endpoint_message::kImmutableBindingChanged);
      }
      return;
    }
  }
  WriteEndpointRecordValue(key, record);
  // Reads the value back through the same decoder later lookups use, so a record that would not
  // decode to the same binding fails now and not at its first use.
  const std::optional<ProtectedHelperEndpointRecord> readBack = ReadEndpointRecordValue(key);
  if (!readBack || !readBack->sameBinding(record)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kDurableReadbackFailed);
  }
}

std::optional<ProtectedHelperEndpointRecord> FindEndpointForHelper(const std::string& registryRoot,
                                                                   std::string_view packageId,
                                                                   const std::string& helperPath) {
  const EndpointKey opened =
      OpenEndpointKey(registryRoot, EndpointHelperKeyPath(packageId, helperPath), false);
  if (!opened.key.engaged()) {
    return std::nullopt;
  }
  std::optional<ProtectedHelperEndpointRecord> record = ReadEndpointRecordValue(opened.key.key());
  // The key's name already depends on package and path, but the record's content does not follow
  // from the name. Both are compared again, the paths in normalized form because the record may
  // hold another spelling.
  if (record && (record->packageId != packageId || core::NormalizeHelperLocatorPath(record->helperPath) !=
                                                       core::NormalizeHelperLocatorPath(helperPath))) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPackageBindingChanged);
  }
  return record;
}

std::optional<ProtectedHelperEndpointRecord> ReadTransactionEndpoint(const std::string& registryRoot,
                                                                     std::string_view transactionId) {
  const EndpointKey opened = OpenEndpointKey(registryRoot, TransactionEndpointKeyPath(transactionId), false);
  if (!opened.key.engaged()) {
    return std::nullopt;
  }
  return ReadEndpointRecordValue(opened.key.key());
}

void CreateTransactionEndpoint(const std::string& registryRoot, std::string_view transactionId,
                               const ProtectedHelperEndpointRecord& record) {
  record.validate();
  // Refuses an id that names no transaction before anything is made.
  (void)TransactionEndpointKeyPath(transactionId);
  // Opening the parent audits it as well, so the transaction key is created only below a parent
  // that passed.
  const EndpointKey parent = OpenEndpointKey(registryRoot, kTransactionEndpointsKeyPath, true);
  if (!parent.key.engaged()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kTransactionCreationFailed);
  }
  OwnedRegKey key;
  // The record goes in with the creation call, so there is no separate write step here as there is
  // for helper keys.
  const int error = platform::CreateRegistrySubkey(
      parent.key.key(), transactionId, EndpointKeyDescriptor(),
      {{std::string(kRecordValueName), platform::kRegBinary, SerializeEndpointRecord(record)}}, key,
      platform::SystemUserAccounts(), std::nullopt);
  // An existing key counts as success if its record has the same binding. A key without a record
  // is refused here, not filled in. The reading goes through OpenEndpointKey, which audits the
  // existing key; a new key is audited at the end instead.
  if (error == EEXIST) {
    const std::optional<ProtectedHelperEndpointRecord> existing =
        ReadTransactionEndpoint(registryRoot, transactionId);
    if (!existing || !existing->sameBinding(record)) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kTransactionBindingChanged);
    }
    return;
  }
  if (error != 0) {
    ThrowCannotBeCreated(error);
  }
  AuditEndpointKey(key);
}

}  // namespace hoistwarden::trust
