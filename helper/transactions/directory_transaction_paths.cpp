/*
 * Makes the path absolute before normalizing and splitting it, so that a relative path gets a real
 * parent; the parent is normalized once more after the split.
 */
#include "transactions/directory_transaction_paths.h"

#include <filesystem>

#include "core/helper_locator_path.h"

namespace hoistwarden::transactions {

SplitDirectoryPath SplitAbsoluteDirectoryPath(std::string_view path) {
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path));
  const std::filesystem::path normal(core::NormalizeHelperLocatorPath(absolute.string()));
  return {core::NormalizeHelperLocatorPath(normal.parent_path().string()), normal.filename().string()};
}

}  // namespace hoistwarden::transactions
