#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_reg_key.h"
#include "platform/registry_store.h"
#include "trust/protected_helper_endpoint_record.h"

namespace hoistwarden::trust {

// The registered endpoint records in the machine registry (64-bit view):
//   SOFTWARE\VernaLift\Endpoints\<P>\<H>          value "Record": one helper of one package
//   SOFTWARE\VernaLift\TransactionEndpoints\<txid> value "Record": the binding a transaction was prepared
//   under
// P is the SHA-256 of the package id, H that of the helper path's comparable form. Keys are created with
// kEndpointKeySddl and audited every time they are opened. Every failure raises
// WindowsProtectedHelperLocatorError. `registryRoot` is the registry store's root directory.

inline constexpr std::string_view kEndpointKeySddl = "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)";
// The key of every transaction's binding.
inline constexpr std::string_view kTransactionEndpointsKeyPath = "SOFTWARE\\VernaLift\\TransactionEndpoints";
// A "Record" value holds 1 to this many bytes.
inline constexpr std::size_t kEndpointRecordValueLimit = 131072;

std::string EndpointPackageKeyPath(std::string_view packageId);
std::string EndpointHelperKeyPath(std::string_view packageId, const std::string& helperPath);
std::string TransactionEndpointKeyPath(std::string_view transactionId);

struct EndpointKey {
  platform::OptionalRegKey key;  // engaged unless an open found no key
  bool created = false;          // when creating: the key is new
};

// Creates or opens the key; every key returned has passed AuditEndpointKey.
EndpointKey OpenEndpointKey(const std::string& registryRoot, std::string_view keyPath, bool create);

// Checks both the descriptor the key keeps and the one its real owner and mode stand for: owned by
// LocalSystem or Administrators, protected, write rights (set value, create subkey, delete, write DAC,
// write owner) only for those two, full access for both, read for Authenticated Users; then that the
// kept descriptor is what the key really has.
void AuditEndpointKey(const platform::OwnedRegKey& key);

std::optional<ProtectedHelperEndpointRecord> ReadEndpointRecordValue(const platform::OwnedRegKey& key);
void WriteEndpointRecordValue(const platform::OwnedRegKey& key, const ProtectedHelperEndpointRecord& record);

// Writes the record once; a second registration of the same binding writes nothing, another binding
// for the same package and helper path is refused.
void RegisterProtectedHelperEndpoint(const std::string& registryRoot,
                                     const ProtectedHelperEndpointRecord& record);
std::optional<ProtectedHelperEndpointRecord> FindEndpointForHelper(const std::string& registryRoot,
                                                                   std::string_view packageId,
                                                                   const std::string& helperPath);
std::optional<ProtectedHelperEndpointRecord> ReadTransactionEndpoint(const std::string& registryRoot,
                                                                     std::string_view transactionId);
// Publishes the transaction's key together with its record: a reader finds no key or the key with its
// record. A key that exists is kept when its record holds the same binding, and refused otherwise.
void CreateTransactionEndpoint(const std::string& registryRoot, std::string_view transactionId,
                               const ProtectedHelperEndpointRecord& record);

}  // namespace hoistwarden::trust
