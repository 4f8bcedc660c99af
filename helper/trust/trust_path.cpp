/*
 * Compares paths purely as text, without touching the file system.
 */
#include "trust/trust_path.h"

namespace hoistwarden::trust {

std::string NormalizeTrustPath(std::string_view path) {
  // The size test keeps one slash: "///" becomes "/", "/opt//" becomes "/opt".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return std::string(path);
}

bool IsStrictlyInsideRoot(std::string_view path, std::string_view root) {
  const std::string normalizedPath = NormalizeTrustPath(path);
  const std::string normalizedRoot = NormalizeTrustPath(root);
  // The size test comes first and keeps the index in range.
  return normalizedRoot.size() < normalizedPath.size() && normalizedPath.starts_with(normalizedRoot) &&
         normalizedPath[normalizedRoot.size()] == '/';
}

}  // namespace hoistwarden::trust
