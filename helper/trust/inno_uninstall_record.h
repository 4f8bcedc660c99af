#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/access_check.h"

namespace hoistwarden::trust {

// The identity text of the uninstall entry that the vendor installer wrote for `targetPath` and
// `packageId`, searched under HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall in the 64-bit
// view, then the 32-bit view, of the registry store at `registryRoot`. In recovery mode only entries
// that IsTrustedRegistryKey accepts count; in caller mode only entries `caller` cannot write. A version
// (when not empty) and a build number (when given) must match as well. Of several matches the text
// first in byte order wins. Every entry that cannot be opened, read or trusted is skipped; nothing is
// raised.
std::optional<std::string> FindInnoUninstallRecord(const std::string& registryRoot,
                                                   std::string_view targetPath, std::string_view packageId,
                                                   const platform::CredentialSnapshot* caller,
                                                   bool recoveryMode, std::string_view version,
                                                   std::optional<std::int64_t> buildNumber);

std::optional<std::string> FindInnoUninstallRecordForCaller(const std::string& registryRoot,
                                                            std::string_view targetPath,
                                                            std::string_view packageId,
                                                            const platform::CredentialSnapshot& caller);
std::optional<std::string> FindInnoUninstallRecordForRecovery(const std::string& registryRoot,
                                                              std::string_view targetPath,
                                                              std::string_view packageId);
// Nothing, without reading the registry, for an empty version or a negative build number.
std::optional<std::string> FindInnoUninstallRecordForIdentity(const std::string& registryRoot,
                                                              std::string_view targetPath,
                                                              std::string_view packageId,
                                                              std::string_view version,
                                                              std::int64_t buildNumber);

// Appends the field as its length in decimal bytes, a colon and its bytes.
void AppendLengthPrefixedField(std::string& text, std::string_view field);

}  // namespace hoistwarden::trust
