#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::trust {

// The form in which the executable trust checks compare paths: the path exactly as given, without
// case folding and without resolving "." or ".." (a final path from the kernel has none), with
// trailing slashes dropped unless the path is the root "/" itself.
std::string NormalizeTrustPath(std::string_view path);

// Whether `path` lies strictly below `root`, both normalized: the root is a shorter prefix of the path
// that ends right before a slash. A root never contains itself, "/opt" does not contain "/opt2/x",
// and "/" contains nothing (the character after it is never a slash), as a drive root does not.
bool IsStrictlyInsideRoot(std::string_view path, std::string_view root);

}  // namespace hoistwarden::trust
