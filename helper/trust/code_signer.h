#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sha256/sha256_stream.h"
#include "trust/code_signature_format.h"

namespace hoistwarden::trust {

// A failure of the signing side (key files, certificates, signing): one English message.
class CodeSigningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keys are texts of 64 lower-case hex digits: a secret key is the 32-byte Ed25519 seed, a public key
// the 32-byte key. A key read from a file may end with one line feed.

// A new secret key from the system's random source.
std::string GenerateSecretKeyText();
// The public key of a secret key.
std::string PublicKeyText(std::string_view secretKeyText);

// A certificate for `subjectPublicKeyText`, signed with the issuer's secret key. The same inputs give
// the same bytes (Ed25519 signatures are deterministic).
CodeCertificate IssueCertificate(std::string_view issuerSecretKeyText, std::string issuer,
                                 std::string_view subjectPublicKeyText, std::string subject,
                                 std::string usage);

// The text of a roots.json trusting each (subject, public key) pair.
std::string TrustedRootsText(const std::vector<std::pair<std::string, std::string>>& roots);

// Signs a stream of bytes: feed every byte of the file, then take the block to append.
class CodeSigner {
 public:
  CodeSigner(std::string_view leafSecretKeyText, std::vector<CodeCertificate> chain);

  void update(std::string_view bytes);
  // The signature block for the bytes fed so far; the signer is spent afterwards.
  std::string finishBlock();

 private:
  std::string seed_;
  std::string chain_;
  shared::Sha256Stream stream_;
};

}  // namespace hoistwarden::trust
