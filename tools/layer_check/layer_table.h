#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace glowmere::layers {

// The table of layers the build writes (cmake/GlowmereLayers.cmake, <build>/layers.txt): each
// layer's include root, its files, the headers the build makes for it, the layers it links and the
// outside libraries it uses. Five kinds of line, the others belonging to the "layer" line before
// them:
//   layer <name> <root>      a layer; its headers are included by their path below <root>
//   file <path>...           files of the layer
//   made <name>...           headers the build makes for the layer, as an include names them
//   below <layer>...         layers it links; it may include those and, in turn, theirs
//   uses <library>...        outside libraries (CMake targets) whose headers it may include
// Paths are relative to the repository. A later "layer" line of a layer already read, with the same
// root, goes on with that layer.
class LayerTable {
 public:
  // Reads the tables, one after the other, into one; a malformed line, a layer named with two roots
  // or an unknown layer after "below" fails with std::runtime_error.
  static LayerTable read(const std::vector<std::filesystem::path>& files);

  // The layers a file (relative to the repository) belongs to, none when no layer holds it. A file
  // may be built into more than one target.
  std::set<std::string> layersOf(const std::string& relativePath) const;
  // The layers the build makes a header of that name for.
  std::set<std::string> makersOf(const std::string& name) const;
  bool mayInclude(const std::string& layer, const std::string& included) const;
  bool uses(const std::string& layer, const std::string& library) const;

  // Every layer with its root.
  const std::map<std::string, std::string>& roots() const { return roots_; }
  // Every file with its layers.
  const std::map<std::string, std::set<std::string>>& files() const { return files_; }

 private:
  void readFile(const std::filesystem::path& file, std::map<std::string, std::vector<std::string>>& below);

  std::map<std::string, std::string> roots_;
  std::map<std::string, std::set<std::string>> files_;
  std::map<std::string, std::set<std::string>> made_;
  std::map<std::string, std::set<std::string>> allowed_;
  std::map<std::string, std::set<std::string>> uses_;
};

}  // namespace glowmere::layers
