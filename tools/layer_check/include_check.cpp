/*
 * Places the includes of source files against the layer table and the list of outside headers,
 * prints a line for each one that does not fit and counts it. The constructor indexes the table's
 * files by the name their include root gives them. file() then reads a file line by line,
 * includeLine() takes the name out, and include() resolves it to repository files or passes it on
 * to outside(). The three counters grow over all calls of file(), so report() belongs after the
 * last one. Lookups on disk are kept as long as the object lives, so a file created after its
 * first lookup stays unseen.
 */
#include "include_check.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

namespace glowmere::layers {

namespace {

namespace fs = std::filesystem;

// An #include line: the name it gives in quotes or angle brackets, or, when it gives none (a macro,
// a computed name), the text after "include".
struct IncludeLine {
  std::string name;
  bool named = false;
};

// Gives nothing for a line that is no include. Each line is judged alone, so an include in an
// inactive #if branch counts too. Blanks may stand on both sides of the '#': "  # include <a.h>"
// gives a.h.
std::optional<IncludeLine> includeLine(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos) return std::nullopt;
  // The underscore belongs to the word, so "include_next" is read whole and does not match. When
  // the word runs to the end of the line, wordEnd is npos; compare() then stops at the line's end
  // and the text after "include" is empty.
  const std::size_t wordEnd = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_", at);
  if (line.compare(at, wordEnd - at, "include") != 0) return std::nullopt;
  const std::size_t start = line.find_first_not_of(" \t", wordEnd);
  // getline cuts only the '\n', so '\r' is dropped here for files with CRLF line ends.
  const std::size_t last = line.find_last_not_of(" \t\r");
  const std::string rest = start == std::string::npos ? "" : line.substr(start, last - start + 1);
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '<')) {
    // The search starts behind the opening mark, and what follows the closing one, such as a
    // comment, is ignored. Without a closing mark the line falls through to the unnamed case.
    const std::size_t end = rest.find(rest[0] == '"' ? '"' : '>', 1);
    if (end != std::string::npos) return IncludeLine{rest.substr(1, end - 1), true};
  }
  return IncludeLine{rest, false};
}

// A path below the repository, none when it leaves it.
std::optional<std::string> inRepository(const fs::path& relative) {
  // This works on the text alone: "a/b/../c.h" becomes "a/c.h", while "a/../../c.h" becomes
  // "../c.h" and gives none.
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || *normal.begin() == "..") return std::nullopt;
  return normal.generic_string();
}

std::string joined(const std::set<std::string>& names, const std::string& between) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : between) + name;
  return text;
}

}  // namespace

// The table and the list are kept as references, so both must outlive the check.
IncludeCheck::IncludeCheck(fs::path repository, fs::path plants, const LayerTable& table,
                           const OutsideHeaders& outside)
    : repository_(std::move(repository)), plants_(std::move(plants)), table_(table), outside_(outside) {
  for (const auto& [file, layers] : table_.files()) {
    for (const std::string& layer : layers) {
      // With root "a/include", the file "a/include/x/y.h" gets the name "x/y.h". A file outside
      // its layer's root gives a path starting with ".." and gets no name. at() finds a root for
      // each layer here, since the table takes file lines only after a layer line with its root.
      const fs::path name = fs::path(file).lexically_relative(table_.roots().at(layer));
      if (!name.empty() && *name.begin() != "..") byName_[name.generic_string()].insert(file);
    }
  }
  for (const auto& [layer, root] : table_.roots()) roots_.insert(root);
}

void IncludeCheck::file(const std::string& relative) {
  // A missing file gives an empty path, which fails to open, so it ends in the same message as an
  // unreadable one.
  std::ifstream in(located(relative));
  if (!in) {
    std::cout << relative << ": the table names it, but there is no such file\n";
    ++unplaced_;
    return;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::optional<IncludeLine> included = includeLine(line);
    if (!included) continue;
    const std::string where = relative + ":" + std::to_string(number) + ": ";
    if (included->named) {
      include(relative, where, included->name);
    } else {
      std::cout << where << "includes " << included->name
                << ", which names no header in quotes or angle brackets: the check cannot place it\n";
      ++unplaced_;
    }
  }
}

