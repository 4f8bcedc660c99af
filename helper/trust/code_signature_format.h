#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"
#include "sha256/sha256_stream.h"

namespace hoistwarden::trust {

// The code signature of an executable: a block appended after the signed bytes,
//   chain (canonical JSON array of certificates, leaf first)
//   Ed25519 signature (64 bytes) by the leaf's key over kSignedMessagePrefix + SHA-256 of the signed
//     bytes (32 bytes)
//   chain length in bytes (4 bytes, big-endian)
//   kSignatureMagic (8 bytes)
// Loaders of executables ignore bytes after the image, so a signed program still runs.
inline constexpr std::string_view kSignatureMagic = "VLSIG001";
inline constexpr std::string_view kSignedMessagePrefix = "verna-lift-code-signature-v1\n";
inline constexpr std::size_t kCodeSignatureBytes = 64;
inline constexpr std::size_t kChainLengthBytes = 4;
// Signature, chain length and magic: what follows the chain.
inline constexpr std::size_t kSignatureTailBytes =
    kCodeSignatureBytes + kChainLengthBytes + kSignatureMagic.size();
inline constexpr std::size_t kMaxChainCertificates = 4;
// Four certificates fit many times over; the bound keeps a hostile file from making the check read a lot.
inline constexpr std::size_t kMaxChainBytes = 65536;

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, kCodeSignatureBytes>;

namespace certificate_usage {
inline constexpr std::string_view kCodeSigning = "codeSigning";
inline constexpr std::string_view kCertificateAuthority = "certificateAuthority";
}  // namespace certificate_usage

// One certificate: canonical JSON {"issuer","publicKey","signature","subject","usage"}. The keys are
// lower-case hex; "signature" is the issuer key's signature over the canonical JSON of the other four
// members. "issuer" names the subject of the certificate (or trusted root) whose key signed it.
struct CodeCertificate {
  std::string issuer;
  std::string publicKey;  // 64 hex digits
  std::string subject;
  std::string usage;
  std::string signature;  // 128 hex digits

  friend bool operator==(const CodeCertificate&, const CodeCertificate&) = default;
};

// The bytes the issuer signs (without "signature") and the certificate's own bytes (with it); the
// thumbprint is the SHA-256 of the latter.
std::string CertificateSignedBytes(const CodeCertificate& certificate);
std::string CertificateBytes(const CodeCertificate& certificate);

// A certificate object with exactly the five string members, or nothing.
std::optional<CodeCertificate> ReadCertificate(const JsonValue& value);
std::optional<CodeCertificate> ParseCertificate(std::string_view text);

// The chain's canonical JSON array, and the chain read back from text that must be exactly that form
// (1 to kMaxChainCertificates certificates); nothing for anything else.
std::string ChainBytes(const std::vector<CodeCertificate>& chain);
std::optional<std::vector<CodeCertificate>> ParseChain(std::string_view text);

// What the leaf key signs for signed bytes with this digest.
std::string SignedMessage(const shared::Sha256Digest& digest);

// The block that follows the signed bytes.
std::string SignatureBlock(std::string_view chain, const Ed25519Signature& signature);

// Lower-case hex of exactly N bytes, or nothing.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DecodeLowerHex(std::string_view text);

std::string EncodeLowerHex(const std::uint8_t* bytes, std::size_t size);

}  // namespace hoistwarden::trust
