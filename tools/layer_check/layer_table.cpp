#include "layer_table.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace glowmere::layers {

namespace {

bool holds(const std::string& entry, const std::string& path) {
  if (entry.ends_with("/*")) {
    const std::string folder = entry.substr(0, entry.size() - 1);
    return path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos;
  }
  return path == entry || path.starts_with(entry + "/");
}

}  // namespace

LayerTable LayerTable::read(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  LayerTable table;
  std::map<std::string, std::vector<std::string>> below;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    std::istringstream words(line);
    std::string name;
    words >> name;
    std::vector<std::string>* target = nullptr;
    if (name == "roots") {
      target = &table.roots_;
    } else {
      table.allowed_[name].insert(name);
    }
    bool lower = false;
    for (std::string word; words >> word;) {
      if (word == "->") {
        lower = true;
      } else if (target != nullptr) {
        target->push_back(word);
      } else if (lower) {
        below[name].push_back(word);
      } else {
        table.entries_[word] = name;
      }
    }
  }
  // Each layer may include the layers below it, and theirs in turn.
  std::function<void(const std::string&, const std::string&)> reach = [&](const std::string& from,
                                                                          const std::string& layer) {
    for (const std::string& next : below[layer]) {
      if (!table.allowed_.contains(next)) {
        throw std::runtime_error("layer " + layer + " stands on unknown layer " + next);
      }
      if (table.allowed_[from].insert(next).second) {
        reach(from, next);
      }
    }
  };
  for (const auto& [layer, allowed] : std::map(table.allowed_)) {
    reach(layer, layer);
  }
  return table;
}

std::optional<std::string> LayerTable::layerOf(const std::string& relativePath) const {
  std::optional<std::string> layer;
  std::size_t longest = 0;
  for (const auto& [entry, name] : entries_) {
    if (holds(entry, relativePath) && entry.size() > longest) {
      layer = name;
      longest = entry.size();
    }
  }
  return layer;
}

bool LayerTable::mayInclude(const std::string& layer, const std::string& included) const {
  const auto allowed = allowed_.find(layer);
  return allowed != allowed_.end() && allowed->second.contains(included);
}

}  // namespace glowmere::layers
