/*
 * Judges who may change a registry key and reads string values from one. One test asks whether
 * write access is confined to a fixed set of SIDs, the other whether a given caller has it, and
 * each turns a failed read into its cautious answer: false for the first, true for the second.
 * Reading a value runs neither test, so code that relies on where a value came from must test the
 * key as well.
 */
#include "trust/registry_key_trust.h"

#include <algorithm>
#include <vector>

#include "core/text_validators.h"
#include "platform/file_security.h"
#include "platform/registry_key_files.h"
#include "platform/registry_key_security.h"
#include "platform/registry_store.h"
#include "platform/security_descriptor.h"
#include "platform/sid.h"

namespace hoistwarden::trust {

namespace {

// KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE, WRITE_DAC and WRITE_OWNER.
constexpr std::uint32_t kKeyWriteClassRights = 0xD0026;
constexpr std::size_t kMaxStringValueBytes = 65536;
constexpr std::size_t kMaxValueNameLength = 32767;

// The list is built once, on the first call. If the service SID text does not parse, the list just
// stays shorter, which makes the tests stricter rather than looser.
bool IsTrustedPrincipal(const platform::Sid& sid) {
  static const std::vector<platform::Sid> trusted = [] {
    std::vector<platform::Sid> sids{platform::LocalSystemSid(), platform::AdministratorsSid()};
    if (const auto installer =
            platform::SidFromText("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464")) {
      sids.push_back(*installer);
    }
    return sids;
  }();
  return std::find(trusted.begin(), trusted.end(), sid) != trusted.end();
}

bool IsTrustedDescriptor(const platform::SecurityDescriptor& descriptor) {
  // An absent DACL is refused because Windows reads it as full access for everyone.
  if (!descriptor.owner || !descriptor.dacl || !IsTrustedPrincipal(*descriptor.owner) ||
      !descriptor.daclProtected) {
    return false;
  }
  bool write_granted = false;
  // Entries that deny or carry no write-class bit are skipped whoever they name: for a read mask,
  // 0x20019 & 0xD0026 is 0, so it does no harm for any SID.
  for (const platform::Ace& ace : *descriptor.dacl) {
    if (ace.type == platform::AceType::accessDenied || (ace.mask & kKeyWriteClassRights) == 0) {
      continue;
    }
    if (!IsTrustedPrincipal(ace.sid)) {
      return false;
    }
    write_granted = true;
  }
  // Still false for a DACL that is empty or grants no write at all.
  return write_granted;
}

bool CanWrite(const platform::PosixSecurity& object, const platform::CredentialSnapshot& caller) {
  return object.accessAcl || object.uid == caller.uid ||
         (platform::GrantedAccess(object, caller) & platform::kWriteAccess) != 0;
}

}  // namespace

bool IsTrustedRegistryKey(const platform::OwnedRegKey& key) {
  platform::RegistryKeySecurity security;
  if (!key.valid() || platform::ReadRegistryKeySecurity(key, security) != 0) {
    return false;
  }
  return IsTrustedDescriptor(security.stored) &&
         IsTrustedDescriptor(platform::DeriveKeySecurityDescriptor(security.real));
}

bool CallerCanWriteRegistryKey(const platform::OwnedRegKey& key, const platform::CredentialSnapshot* caller) {
  if (!key.valid() || caller == nullptr) {
    return true;
  }
  platform::PosixSecurity directory;
  std::vector<platform::PosixSecurity> files;
  if (platform::ReadPosixSecurity(key.get(), directory) != 0 ||
      platform::ReadRegistryKeyFileSecurities(key, files) != 0) {
    return true;
  }
  return CanWrite(directory, *caller) ||
         std::any_of(files.begin(), files.end(), [&](const auto& file) { return CanWrite(file, *caller); });
}

std::optional<std::string> ReadRegistryStringValue(const platform::OwnedRegKey& key, std::string_view name) {
  if (name.empty() || name.size() > kMaxValueNameLength) {
    return std::nullopt;
  }
  platform::RegistryValue value;
  if (platform::ReadRegistryValue(key, name, kMaxStringValueBytes, value) != 0 ||
      value.type != platform::kRegSz || value.bytes.empty() || value.bytes.back() != '\0') {
    return std::nullopt;
  }
  // The terminator goes first so that the search sees just the inner NULs: "ab\0" yields "ab",
  // while "a\0b\0" and "ab\0\0" are refused.
  value.bytes.pop_back();
  if (value.bytes.find('\0') != std::string::npos || !core::IsStrictUtf8(value.bytes)) {
    return std::nullopt;
  }
  return value.bytes;
}

}  // namespace hoistwarden::trust
