/*
 * Produces the text a release descriptor's signature covers and checks the signature against it.
 * The cheap checks on algorithm, key and lengths come first, so the descriptor is serialized only
 * once they pass.
 */
#include "core/release_descriptor_signing.h"

#include <cstdint>
#include <vector>

#include "core/base64_strict.h"
#include "core/ed25519_check.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"

namespace hoistwarden {

namespace {

constexpr std::string_view kSignatureAlgorithm = "ed25519";

}  // namespace

std::string SerializeReleaseDescriptor(const ReleaseDescriptor& descriptor) {
  return SerializeCanonicalJson(BuildReleaseDescriptorJson(descriptor, true));
}

bool ReleaseDescriptor::verifySignature(const ReleasePublicKeyMap& keys) const {
  if (!signature.has_value() || signature->algorithm != kSignatureAlgorithm) {
    return false;
  }
  const auto key = keys.find(signature->publicKeyId);
  if (key == keys.end() || key->second.size() != kEd25519PublicKeyBytes) {
    return false;
  }
  std::vector<std::uint8_t> signature_bytes;
  try {
    signature_bytes = DecodeBase64Strict(signature->value);
  } catch (const JsonError&) {
    // An undecodable value is simply not a valid signature.
    return false;
  }
  if (signature_bytes.size() != kEd25519SignatureBytes) {
    return false;
  }
  // The text is rebuilt from the record's current fields, so a field changed after parsing changes
  // what is checked. The blanked value keeps the signature from having to cover itself.
  return CheckEd25519Signature(signature_bytes, key->second, SerializeReleaseDescriptor(*this));
}

}  // namespace hoistwarden
