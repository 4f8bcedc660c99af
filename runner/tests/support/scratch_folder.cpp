/*
 * Provides tests with a temporary folder that lives as long as its ScratchFolder object, and with
 * whole-file reading and writing. Files are handled in binary mode, so text comes back byte for
 * byte, and failures to open or write are thrown as exceptions.
 */
#include "support/scratch_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace glowmere::runner::testing {

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the six X characters in this buffer, so the string holds the real folder name
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "runner_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
  // Programs run as another user must reach what the tests put here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// lchown changes a symbolic link itself and not its target, so nothing outside the folder changes
// hands through a link. A failure throws midway, with earlier entries already handed over.
void ScratchFolder::giveTo(uid_t uid, gid_t gid) const {
  if (::lchown(path_.c_str(), uid, gid) != 0) throw std::runtime_error("cannot hand over " + path_.string());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    if (::lchown(entry.path().c_str(), uid, gid) != 0) {
      throw std::runtime_error("cannot hand over " + entry.path().string());
    }
  }
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileText(const std::filesystem::path& path, std::string_view text) {
  // Creates missing parents, so callers can write nested paths directly.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace glowmere::runner::testing
