/*
 * Decides whether an open file ends in a valid signature block and who signed it. The block is
 * read backwards: the fixed-size tail gives the chain's length, that length gives where the signed
 * bytes stop, and the chain gives the keys. The chain is checked against the trust store before
 * the content is hashed, so an untrusted chain costs no full read. A failed step returns the
 * default, untrusted verdict.
 */
#include "trust/authenticode_verifier.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ed25519_check.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "sha256/sha256_stream.h"
#include "trust/trust_store.h"

namespace hoistwarden::trust {
namespace {

// Signed bytes are hashed in reads of this size.
constexpr std::size_t kReadChunkBytes = 1 << 20;

// Exactly `size` bytes at `offset`, or nothing.
std::optional<std::string> ReadExactlyAt(int descriptor, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    std::size_t count = 0;
    // A read may give fewer bytes than asked, so the loop goes on from where it stopped. A count
    // of zero means the file ended early; without that test the loop would not end.
    if (platform::ReadAt(descriptor, offset + done, bytes.data() + done, size - done, count) != 0 ||
        count == 0) {
      return std::nullopt;
    }
    done += count;
  }
  return bytes;
}

// The SHA-256 of the signed bytes (the first `length`, read once with pread) and of the whole file,
// whose remaining bytes are `rest` (already read): the whole file's state continues from the signed
// bytes' one.
struct SignedFileDigests {
  shared::Sha256Digest signedBytes;
  shared::Sha256Digest wholeFile;
};

std::optional<SignedFileDigests> DigestsOf(int descriptor, std::uint64_t length,
                                           std::initializer_list<std::string_view> rest) {
  shared::Sha256Stream stream;
  // A true result from the stream's calls means failure, here and below.
  if (stream.start()) {
    return std::nullopt;
  }
  const auto buffer = std::make_unique<char[]>(kReadChunkBytes);
  for (std::uint64_t offset = 0; offset < length;) {
    // The last read is cut so that no byte after the signed ones enters the digest: with full
    // reads, a length of 2500000 is taken as 1048576, 1048576 and 402848.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, length - offset));
    std::size_t count = 0;
    if (platform::ReadAt(descriptor, offset, buffer.get(), wanted, count) != 0 || count == 0 ||
        stream.update({buffer.get(), count})) {
      return std::nullopt;
    }
    offset += count;
  }
  shared::Sha256Stream whole;
  SignedFileDigests digests;
  // The state is carried over before finish closes the signed digest; whole then continues with
  // the chain and the tail.
  if (whole.startFrom(stream) || stream.finish(digests.signedBytes)) {
    return std::nullopt;
  }
  for (const std::string_view bytes : rest) {
    if (whole.update(bytes)) {
      return std::nullopt;
    }
  }
  if (whole.finish(digests.wholeFile)) {
    return std::nullopt;
  }
  return digests;
}

bool SignedBy(std::string_view message, std::string_view signatureHex, const Ed25519PublicKey& key) {
  const std::optional<Ed25519Signature> signature = DecodeLowerHex<kCodeSignatureBytes>(signatureHex);
  return signature && CheckEd25519Signature(*signature, key, message);
}

// Whether each certificate is signed by the next one's key and the last by a trusted root, with the
// usages in place and nothing revoked.
bool ChainIsTrusted(const std::vector<CodeCertificate>& chain, const TrustStore& store) {
  // An empty chain would pass this loop, so Verify depends on ParseChain refusing one.
  for (std::size_t index = 0; index < chain.size(); ++index) {
    const CodeCertificate& certificate = chain[index];
    const std::string_view usage =
        index == 0 ? certificate_usage::kCodeSigning : certificate_usage::kCertificateAuthority;
    const std::string thumbprint = DescribeSigningCertificate(certificate).certificateSha256;
    // An empty thumbprint means that hashing failed. It is refused because it could not be found
    // in the revoked list.
    if (certificate.usage != usage || thumbprint.empty() ||
        std::ranges::find(store.revokedThumbprints, thumbprint) != store.revokedThumbprints.end()) {
      return false;
    }
    const std::string signedBytes = CertificateSignedBytes(certificate);
    // In a chain of two, certificate 0 is checked with the key of certificate 1, and certificate 1
    // falls through to the roots. The issuer name must match as well as the signature.
    if (index + 1 < chain.size()) {
      const CodeCertificate& issuer = chain[index + 1];
      const std::optional<Ed25519PublicKey> issuerKey = DecodeLowerHex<32>(issuer.publicKey);
      if (certificate.issuer != issuer.subject || !issuerKey ||
          !SignedBy(signedBytes, certificate.signature, *issuerKey)) {
        return false;
      }
      continue;
    }
    // Roots may share a subject, so each one with the right name is tried until a key verifies the
    // signature.
    const bool rootSigned = std::ranges::any_of(store.roots, [&](const TrustedRoot& root) {
      return root.subject == certificate.issuer &&
             SignedBy(signedBytes, certificate.signature, root.publicKey);
    });
    if (!rootSigned) {
      return false;
    }
  }
  return true;
}

AuthenticodeVerdict Verify(int descriptor) {
  platform::FileStatus status;
  // The size test keeps the subtractions of the tail size below from going under zero.
  if (platform::StatDescriptor(descriptor, status) != 0 || status.size < kSignatureTailBytes) {
    return {};
  }
  const std::optional<std::string> tail =
      ReadExactlyAt(descriptor, status.size - kSignatureTailBytes, kSignatureTailBytes);
  if (!tail || !tail->ends_with(kSignatureMagic)) {
    return {};
  }
  std::uint32_t chainLength = 0;
  for (std::size_t index = 0; index < kChainLengthBytes; ++index) {
    // The length is stored with its high byte first, right after the signature: the bytes 00 00 01
    // 2C give 300.
    chainLength = chainLength << 8 | static_cast<std::uint8_t>((*tail)[kCodeSignatureBytes + index]);
  }
  // The length comes from the file itself, so it is bounded before it sizes a buffer or an offset.
  if (chainLength == 0 || chainLength > kMaxChainBytes || status.size - kSignatureTailBytes < chainLength) {
    return {};
  }
  // With 1000 bytes before the tail and a chain length of 300, the signed bytes are the first 700
  // and the chain starts at offset 700.
  const std::uint64_t signedLength = status.size - kSignatureTailBytes - chainLength;
  const std::optional<std::string> chainText = ReadExactlyAt(descriptor, signedLength, chainLength);
  if (!chainText) {
    return {};
  }
  const std::optional<std::vector<CodeCertificate>> chain = ParseChain(*chainText);
  const std::optional<TrustStore> store = chain ? LoadTrustStore() : std::nullopt;
  if (!chain || !store || !ChainIsTrusted(*chain, *store)) {
    return {};
  }
  const std::optional<Ed25519PublicKey> leafKey = DecodeLowerHex<32>(chain->front().publicKey);
  // The chain and the tail are the bytes after the signed ones, up to the end of the file.
  const std::optional<SignedFileDigests> digests = DigestsOf(descriptor, signedLength, {*chainText, *tail});
  // The signature covers the prefixed digest that SignedMessage builds, not the file's bytes
  // directly, and it fills the first bytes of the tail.
  if (!leafKey || !digests ||
      !CheckEd25519Signature(
          std::span(reinterpret_cast<const std::uint8_t*>(tail->data()), kCodeSignatureBytes), *leafKey,
          SignedMessage(digests->signedBytes))) {
    return {};
  }
  const SignerIdentity signer = DescribeSigningCertificate(chain->front());
  if (signer.name.empty() || signer.certificateSha256.empty()) {
    return {};
  }
  return {true, signer.name, signer.certificateSha256,
          EncodeLowerHex(digests->wholeFile.data(), digests->wholeFile.size())};
}

}  // namespace

SignerIdentity DescribeSigningCertificate(const CodeCertificate& certificate) {
  SignerIdentity identity{.name = certificate.subject, .certificateSha256 = {}};
  shared::Sha256Digest digest;
  // A failed hash leaves the thumbprint empty, which both ChainIsTrusted and Verify treat as a
  // refusal.
  if (!shared::Sha256OfBytes(CertificateBytes(certificate), digest)) {
    identity.certificateSha256 = EncodeLowerHex(digest.data(), digest.size());
  }
  return identity;
}

// Being noexcept, this function has to turn an exception into a verdict itself, as one that
// escaped would end the process.
AuthenticodeVerdict VerifyAuthenticodeSigner(int descriptor, std::string_view) noexcept {
  try {
    return Verify(descriptor);
  } catch (const std::exception&) {
    // An unreadable trust store location or exhausted memory: nothing can be trusted, and the
    // verdict says so.
    return {};
  }
}

}  // namespace hoistwarden::trust
