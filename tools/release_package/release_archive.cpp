/*
 * Packs a folder tree into a ZIP archive in memory and returns its bytes. The whole tree is walked
 * and checked before the writer starts; then the entries are added in sorted order and the
 * finished buffer is copied into the string. A failed step throws, and two owners, one for the
 * writer and one for the buffer, release miniz's memory.
 */
#include "release_package/release_archive.h"

#include <miniz.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace glowmere_tools {

namespace {

// Ends the writer only if it was started, which `open` records. It must not be copied, or two
// destructors would end the same writer.
struct ArchiveWriter {
  mz_zip_archive zip{};
  bool open = false;
  ~ArchiveWriter() {
    if (open) {
      mz_zip_writer_end(&zip);
    }
  }
};

void Raise(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error("cannot archive " + path.string() + ": " + what);
}

}  // namespace

std::string BuildTreeArchive(const std::filesystem::path& tree) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    // The link test is needed because the other two follow a link and would accept one that leads
    // to a file or folder.
    if (!entry.is_symlink() && (entry.is_directory() || entry.is_regular_file())) {
      entries.push_back(entry.path());
    } else {
      Raise("neither a folder nor a regular file", entry.path());
    }
  }
  // The walk gives entries in no fixed order. Sorted paths also put a folder ahead of what it
  // holds.
  std::sort(entries.begin(), entries.end());

  ArchiveWriter writer;
  if (!mz_zip_writer_init_heap(&writer.zip, 0, 0)) {
    Raise("the archive writer cannot start", tree);
  }
  writer.open = true;
  for (const std::filesystem::path& path : entries) {
    const std::string name = std::filesystem::relative(path, tree).generic_string();
    // The trailing "/" marks a folder entry, which has no data; this way empty folders are kept
    // too.
    const bool added =
        std::filesystem::is_directory(path)
            ? mz_zip_writer_add_mem(&writer.zip, (name + "/").c_str(), nullptr, 0, MZ_NO_COMPRESSION)
            : mz_zip_writer_add_file(&writer.zip, name.c_str(), path.c_str(), nullptr, 0, MZ_BEST_SPEED);
    if (!added) {
      Raise(mz_zip_get_error_string(mz_zip_get_last_error(&writer.zip)), path);
    }
  }
  void* bytes = nullptr;
  std::size_t size = 0;
  if (!mz_zip_writer_finalize_heap_archive(&writer.zip, &bytes, &size)) {
    Raise(mz_zip_get_error_string(mz_zip_get_last_error(&writer.zip)), tree);
  }
  const std::unique_ptr<void, void (*)(void*)> owned(bytes, mz_free);
  // The size is passed along because the bytes may contain zeros. The string is built before
  // `owned` frees the buffer.
  return {static_cast<const char*>(bytes), size};
}

}  // namespace glowmere_tools
