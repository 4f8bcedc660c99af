// Reads the quoted #include lines of every file of every layer and names each include of a file
// of a layer that its own layer may not include, per the table. Exit status 1 when there is one.
//   layer_check <repository> <table>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layer_table.h"

namespace {

namespace fs = std::filesystem;
using glowmere::layers::LayerTable;

// The repository file an include names: beside the including file first, then below each root.
std::optional<fs::path> resolve(const fs::path& repository, const fs::path& includer, const std::string& name,
                                const std::vector<std::string>& roots) {
  std::vector<fs::path> candidates{includer.parent_path() / name};
  for (const std::string& root : roots) {
    candidates.push_back(repository / root / name);
  }
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate)) {
      return fs::weakly_canonical(candidate);
    }
  }
  return std::nullopt;
}

// The name a quoted #include line names, none for any other line.
std::optional<std::string> quotedInclude(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"') return std::nullopt;
  const std::size_t end = line.find('"', at + 1);
  if (end == std::string::npos) return std::nullopt;
  return line.substr(at + 1, end - at - 1);
}

bool isSource(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".h" || extension == ".cpp" || extension == ".c" || extension == ".def";
}

// The files an entry names: a file, the files directly in a folder ("folder/*"), or a whole tree.
std::vector<fs::path> filesOf(const fs::path& repository, const std::string& entry) {
  std::vector<fs::path> files;
  if (entry.ends_with("/*")) {
    const fs::path folder = repository / entry.substr(0, entry.size() - 2);
    if (fs::is_directory(folder)) {
      for (const auto& item : fs::directory_iterator(folder)) {
        if (item.is_regular_file() && isSource(item.path())) files.push_back(item.path());
      }
    }
  } else if (fs::is_regular_file(repository / entry)) {
    files.push_back(repository / entry);
  } else if (fs::is_directory(repository / entry)) {
    for (const auto& item : fs::recursive_directory_iterator(repository / entry)) {
      if (item.is_regular_file() && isSource(item.path())) files.push_back(item.path());
    }
  }
  return files;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: layer_check <repository> <table>\n";
    return 2;
  }
  const fs::path repository = fs::weakly_canonical(argv[1]);
  const LayerTable table = LayerTable::read(argv[2]);
  std::set<fs::path> files;
  for (const auto& [entry, layer] : table.entries()) {
    for (const fs::path& file : filesOf(repository, entry)) {
      files.insert(file);
    }
  }
  int upward = 0;
  {
    for (const fs::path& file : files) {
      const std::string relative = fs::relative(file, repository).string();
      const std::optional<std::string> layer = table.layerOf(relative);
      if (!layer) continue;
      std::ifstream in(file);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::optional<std::string> name = quotedInclude(line);
        if (!name) continue;
        const std::optional<fs::path> target = resolve(repository, file, *name, table.roots());
        if (!target) continue;
        const std::optional<std::string> included = table.layerOf(fs::relative(*target, repository).string());
        if (included && !table.mayInclude(*layer, *included)) {
          std::cout << relative << ":" << number << ": " << *layer << " includes \"" << *name << "\" of "
                    << *included << ", which it does not stand on\n";
          ++upward;
        }
      }
    }
  }
  if (upward > 0) {
    std::cout << upward << " include(s) of a layer above\n";
    return 1;
  }
  return 0;
}
