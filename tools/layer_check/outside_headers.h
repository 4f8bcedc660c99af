#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace glowmere::layers {

// The headers from outside the repository an include may name (the C++ and C libraries', Qt's, ...),
// by the library that holds them. Two kinds of line, "#" lines comments:
//   library <target>...      the headers after it belong to these libraries (CMake targets, as the
//                            table of layers names them after "uses"); "*": to every layer
//   <name>...                headers, each the whole name an include gives
class OutsideHeaders {
 public:
  // Reads the list; a name before any library line fails with std::runtime_error.
  static OutsideHeaders read(const std::filesystem::path& file);

  // The libraries that hold a header of that name, none when the list does not name it.
  std::set<std::string> librariesOf(const std::string& name) const;

 private:
  std::map<std::string, std::set<std::string>> libraries_;
};

}  // namespace glowmere::layers
