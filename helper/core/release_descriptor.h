#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace hoistwarden {

// Raw Ed25519 public keys by key id (ids compared byte for byte); only 32-byte entries are used.
using ReleasePublicKeyMap = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct ReleaseArtifact {
  std::string kind;
  std::string url;
  std::string sha256;
  std::int64_t length = 0;
  JsonValue normalizedJson;
};

struct DescriptorSignature {
  std::string algorithm;
  std::string publicKeyId;
  std::string value;
};

// A schema-3 release descriptor as read, with its normalized form: the only form that is signed and
// the only staged text that authorizes.
struct ReleaseDescriptor {
  std::int64_t schemaVersion = 0;
  std::string packageId;
  std::string appName;
  std::string version;
  std::optional<std::int64_t> buildNumber;
  std::string platform;
  std::string channel;
  ReleaseArtifact artifact;
  JsonValue install;
  JsonValue effectiveInstall;
  std::optional<DescriptorSignature> signature;
  std::string minimumUpdaterVersion;
  std::map<std::string, std::string> minimumOS;
  std::vector<JsonValue> deltaArtifacts;
  std::string generatedAt;
  JsonValue normalizedJson;

  // True only for a valid "ed25519" signature over the signing form by the key of publicKeyId in
  // `keys`. Never throws for a bad signature, key or encoding.
  bool verifySignature(const ReleasePublicKeyMap& keys) const;
};

// Reads the staged descriptor text; JsonError with one message on any refusal.
ReleaseDescriptor ParseReleaseDescriptor(std::string_view text);
ReleaseArtifact ParseReleaseArtifact(const JsonValue& value);
void ValidateReleaseArtifact(const ReleaseArtifact& artifact);
// The descriptor's object rebuilt from the record's fields: its normalized form, or with
// `empty_signature_value` its signing form (the signature's value written as "").
JsonValue BuildReleaseDescriptorJson(const ReleaseDescriptor& descriptor, bool empty_signature_value);
// The normalized delta entry.
JsonValue ParseDeltaArtifact(const JsonValue& value);

}  // namespace hoistwarden
