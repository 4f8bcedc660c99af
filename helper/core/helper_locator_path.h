#pragma once

#include <string>

namespace hoistwarden::core {

// The comparable form of a path: lexically normal (no file-system access), trailing separators
// trimmed except for the root. Two paths name the same helper location when their forms are equal
// byte for byte; letter case is kept, since the file system tells "/opt/App" from "/opt/app".
std::string NormalizeHelperLocatorPath(std::string path);

}  // namespace hoistwarden::core
