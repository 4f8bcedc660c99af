#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace hoistwarden::testing {

// What killed writers left anywhere in the registry store below `registry`, as paths relative to it: keys
// under construction, pending values, and transaction keys of an index or transactions' endpoint
// bindings without their record.
inline std::vector<std::string> HalfMadeRegistryObjects(const std::filesystem::path& registry) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(registry, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const fs::path& path = entry->path();
    const std::string name = path.filename().string();
    const bool transactionKey = entry->is_directory() && !name.starts_with(".") &&
                                (path.parent_path().filename() == "TransactionEndpoints" ||
                                 path.parent_path().parent_path().filename() == "Transactions");
    if (name.starts_with(".new-key") || name.ends_with(".value.next") ||
        (transactionKey && !fs::exists(path / "Record.value"))) {
      found.push_back(fs::relative(path, registry).string());
      entry.disable_recursion_pending();
    }
  }
  return found;
}

}  // namespace hoistwarden::testing
