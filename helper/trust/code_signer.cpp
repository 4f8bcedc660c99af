/*
 * Makes Ed25519 keys, certificates and trusted-root lists as text, and builds the signature block
 * that follows a program's bytes. Key texts stay in hex until needed; a seed is then expanded into
 * a key pair to derive a public key, issue a certificate or sign a block. CodeSigner hashes its
 * input as a stream, so the order is constructor, update with the bytes in file order, then
 * finishBlock once.
 */
#include "trust/code_signer.h"

#include <sodium.h>

#include <array>
#include <optional>

#include "core/json_canonical_writer.h"
#include "platform/random_bytes.h"
#include "platform/sodium_runtime.h"

namespace hoistwarden::trust {
namespace {

using Seed = std::array<std::uint8_t, crypto_sign_SEEDBYTES>;
using SecretKey = std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES>;

std::string_view WithoutLineFeed(std::string_view text) {
  // One line feed at most is dropped, so a text ending in two, or in a carriage return and a line
  // feed, still fails the hex check.
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  return text;
}

Seed ReadSeed(std::string_view secretKeyText) {
  const std::optional<Seed> seed = DecodeLowerHex<crypto_sign_SEEDBYTES>(WithoutLineFeed(secretKeyText));
  if (!seed) {
    throw CodeSigningError("a secret key must be 64 lower-case hex digits");
  }
  return *seed;
}

// The expanded secret key and the public key of a seed.
std::pair<SecretKey, Ed25519PublicKey> KeyPair(const Seed& seed) {
  // libsodium must be initialized before it is used; both callers of Sign obtain their secret key
  // here, so that happens before they sign.
  if (!platform::InitializeSodium()) {
    throw CodeSigningError("the cryptography library cannot start");
  }
  SecretKey secret{};
  Ed25519PublicKey publicKey{};
  crypto_sign_seed_keypair(publicKey.data(), secret.data(), seed.data());
  return {secret, publicKey};
}

Ed25519Signature Sign(const SecretKey& secret, std::string_view message) {
  Ed25519Signature signature{};
  // The length output is null because a detached Ed25519 signature has a fixed size, 64 bytes,
  // which the array already has.
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret.data());
  return signature;
}

std::string RequirePublicKey(std::string_view publicKeyText) {
  const std::string_view text = WithoutLineFeed(publicKeyText);
  if (!DecodeLowerHex<32>(text)) {
    throw CodeSigningError("a public key must be 64 lower-case hex digits");
  }
  // The trimmed text is returned, so a key file's line feed does not end up inside a certificate
  // or the roots JSON.
  return std::string(text);
}

}  // namespace

std::string GenerateSecretKeyText() {
  Seed seed{};
  if (!platform::FillRandomBytes(seed)) {
    throw CodeSigningError("the random source is unavailable");
  }
  return EncodeLowerHex(seed.data(), seed.size());
}

std::string PublicKeyText(std::string_view secretKeyText) {
  const Ed25519PublicKey publicKey = KeyPair(ReadSeed(secretKeyText)).second;
  return EncodeLowerHex(publicKey.data(), publicKey.size());
}

CodeCertificate IssueCertificate(std::string_view issuerSecretKeyText, std::string issuer,
                                 std::string_view subjectPublicKeyText, std::string subject,
                                 std::string usage) {
  if (usage != certificate_usage::kCodeSigning && usage != certificate_usage::kCertificateAuthority) {
    throw CodeSigningError("usage must be codeSigning or certificateAuthority");
  }
  CodeCertificate certificate{.issuer = std::move(issuer),
                              .publicKey = RequirePublicKey(subjectPublicKeyText),
                              .subject = std::move(subject),
                              .usage = std::move(usage),
                              .signature = {}};
  // The signature covers the canonical JSON of the four members set above, so they must be final
  // here; changing one afterwards would invalidate it.
  const Ed25519Signature signature =
      Sign(KeyPair(ReadSeed(issuerSecretKeyText)).first, CertificateSignedBytes(certificate));
  certificate.signature = EncodeLowerHex(signature.data(), signature.size());
  return certificate;
}

std::string TrustedRootsText(const std::vector<std::pair<std::string, std::string>>& roots) {
  JsonArray items;
  for (const auto& [subject, publicKey] : roots) {
    JsonObject members;
    members.emplace("publicKey", MakeJsonString(RequirePublicKey(publicKey)));
    members.emplace("subject", MakeJsonString(subject));
    items.push_back(MakeJsonObject(std::move(members)));
  }
  return SerializeCanonicalJson(MakeJsonArray(std::move(items))) + "\n";
}

// Stores the chain as its canonical bytes, which finishBlock later puts in the block. ReadSeed is
// called just for its exception: a malformed key fails here instead of after the whole file has
// been hashed. The hash is started last, ready for update.
CodeSigner::CodeSigner(std::string_view leafSecretKeyText, std::vector<CodeCertificate> chain)
    : seed_(WithoutLineFeed(leafSecretKeyText)), chain_(ChainBytes(chain)) {
  ReadSeed(seed_);
  if (chain.empty() || chain.size() > kMaxChainCertificates || chain_.size() > kMaxChainBytes) {
    throw CodeSigningError("a chain holds 1 to 4 certificates, leaf first");
  }
  if (stream_.start()) {
    throw CodeSigningError("SHA-256 failed");
  }
}

void CodeSigner::update(std::string_view bytes) {
  if (stream_.update(bytes)) {
    throw CodeSigningError("SHA-256 failed");
  }
}

std::string CodeSigner::finishBlock() {
  shared::Sha256Digest digest;
  if (stream_.finish(digest)) {
    throw CodeSigningError("SHA-256 failed");
  }
  return SignatureBlock(chain_, Sign(KeyPair(ReadSeed(seed_)).first, SignedMessage(digest)));
}

}  // namespace hoistwarden::trust
