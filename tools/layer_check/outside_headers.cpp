/*
 * Reads the list of outside headers into a map from header name to libraries and looks names up in
 * it. A library line sets the current libraries, and the header lines up to the next one belong to
 * them, so the order of lines matters.
 */
#include "outside_headers.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace glowmere::layers {

OutsideHeaders OutsideHeaders::read(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  OutsideHeaders headers;
  std::vector<std::string> libraries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    const std::vector<std::string> names{std::istream_iterator<std::string>(words), {}};
    if (names.empty() || names.front().starts_with('#')) {
      continue;
    }
    const std::string where = file.string() + ":" + std::to_string(number);
    if (names.front() == "library") {
      if (names.size() == 1) {
        throw std::runtime_error(where + ": a library line names its targets");
      }
      // Replaces the earlier targets. After "library A B", the line "x y" gives both x and y the
      // libraries A and B.
      libraries.assign(names.begin() + 1, names.end());
      continue;
    }
    if (libraries.empty()) {
      throw std::runtime_error(where + ": a header before any library line");
    }
    for (const std::string& name : names) {
      // Adds to what is there, so a header listed under two library lines belongs to the libraries
      // of both.
      headers.libraries_[name].insert(libraries.begin(), libraries.end());
    }
  }
  return headers;
}

std::set<std::string> OutsideHeaders::librariesOf(const std::string& name) const {
  const auto found = libraries_.find(name);
  return found == libraries_.end() ? std::set<std::string>{} : found->second;
}

}  // namespace glowmere::layers
