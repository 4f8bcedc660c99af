/*
 * Converts certificates, chains and signature blocks between structures and the exact bytes that
 * are signed, hashed or stored. Certificates and chains are written through CertificateJson and
 * the canonical serializer, so that a signature or thumbprint can be recomputed from the fields
 * alone. Reading is strict: text that is not JSON or has another shape gives no value.
 */
#include "trust/code_signature_format.h"

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/text_validators.h"

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kIssuerKey = "issuer";
constexpr std::string_view kPublicKeyKey = "publicKey";
constexpr std::string_view kSignatureKey = "signature";
constexpr std::string_view kSubjectKey = "subject";
constexpr std::string_view kUsageKey = "usage";

// A signature cannot cover itself, so the bytes to be signed leave it out. The thumbprint is taken
// over the form that includes it, so it also depends on the signature.
JsonValue CertificateJson(const CodeCertificate& certificate, bool withSignature) {
  JsonObject members;
  members.emplace(kIssuerKey, MakeJsonString(certificate.issuer));
  members.emplace(kPublicKeyKey, MakeJsonString(certificate.publicKey));
  members.emplace(kSubjectKey, MakeJsonString(certificate.subject));
  members.emplace(kUsageKey, MakeJsonString(certificate.usage));
  if (withSignature) {
    members.emplace(kSignatureKey, MakeJsonString(certificate.signature));
  }
  return MakeJsonObject(std::move(members));
}

// Null stands for both a missing member and one that is not a string. The pointer refers into the
// parsed value, so it must be copied from before that value goes away.
const std::string* StringMember(const JsonObject& members, std::string_view key) {
  const auto found = members.find(key);
  if (found == members.end() || found->second.kind() != JsonValueKind::kString) {
    return nullptr;
  }
  return &AsJsonString(found->second);
}

}  // namespace

std::string CertificateSignedBytes(const CodeCertificate& certificate) {
  return SerializeCanonicalJson(CertificateJson(certificate, false));
}

std::string CertificateBytes(const CodeCertificate& certificate) {
  return SerializeCanonicalJson(CertificateJson(certificate, true));
}

std::optional<CodeCertificate> ReadCertificate(const JsonValue& value) {
  if (value.kind() != JsonValueKind::kObject) {
    return std::nullopt;
  }
  const JsonObject& members = AsJsonObject(value);
  const std::string* issuer = StringMember(members, kIssuerKey);
  const std::string* publicKey = StringMember(members, kPublicKeyKey);
  const std::string* signature = StringMember(members, kSignatureKey);
  const std::string* subject = StringMember(members, kSubjectKey);
  const std::string* usage = StringMember(members, kUsageKey);
  // Five members found and a size of five together rule out unknown ones: a certificate with an
  // extra "note" member has size 6 and is refused.
  if (members.size() != 5 || !issuer || !publicKey || !signature || !subject || !usage) {
    return std::nullopt;
  }
  // The fields are filled by position and are all strings, so a changed order would still compile;
  // it has to follow the declaration, not the lookups above.
  return CodeCertificate{*issuer, *publicKey, *subject, *usage, *signature};
}

std::optional<CodeCertificate> ParseCertificate(std::string_view text) {
  try {
    return ReadCertificate(ParseJson(text));
  } catch (const JsonError&) {
    return std::nullopt;  // not JSON: not a certificate
  }
}

std::string ChainBytes(const std::vector<CodeCertificate>& chain) {
  JsonArray items;
  for (const CodeCertificate& certificate : chain) {
    items.push_back(CertificateJson(certificate, true));
  }
  return SerializeCanonicalJson(MakeJsonArray(std::move(items)));
}

std::optional<std::vector<CodeCertificate>> ParseChain(std::string_view text) {
  JsonValue document;
  try {
    document = ParseJson(text);
  } catch (const JsonError&) {
    return std::nullopt;  // not JSON: no chain
  }
  if (document.kind() != JsonValueKind::kArray) {
    return std::nullopt;
  }
  const JsonArray& items = AsJsonArray(document);
  // Refusing an empty array matters to the verifier, which takes the front certificate without
  // asking. The upper bound is applied before any certificate is read.
  if (items.empty() || items.size() > kMaxChainCertificates) {
    return std::nullopt;
  }
  std::vector<CodeCertificate> chain;
  for (const JsonValue& item : items) {
    std::optional<CodeCertificate> certificate = ReadCertificate(item);
    if (!certificate) {
      return std::nullopt;
    }
    chain.push_back(std::move(*certificate));
  }
  // One chain has one text: any other spelling of it is refused.
  if (ChainBytes(chain) != text) {
    return std::nullopt;
  }
  return chain;
}

std::string SignedMessage(const shared::Sha256Digest& digest) {
  std::string message(kSignedMessagePrefix);
  // The digest is appended as raw bytes, not as hex digits, and signer and verifier must build the
  // message the same way.
  message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return message;
}

std::string SignatureBlock(std::string_view chain, const Ed25519Signature& signature) {
  std::string block(chain);
  block.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  const auto length = static_cast<std::uint32_t>(chain.size());
  // The high byte goes first, as the verifier reads it: a chain of 300 bytes writes 00 00 01 2C.
  // The order chain, signature, length, magic lets a reader start from the end of the file.
  for (int shift = 24; shift >= 0; shift -= 8) {
    block.push_back(static_cast<char>((length >> shift) & 0xFF));
  }
  block.append(kSignatureMagic);
  return block;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DecodeLowerHex(std::string_view text) {
  std::array<std::uint8_t, N> bytes{};
  // Upper-case digits are refused, so a key or signature has one accepted spelling.
  if (!core::DecodeHex(text, bytes, core::HexLetters::lowerOnly)) {
    return std::nullopt;
  }
  return bytes;
}

// The template's body is in this source file, so other files can link only against the sizes
// instantiated here: 32 for keys and 64 for signatures. Another size needs its own line.
template std::optional<Ed25519PublicKey> DecodeLowerHex<32>(std::string_view text);
template std::optional<Ed25519Signature> DecodeLowerHex<64>(std::string_view text);

std::string EncodeLowerHex(const std::uint8_t* bytes, std::size_t size) {
  return core::EncodeHexLower({reinterpret_cast<const char*>(bytes), size});
}

}  // namespace hoistwarden::trust
