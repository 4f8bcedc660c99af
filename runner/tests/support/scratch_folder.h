#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace glowmere::runner::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  // Hands the folder and everything in it to another user.
  void giveTo(uid_t uid, gid_t gid) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, std::string_view text);

}  // namespace glowmere::runner::testing
