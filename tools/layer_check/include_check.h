#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "layer_table.h"
#include "outside_headers.h"

namespace glowmere::layers {

// Reads every #include line of files of layers, finds the file it names as the compiler would
// (beside the including file first, then below each layer's include root) and names on std::cout
//   - each include of a file of a layer, or of a header the build makes for one, that the including
//     layer does not stand on,
//   - each include of an outside header of a library the including layer does not link, and
//   - each include it cannot place: a name in neither quotes nor angle brackets (a macro), or a name
//     that is no file of a layer, no header the build makes and no outside header of the list.
class IncludeCheck {
 public:
  // Files are read below <repository>; below <plants> first, when it is given: files planted into
  // the repository for a self-test.
  IncludeCheck(std::filesystem::path repository, std::filesystem::path plants, const LayerTable& table,
               const OutsideHeaders& outside);

  // Checks every include of a file (relative to the repository) of the table.
  void file(const std::string& relative);
  // Names how many includes of each kind it named; 1 when there was one, else 0.
  int report() const;

 private:
  std::filesystem::path located(const std::string& relative);
  std::set<std::string> resolve(const std::string& includer, const std::string& name);
  const std::set<std::string>& belowRoots(const std::string& name);
  void include(const std::string& includer, const std::string& where, const std::string& name);
  void outside(const std::string& includer, const std::string& where, const std::string& name);

  std::filesystem::path repository_;
  std::filesystem::path plants_;
  const LayerTable& table_;
  const OutsideHeaders& outside_;
  // Each file of a layer under the name its layer's include root gives it.
  std::map<std::string, std::set<std::string>> byName_;
  // The include roots of the layers, each once.
  std::set<std::string> roots_;
  // What located() and belowRoots() found for each path or name they were asked for.
  std::map<std::string, std::filesystem::path> located_;
  std::map<std::string, std::set<std::string>> belowRoots_;
  int upward_ = 0;
  int unlinked_ = 0;
  int unplaced_ = 0;
};

}  // namespace glowmere::layers
