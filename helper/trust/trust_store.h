#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trust/code_signature_format.h"

namespace hoistwarden::trust {

// A root the signature check trusts: the subject that certificates name as their issuer and its key.
struct TrustedRoot {
  std::string subject;
  Ed25519PublicKey publicKey{};
};

// The machine's code-signing trust: "roots.json", a JSON array of {"publicKey","subject"} (the key in
// lower-case hex), and "revoked.json", a JSON array of certificate thumbprints (64 lower-case hex).
struct TrustStore {
  std::vector<TrustedRoot> roots;
  std::vector<std::string> revokedThumbprints;
};

inline constexpr std::string_view kRootsFileName = "roots.json";
inline constexpr std::string_view kRevokedFileName = "revoked.json";
// Each file is refused above this size before it is read.
inline constexpr std::uint64_t kMaxTrustFileBytes = 1 << 20;

// Reads the trust store at SystemRoots' trust folder (a test build's test root moves it; nothing
// else does). Nothing when either file is missing, malformed or too large, or when the files, the
// folder or a folder above it could be written by anyone but root (the ownership rule of
// platform/ownership_audit.h, with no write for root's group either): then nothing is trusted.
std::optional<TrustStore> LoadTrustStore();

}  // namespace hoistwarden::trust
