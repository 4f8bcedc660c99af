// Writes the signed release descriptor vectors below a folder, or checks that the committed ones
// are byte for byte what it would write.
//   release_vector_generator write <testdata/release>
//   release_vector_generator check <testdata/release>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "release_vectors/release_vector_set.h"

namespace {

namespace fs = std::filesystem;

// Committed files of the folder that the generator does not make.
const std::set<std::string> kHandWrittenFiles = {"README.md", "rfc8032_ed25519.json"};

// Creates missing folders and overwrites, but deletes nothing: a file left from a removed case
// stays until check mode reports it as stale.
void WriteFiles(const fs::path& root, const glowmere_tools::VectorFiles& files) {
  for (const auto& [relative, bytes] : files) {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as they are, which the byte comparison in CheckFiles relies on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path.string());
    }
  }
}

// Compares in both directions, set against folder and folder against set, and reports each
// difference before returning the exit code.
int CheckFiles(const fs::path& root, const glowmere_tools::VectorFiles& files) {
  int differences = 0;
  for (const auto& [relative, bytes] : files) {
    std::ifstream in(root / relative, std::ios::binary);
    if (!in.is_open()) {
      std::cerr << "missing: " << relative << '\n';
      ++differences;
      continue;
    }
    const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (committed != bytes) {
      std::cerr << "differs: " << relative << '\n';
      ++differences;
    }
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // The generic form uses forward slashes on every platform, so it matches the keys of the map.
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (entry.is_regular_file() && !files.contains(relative) && !kHandWrittenFiles.contains(relative)) {
      std::cerr << "stale: " << relative << '\n';
      ++differences;
    }
  }
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With a wrong argument count the mode stays empty and fails the next test, so argv[1] and
  // argv[2] are read only when both were given.
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "write" && mode != "check") {
    std::cerr << "usage: release_vector_generator write|check <folder>\n";
    return 2;
  }
  try {
    // The whole set is built before the first write, so a case that throws leaves the folder as it
    // was. Exit code 1 stands for a failure or a difference, 2 for wrong usage.
    const glowmere_tools::VectorFiles files = glowmere_tools::BuildReleaseVectorFiles();
    if (mode == "write") {
      WriteFiles(argv[2], files);
      return 0;
    }
    return CheckFiles(argv[2], files);
  } catch (const std::exception& error) {
    std::cerr << "release_vector_generator: " << error.what() << '\n';
    return 1;
  }
}
