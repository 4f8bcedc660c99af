#pragma once

#include <string>
#include <string_view>

#include "trust/code_signature_format.h"

namespace hoistwarden::trust {

// The signature verdict of one file. Untrusted verdicts carry empty fields.
struct AuthenticodeVerdict {
  bool trusted = false;
  std::string signerName;
  std::string signerCertificateSha256;
  // SHA-256 of every byte of the file, signature block included, taken in the same reading as the
  // signed bytes (64 lower-case hex digits).
  std::string fileSha256;
};

// The signer a certificate names: its subject and its thumbprint (SHA-256 of its bytes, 64 lower-case
// hex digits; empty when hashing fails).
struct SignerIdentity {
  std::string name;
  std::string certificateSha256;
};

SignerIdentity DescribeSigningCertificate(const CodeCertificate& certificate);

// Checks the code signature of the file open as `descriptor`, reading it only through that descriptor
// with positioned reads (its offset is left alone, and the path is never opened again; `path` names
// the file for the caller only). Trusted only when the signature over every byte before the block is
// good, each certificate is signed by the next and the last by a trusted root of the trust store, the
// leaf is for code signing and the others are certificate authorities, no certificate of the chain is
// revoked, and the leaf has a subject. Every other case, failures of any kind included, is untrusted.
// The file is read once: the digest of the whole file continues from that of the signed bytes.
AuthenticodeVerdict VerifyAuthenticodeSigner(int descriptor, std::string_view path) noexcept;

}  // namespace hoistwarden::trust
