#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "scratch_directory.h"

namespace hoistwarden::testing {

// A copy of what /proc says of this process and of the boot, in a folder of its own: the process's
// "stat" record, the boot id and the system "stat" with its boot time. A test steps the wall clock as the
// kernel shows it (only the boot time in "stat" moves) or reboots (a new boot id, the process started
// at another tick).
class FakeProcTree {
 public:
  FakeProcTree() {
    copy("/proc/self/stat", processRecord());
    copy("/proc/sys/kernel/random/boot_id", root() / "sys/kernel/random/boot_id");
    copy("/proc/stat", root() / "stat");
  }

  std::filesystem::path root() const { return scratch_.path() / "proc"; }

  // What a step of the wall clock changes in /proc: the boot time, which is now minus the uptime.
  void stepWallClock(std::chrono::seconds step) {
    std::istringstream lines(read(root() / "stat"));
    std::string stepped;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("btime ")) {
        line = "btime " + std::to_string(std::stoll(line.substr(6)) + step.count());
      }
      stepped += line + "\n";
    }
    write(root() / "stat", stepped);
  }

  // After a reboot the boot id is new, and the same process id started at another tick.
  void reboot(const std::string& bootId, const std::string& processRecordText) {
    write(root() / "sys/kernel/random/boot_id", bootId + "\n");
    write(processRecord(), processRecordText);
  }

  std::string processRecordText() const { return read(processRecord()); }

 private:
  std::filesystem::path processRecord() const { return root() / std::to_string(::getpid()) / "stat"; }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static void copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    write(to, read(from));
  }

  ScratchDirectory scratch_;
};

}  // namespace hoistwarden::testing
