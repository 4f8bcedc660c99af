#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/path_walk_calls.h"
#include "platform/sid.h"
#include "throwaway_user.h"

namespace hoistwarden::testing {

// A folder owned by a throwaway user (0700) that holds one pair of two-slot files, with the user's SID
// and a way to plant slots as a crash would leave them.
class PortableSlotFolder {
 public:
  explicit PortableSlotFolder(const ThrowawayUser& user)
      : path_(user.home() / ("slots-" + std::to_string(counter_++))),
        sid_(platform::SidOfUser(user.uid())),
        uid_(user.uid()),
        gid_(user.gid()) {
    EXPECT_EQ(::mkdir(path_.c_str(), 0700), 0);
    EXPECT_EQ(::chown(path_.c_str(), uid_, gid_), 0);
    sidText_ = *platform::SidToText(sid_);
    platform::OwnedHandle descriptor;
    EXPECT_EQ(platform::OpenDirectoryWithoutLinks(path_.string(), descriptor), 0);
    handle_ = platform::FileHandle(std::move(descriptor));
  }

  const platform::FileHandle& handle() const { return handle_; }
  const platform::Sid& sid() const { return sid_; }
  const std::string& sidText() const { return sidText_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

  // A slot file with `content`, the user's and with `mode`.
  void plant(std::string_view name, std::string_view content, mode_t mode = 0600) const {
    const std::string path = (path_ / std::string(name)).string();
    const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << path;
    EXPECT_EQ(::write(descriptor, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(::fchown(descriptor, uid_, gid_), 0);
    EXPECT_EQ(::fchmod(descriptor, mode), 0);
    ::close(descriptor);
  }

  // The content of a slot, or nullopt when it does not exist.
  std::optional<std::string> content(std::string_view name) const {
    const std::filesystem::path path = path_ / std::string(name);
    if (!std::filesystem::exists(path)) {
      return std::nullopt;
    }
    std::string bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t count = 0; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
  platform::Sid sid_;
  std::string sidText_;
  std::uint32_t uid_;
  std::uint32_t gid_;
  platform::FileHandle handle_;
};

}  // namespace hoistwarden::testing
