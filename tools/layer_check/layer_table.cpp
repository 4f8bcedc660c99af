/*
 * Reads the layer tables into maps and answers questions about them. read() works in two steps:
 * readFile() collects the lines of all files, keeping direct links apart in a local map, and only
 * then are the links followed into allowed_. A layer may therefore link one that a later line or
 * file introduces. The queries are plain lookups, where an unknown name gives an empty set or
 * false.
 */
#include "layer_table.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace glowmere::layers {

LayerTable LayerTable::read(const std::vector<std::filesystem::path>& files) {
  LayerTable table;
  std::map<std::string, std::vector<std::string>> below;
  for (const std::filesystem::path& file : files) {
    table.readFile(file, below);
  }
  // Each layer may include the layers below it, and theirs in turn.
  std::function<void(const std::string&, const std::string&)> reach = [&](const std::string& from,
                                                                          const std::string& current) {
    // A layer without links gets an empty list here. The recursion may add such entries during the
    // loop, which is fine because a std::map keeps its other entries in place.
    for (const std::string& next : below[current]) {
      if (!table.roots_.contains(next)) {
        throw std::runtime_error("layer " + current + " stands on unknown layer " + next);
      }
      // Going on only after a first insertion ends the recursion even when layers link each other
      // in a circle. With a on b and b on c, a ends up with a, b and c.
      if (table.allowed_[from].insert(next).second) {
        reach(from, next);
      }
    }
  };
  for (const auto& [name, root] : table.roots_) {
    reach(name, name);
  }
  return table;
}

void LayerTable::readFile(const std::filesystem::path& file,
                          std::map<std::string, std::vector<std::string>>& below) {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  // Local to the call, so each table file has to start with its own layer line.
  std::string layer;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind.starts_with('#')) {
      continue;
    }
    const std::string where = file.string() + ":" + std::to_string(number);
    if (kind == "layer") {
      std::string root;
      if (!(words >> layer >> root)) {
        throw std::runtime_error(where + ": a layer line names the layer and its root");
      }
      // emplace() leaves a known layer as it is, so a repeated line passes only with the same
      // root.
      if (const auto [known, added] = roots_.emplace(layer, root); !added && known->second != root) {
        throw std::runtime_error(where + ": layer " + layer + " was read with root " + known->second);
      }
      // A layer may include its own files, and one without links still gets an entry.
      allowed_[layer].insert(layer);
      continue;
    }
    if (layer.empty()) {
      throw std::runtime_error(where + ": \"" + kind + "\" before any layer line");
    }
    // Tested before the words are read, so an unknown kind fails even when nothing follows it.
    if (kind != "file" && kind != "made" && kind != "below" && kind != "uses") {
      throw std::runtime_error(where + ": unknown line \"" + kind + "\"");
    }
    for (std::string word; words >> word;) {
      if (kind == "file") {
        files_[word].insert(layer);
      } else if (kind == "made") {
        made_[word].insert(layer);
      } else if (kind == "below") {
        below[layer].push_back(word);
      } else {
        uses_[layer].insert(word);
      }
    }
  }
}

std::set<std::string> LayerTable::layersOf(const std::string& relativePath) const {
  const auto found = files_.find(relativePath);
  return found == files_.end() ? std::set<std::string>{} : found->second;
}

std::set<std::string> LayerTable::makersOf(const std::string& name) const {
  const auto found = made_.find(name);
  return found == made_.end() ? std::set<std::string>{} : found->second;
}

bool LayerTable::mayInclude(const std::string& layer, const std::string& included) const {
  const auto allowed = allowed_.find(layer);
  return allowed != allowed_.end() && allowed->second.contains(included);
}

// Only the layer's own "uses" lines count; libraries of the layers below it are not passed up.
bool LayerTable::uses(const std::string& layer, const std::string& library) const {
  const auto used = uses_.find(layer);
  return used != uses_.end() && used->second.contains(library);
}

}  // namespace glowmere::layers
