// verna-lift-test-elevate: the end-to-end tests' pkexec. Installed set-user-ID root as
// <test root>/usr/bin/pkexec, where a test build's application looks for pkexec, it runs a program
// below that same test root as root, with the caller's environment and arguments, by executing it in
// place (its parent stays the caller, as with pkexec). It runs nothing outside its test root.
//
//   pkexec <program> [arguments...]
//
// Exit codes as pkexec's: 127 when the program is refused or cannot run, 126 when root cannot be taken.

#include <grp.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kInstalledName = "/usr/bin/pkexec";

// The test root this program is installed in; empty when it is installed anywhere else.
std::string OwnTestRoot() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return {};
  }
  const std::string path(self, static_cast<std::size_t>(length));
  if (!path.ends_with(kInstalledName) || path.size() == kInstalledName.size()) {
    return {};
  }
  return path.substr(0, path.size() - kInstalledName.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 127;
  }
  const std::string root = OwnTestRoot();
  char program[PATH_MAX];
  if (root.empty() || ::realpath(argv[1], program) == nullptr ||
      !std::string_view(program).starts_with(root + "/")) {
    return 127;
  }
  if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) {
    return 126;
  }
  ::execv(program, argv + 1);
  return 127;
}
