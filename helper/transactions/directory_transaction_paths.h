#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::transactions {

// A directory path in the form the transaction records: absolute (against the working folder),
// lexically normal, split into its parent and its last component (empty for the root).
struct SplitDirectoryPath {
  std::string parent;
  std::string leaf;
};

SplitDirectoryPath SplitAbsoluteDirectoryPath(std::string_view path);

}  // namespace hoistwarden::transactions
