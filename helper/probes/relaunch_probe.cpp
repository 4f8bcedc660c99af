// A test-build program that the launchers start: it writes who it runs as and what it was given to
// "probe.out" in its working folder, one fact a line:
//   uid <real> <effective>, gid <real> <effective>, group <gid> (each), cwd <folder>, parent <pid>,
//   arg <argument> (each), fd <number> (each open descriptor), env <entry> (each)
// It writes "probe.out.part" first and renames it, so a reader sees all or nothing.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  // The descriptors are listed before the report's own file is opened.
  std::vector<std::string> descriptorNames;
  if (DIR* descriptors = ::opendir("/proc/self/fd")) {
    for (const dirent* entry = ::readdir(descriptors); entry != nullptr; entry = ::readdir(descriptors)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && std::stoi(name) != ::dirfd(descriptors)) {
        descriptorNames.push_back(name);
      }
    }
    ::closedir(descriptors);
  }
  std::ofstream out("probe.out.part", std::ios::trunc);
  out << "uid " << ::getuid() << ' ' << ::geteuid() << "\ngid " << ::getgid() << ' ' << ::getegid() << '\n';
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
  const int groupCount = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int index = 0; index < groupCount; ++index) {
    out << "group " << groups[static_cast<std::size_t>(index)] << '\n';
  }
  std::vector<char> folder(4096);
  out << "cwd " << (::getcwd(folder.data(), folder.size()) != nullptr ? folder.data() : "") << '\n';
  out << "parent " << ::getppid() << '\n';
  for (int index = 0; index < argc; ++index) {
    out << "arg " << argv[index] << '\n';
  }
  for (const std::string& name : descriptorNames) {
    out << "fd " << name << '\n';
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    out << "env " << *entry << '\n';
  }
  out.close();
  return out && std::rename("probe.out.part", "probe.out") == 0 ? 0 : 1;
}
