// Reads every #include line, quoted or angle-bracketed, of every file of every layer of the table
// the build writes, finds the file it names as the compiler would (beside the including file first,
// then below each layer's include root) and names
//   - each include of a file of a layer the including layer does not stand on, and
//   - each include it cannot place: a name that is no file of a layer and no header from outside
//     the repository the list of outside headers names.
// Exit status 1 when there is one.
//   layer_check <repository> <table> <outside-headers>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layer_table.h"

namespace {

namespace fs = std::filesystem;
using glowmere::layers::LayerTable;
using glowmere::layers::OutsideHeaders;

// The name an #include line names, none for any other line.
std::optional<std::string> includedName(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
  const std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
  if (end == std::string::npos) return std::nullopt;
  return line.substr(at + 1, end - at - 1);
}

// A path below the repository, none when it leaves it.
std::optional<std::string> inRepository(const fs::path& relative) {
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || *normal.begin() == "..") return std::nullopt;
  return normal.generic_string();
}

class Check {
 public:
  Check(fs::path repository, const LayerTable& table, const OutsideHeaders& outside)
      : repository_(std::move(repository)), table_(table), outside_(outside) {
    // Each file of a layer under the name its layer's include root gives it.
    for (const auto& [file, layers] : table_.files()) {
      for (const std::string& layer : layers) {
        const fs::path name = fs::path(file).lexically_relative(table_.roots().at(layer));
        if (!name.empty() && *name.begin() != "..") byName_[name.generic_string()].insert(file);
      }
    }
  }

  void file(const std::string& relative) {
    std::ifstream in(repository_ / relative);
    if (!in) {
      std::cout << relative << ": the table names it, but there is no such file\n";
      ++unplaced_;
      return;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (const std::optional<std::string> name = includedName(line)) {
        include(relative, number, *name);
      }
    }
  }

  int report() const {
    if (upward_ > 0) std::cout << upward_ << " include(s) of a layer above\n";
    if (unplaced_ > 0) std::cout << unplaced_ << " include(s) the check cannot place\n";
    return upward_ + unplaced_ > 0 ? 1 : 0;
  }

 private:
  // The repository files an include names: the file beside the including one when there is one,
  // as the compiler takes it first; else each layer's file of that name below its root, and any
  // file at that name below a root that no layer holds.
  std::set<std::string> resolve(const std::string& includer, const std::string& name) const {
    if (const auto beside = inRepository(fs::path(includer).parent_path() / name)) {
      if (fs::is_regular_file(repository_ / *beside)) return {*beside};
    }
    std::set<std::string> found;
    if (const auto named = byName_.find(name); named != byName_.end()) found = named->second;
    for (const auto& [layer, root] : table_.roots()) {
      if (const auto below = inRepository(fs::path(root) / name)) {
        if (!table_.files().contains(*below) && fs::is_regular_file(repository_ / *below))
          found.insert(*below);
      }
    }
    return found;
  }

  void include(const std::string& includer, int number, const std::string& name) {
    const std::string where = includer + ":" + std::to_string(number) + ": ";
    const std::set<std::string> targets = resolve(includer, name);
    if (targets.empty()) {
      if (!outside_.holds(name)) {
        std::cout << where << "includes \"" << name
                  << "\", which is no file of a layer and no header the list of outside headers names\n";
        ++unplaced_;
      }
      return;
    }
    std::set<std::string> included;
    for (const std::string& target : targets) {
      const std::set<std::string> layers = table_.layersOf(target);
      if (layers.empty()) {
        std::cout << where << "includes \"" << name << "\", " << target << ", which no layer builds\n";
        ++unplaced_;
        return;
      }
      included.insert(layers.begin(), layers.end());
    }
    for (const std::string& layer : table_.layersOf(includer)) {
      bool stands = false;
      for (const std::string& below : included) stands = stands || table_.mayInclude(layer, below);
      if (!stands) {
        std::cout << where << layer << " includes \"" << name << "\" of " << *included.begin()
                  << ", which it does not stand on\n";
        ++upward_;
      }
    }
  }

  fs::path repository_;
  const LayerTable& table_;
  const OutsideHeaders& outside_;
  std::map<std::string, std::set<std::string>> byName_;
  int upward_ = 0;
  int unplaced_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cerr << "usage: layer_check <repository> <table> <outside-headers>\n";
    return 2;
  }
  try {
    const LayerTable table = LayerTable::read(argv[2]);
    const OutsideHeaders outside = OutsideHeaders::read(argv[3]);
    Check check(fs::weakly_canonical(argv[1]), table, outside);
    for (const auto& [file, layers] : table.files()) {
      check.file(file);
    }
    return check.report();
  } catch (const std::exception& failure) {
    std::cerr << "layer_check: " << failure.what() << "\n";
    return 2;
  }
}
