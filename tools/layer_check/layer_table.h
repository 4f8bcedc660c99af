#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace glowmere::layers {

// The table of layers the build writes (cmake/GlowmereLayers.cmake, <build>/layers.txt): each
// layer's include root, its files and the layers it links. Three kinds of line, "file" and "below"
// belonging to the "layer" line before them:
//   layer <name> <root>      a layer; its headers are included by their path below <root>
//   file <path>...           files of the layer
//   below <layer>...         layers it links; it may include those and, in turn, theirs
// Paths are relative to the repository.
class LayerTable {
 public:
  // Reads the table; a malformed line or an unknown layer after "below" fails with
  // std::runtime_error.
  static LayerTable read(const std::filesystem::path& file);

  // The layers a file (relative to the repository) belongs to, none when no layer holds it. A file
  // may be built into more than one target.
  std::set<std::string> layersOf(const std::string& relativePath) const;
  bool mayInclude(const std::string& layer, const std::string& included) const;

  // Every layer with its root.
  const std::map<std::string, std::string>& roots() const { return roots_; }
  // Every file with its layers.
  const std::map<std::string, std::set<std::string>>& files() const { return files_; }

 private:
  std::map<std::string, std::string> roots_;
  std::map<std::string, std::set<std::string>> files_;
  std::map<std::string, std::set<std::string>> allowed_;
};

// The headers from outside the repository an include may name (the system's, the C++ library's,
// Qt's, ...): one regular expression a line matched against the whole name, "#" lines comments.
class OutsideHeaders {
 public:
  static OutsideHeaders read(const std::filesystem::path& file);
  bool holds(const std::string& name) const;

 private:
  std::vector<std::regex> patterns_;
};

}  // namespace glowmere::layers
