#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glowmere::layers {

// The table of layers.txt: each layer's entries (folders, "folder/*", files) and the layers each
// may include, its own and every layer below it.
class LayerTable {
 public:
  // Reads the table; a malformed line or an unknown layer after "->" fails with std::runtime_error.
  static LayerTable read(const std::filesystem::path& file);

  // The layer of a file given relative to the repository, none when no entry holds it.
  std::optional<std::string> layerOf(const std::string& relativePath) const;
  bool mayInclude(const std::string& layer, const std::string& included) const;

  const std::vector<std::string>& roots() const { return roots_; }
  // Every entry with its layer.
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> roots_;
  std::map<std::string, std::string> entries_;
  std::map<std::string, std::set<std::string>> allowed_;
};

}  // namespace glowmere::layers