int IncludeCheck::report() const {
  if (upward_ > 0) std::cout << upward_ << " include(s) of a layer above\n";
  if (unlinked_ > 0) std::cout << unlinked_ << " include(s) of a library the layer does not link\n";
  if (unplaced_ > 0) std::cout << unplaced_ << " include(s) the check cannot place\n";
  // The sum is compared first, then the choice is made, so a single finding of one kind is enough
  // for 1.
  return upward_ + unlinked_ + unplaced_ > 0 ? 1 : 0;
}

// The file at a path below the repository: the planted one when there is one. Empty when there is
// none.
fs::path IncludeCheck::located(const std::string& relative) {
  // The entry goes in with an empty path before the disk is asked, so a miss is remembered just
  // like a hit.
  const auto [known, added] = located_.try_emplace(relative);
  if (added) {
    // With no plants folder the joined path would be looked up from the working directory, hence
    // the test for empty first.
    if (!plants_.empty() && fs::is_regular_file(plants_ / relative)) {
      known->second = plants_ / relative;
    } else if (fs::is_regular_file(repository_ / relative)) {
      known->second = repository_ / relative;
    }
  }
  return known->second;
}

// The repository files an include names: the file beside the including one when there is one, as
// the compiler takes it first; else those below the include roots.
std::set<std::string> IncludeCheck::resolve(const std::string& includer, const std::string& name) {
  // From "a/b/x.cpp" the name "../c/y.h" leads to "a/c/y.h". A file found here ends the search
  // even if no layer holds it; include() then reports it.
  if (const auto beside = inRepository(fs::path(includer).parent_path() / name)) {
    if (!located(*beside).empty()) return {*beside};
  }
  return belowRoots(name);
}

// The repository files a name gives below the include roots: each layer's file of that name below
// its root, and any file at that name below a root that no layer holds.
const std::set<std::string>& IncludeCheck::belowRoots(const std::string& name) {
  // The reference returned stays valid while later names are added, because a std::map does not
  // move its entries.
  const auto [known, added] = belowRoots_.try_emplace(name);
  if (added) {
    if (const auto named = byName_.find(name); named != byName_.end()) known->second = named->second;
    for (const std::string& root : roots_) {
      if (const auto below = inRepository(fs::path(root) / name)) {
        // A file of the table counts only by the name its own layer's root gives it, through
        // byName_. Found below another layer's root, it is left out here.
        if (!table_.files().contains(*below) && !located(*below).empty()) known->second.insert(*below);
      }
    }
  }
  return known->second;
}

// Gathers the layers of the files the name leads to and the layers the build makes such a header
// for, then tests each layer of the including file against them.
void IncludeCheck::include(const std::string& includer, const std::string& where, const std::string& name) {
  const std::set<std::string> targets = resolve(includer, name);
  std::set<std::string> included = table_.makersOf(name);
  if (targets.empty() && included.empty()) {
    outside(includer, where, name);
    return;
  }
  // One target without a layer settles the include with a single message, as there is no layer to
  // compare for it.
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
    // One permitted layer is enough. If the header is in C and D and the includer in A and B,
    // where A may include D and B neither, only B is reported.
    for (const std::string& below : included) stands = stands || table_.mayInclude(layer, below);
    if (!stands) {
      // The set is not empty here: either the build makes the header or each target added at least
      // one layer. The message names just the first by name order.
      std::cout << where << layer << " includes \"" << name << "\" of " << *included.begin()
                << ", which it does not stand on\n";
      ++upward_;
    }
  }
}

// Called when a name leads to no repository file and to no header the build makes.
void IncludeCheck::outside(const std::string& includer, const std::string& where, const std::string& name) {
  const std::set<std::string> libraries = outside_.librariesOf(name);
  if (libraries.empty()) {
    std::cout << where << "includes \"" << name << "\", which is no file of a layer, no header the build "
              << "makes and no header the list of outside headers names\n";
    ++unplaced_;
    return;
  }
  for (const std::string& layer : table_.layersOf(includer)) {
    // "*" opens the header to every layer; otherwise linking one of its libraries is enough.
    bool links = libraries.contains("*");
    for (const std::string& library : libraries) links = links || table_.uses(layer, library);
    if (!links) {
      std::cout << where << layer << " includes \"" << name << "\" of " << joined(libraries, " or ")
                << ", which it does not link\n";
      ++unlinked_;
    }
  }
}

}  // namespace glowmere::layers
