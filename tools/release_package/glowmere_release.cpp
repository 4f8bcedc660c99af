// glowmere-release: writes what a packaged tree and a published release need. Keys come from files.
//
//   glowmere-release policy <release-key-file> <publisher> <install-roots-parent> <policy-file>
//   glowmere-release portable-policy <release-key-file> <application> <helper> <policy-file>
//   glowmere-release identity <marker-file>
//   glowmere-release release <tree> <version> <build-number> <release-key-file> <base-url> <folder>
//                            [<descriptor-key-file>]
//   glowmere-release key <release-key-file>
//
// "release" writes <folder>/<version>/glowmere-linux.zip (the tree's archive),
// <folder>/<version>/release.json (its signed descriptor) and <folder>/app-archive.json (the signed index
// naming it), for a server that serves <folder> at <base-url>; the descriptor is signed with
// <descriptor-key-file> when given (tests of a descriptor the index does not vouch for), else with the
// release key. "key" prints the key id and the public key (padded base64) of a key file, separated by a
// space, as a build's GLOWMERE_RELEASE_KEY_ID and GLOWMERE_RELEASE_PUBLIC_KEY take them. Exit code 0 on
// success, 1 with a message on standard error otherwise.
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "release_package/release_archive.h"
#include "release_package/release_documents.h"
#include "release_package/release_key.h"

namespace {

constexpr const char* kUsage =
    "usage: glowmere-release policy <release-key-file> <publisher> <install-roots-parent> <policy-file>\n"
    "       glowmere-release portable-policy <release-key-file> <application> <helper> <policy-file>\n"
    "       glowmere-release identity <marker-file>\n"
    "       glowmere-release release <tree> <version> <build-number> <release-key-file> <base-url> "
    "<folder> [<descriptor-key-file>]\n"
    "       glowmere-release key <release-key-file>\n";

class UsageError : public std::runtime_error {
 public:
  UsageError() : std::runtime_error(kUsage) {}
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::int64_t ParseBuildNumber(const std::string& text) {
  std::size_t used = 0;
  const long long value = text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::stoll(text, &used);
  if (used != text.size() || value < 0) {
    throw std::runtime_error("the build number must be a whole number: " + text);
  }
  return value;
}

// The current instant, UTC, to the millisecond.
std::string NowInstant() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
  return std::string(text.data(), length) + "." + std::to_string(1000 + milliseconds).substr(1) + "Z";
}

void Release(std::span<const std::string> arguments) {
  if (arguments.size() != 6 && arguments.size() != 7) {
    throw UsageError();
  }
  const std::filesystem::path tree = arguments[0];
  const std::string& version = arguments[1];
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..") {
    throw std::runtime_error("the version cannot name a folder: " + version);
  }
  const glowmere_tools::TestKey key = glowmere_tools::ReadReleaseKey(arguments[3]);
  const glowmere_tools::TestKey descriptorKey =
      arguments.size() == 7 ? glowmere_tools::ReadReleaseKey(arguments[6]) : key;
  const std::string archive = glowmere_tools::BuildTreeArchive(tree);
  const glowmere_tools::ReleaseFacts facts{version,
                                           ParseBuildNumber(arguments[2]),
                                           arguments[4],
                                           glowmere_tools::Sha256Hex(archive),
                                           static_cast<std::int64_t>(archive.size()),
                                           NowInstant()};
  const std::filesystem::path folder = std::filesystem::path(arguments[5]) / version;
  std::filesystem::create_directories(folder);
  WriteFile(folder / glowmere_tools::kArtifactFileName, archive);
  WriteFile(folder / glowmere_tools::kDescriptorFileName,
            glowmere_tools::SignedDescriptor(facts, descriptorKey));
  WriteFile(std::filesystem::path(arguments[5]) / glowmere_tools::kIndexFileName,
            glowmere_tools::SignedIndex(facts, key));
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  try {
    if (arguments.empty()) {
      throw UsageError();
    }
    const std::span<const std::string> rest = std::span(arguments).subspan(1);
    if (arguments[0] == "policy" && rest.size() == 4) {
      WriteFile(rest[3], glowmere_tools::ProtectedHelperPolicy(rest[1], rest[2],
                                                               glowmere_tools::ReadReleaseKey(rest[0])) +
                             "\n");
    } else if (arguments[0] == "portable-policy" && rest.size() == 4) {
      WriteFile(rest[3], glowmere_tools::PortableHelperPolicy(glowmere_tools::Sha256Hex(ReadFile(rest[1])),
                                                              glowmere_tools::Sha256Hex(ReadFile(rest[2])),
                                                              glowmere_tools::ReadReleaseKey(rest[0])) +
                             "\n");
    } else if (arguments[0] == "identity" && rest.size() == 1) {
      WriteFile(rest[0], glowmere_tools::InstallIdentityMarker());
    } else if (arguments[0] == "key" && rest.size() == 1) {
      const glowmere_tools::TestKey key = glowmere_tools::ReadReleaseKey(rest[0]);
      std::cout << key.id << ' ' << glowmere_tools::ToBase64(key.publicKey) << '\n';
    } else if (arguments[0] == "release") {
      Release(rest);
    } else {
      throw UsageError();
    }
  } catch (const std::exception& failure) {
    std::cerr << "glowmere-release: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
