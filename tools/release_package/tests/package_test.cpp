// scripts/package, run on this build: the installable tree it lays out (programs signed by the test
// publisher, the helper policy, the identity marker, the engine library where the application loads
// it) and the release it writes for that tree, checked with the helper's code-signature verifier and
// ZIP rules and with the application's release verifiers.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <miniz.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/helper_policy.h"
#include "core/sha256_hasher.h"
#include "scratch_directory.h"
#include "transactions/restage_zip_rules.h"
#include "trust/authenticode_verifier.h"
#include "trust/signing_world.h"
#include "update/controller/update_client_settings.h"
#include "update/core/json_reader.h"
#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_signature_verifiers.h"

namespace {

namespace fs = std::filesystem;
using hoistwarden::testing::ReadText;

constexpr const char* kVersion = "1.6.0";
constexpr const char* kBuildNumber = "160";
constexpr const char* kBaseUrl = "http://127.0.0.1:8431";
constexpr const char* kInstallRoots = "/opt/glowmere-test";

std::string Sha256Of(const std::string& bytes) {
  return hoistwarden::core::Sha256Hex<std::runtime_error>(
      bytes, hoistwarden::core::Sha256FailureMessages::Uniform("sha256"));
}

// A directory as the tests compare it: relative path -> "<dir>" for a folder, else the file's bytes.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(entry.path(), root).generic_string()] =
        entry.is_directory() ? std::string("<dir>") : ReadText(entry.path());
  }
  return tree;
}

// The section names of an ELF file; none when it has no complete section table.
std::vector<std::string> SectionNames(const fs::path& file) {
  const std::string bytes = ReadText(file);
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
      header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size()) {
    return {};
  }
  const auto section = [&](std::size_t index) {
    Elf64_Shdr found{};
    std::memcpy(&found, bytes.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof found);
    return found;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  std::vector<std::string> found;
  for (std::size_t index = 0; index < header.e_shnum; ++index) {
    const std::uint64_t at = names.sh_offset + section(index).sh_name;
    if (at >= bytes.size()) return {};
    found.emplace_back(bytes.c_str() + at);
  }
  return found;
}

glowmere::update::JsonValue::Object ReadJsonObject(const fs::path& file) {
  const std::string text = ReadText(file);
  return glowmere::update::readJson(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())))
      .toObject();
}

// One packaged tree and release, made once for the suite by scripts/package with the signing keys of
// a test system root and the release key fixture.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) {
      return;
    }
    signing_ = new hoistwarden::testing::SigningWorld();
    scratch_ = new hoistwarden::testing::ScratchDirectory();
    packaged_ = signing_->ready() &&
                hoistwarden::testing::RunProgram("/bin/bash", {GLOWMERE_SOURCE_DIR "/scripts/package",
                                                               "--build",
                                                               GLOWMERE_BINARY_DIR,
                                                               "--tree",
                                                               tree().string(),
                                                               "--signing-keys",
                                                               signing_->keys().string(),
                                                               "--publisher",
                                                               hoistwarden::testing::kPublisher,
                                                               "--release-key",
                                                               ReleaseKeyFile(),
                                                               "--install-roots",
                                                               kInstallRoots,
                                                               "--version",
                                                               kVersion,
                                                               "--build-number",
                                                               kBuildNumber,
                                                               "--base-url",
                                                               kBaseUrl,
                                                               "--release",
                                                               release().string(),
                                                               "--test-roots",
                                                               "--test-release"}) == 0;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete signing_;
    scratch_ = nullptr;
    signing_ = nullptr;
  }

  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to own the test root whose trust store checks the signatures";
    }
    ASSERT_TRUE(packaged_) << "scripts/package failed";
  }

  static std::string ReleaseKeyFile() { return GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64"; }
  static fs::path tree() { return scratch_->path() / "tree"; }
  static fs::path release() { return scratch_->path() / "release"; }

  static hoistwarden::testing::SigningWorld* signing_;
  static hoistwarden::testing::ScratchDirectory* scratch_;
  static bool packaged_;
};

hoistwarden::testing::SigningWorld* PackageTest::signing_ = nullptr;
hoistwarden::testing::ScratchDirectory* PackageTest::scratch_ = nullptr;
bool PackageTest::packaged_ = false;

TEST_F(PackageTest, LaysOutTheInstallableTree) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : ReadTree(tree())) {
    paths.push_back(path);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{
                ".verna_lift_install_identity.json", "autostart", "autostart/verna-lift-recovery.desktop",
                "glowmere-app", "hoistwarden", "lumen", "lumen/target", "lumen/target/release",
                "lumen/target/release/liblumen_lib.so", "system", "system/verna-lift-recovery.service",
                "verna-lift-tasks", "verna_lift_helper_policy.json"}));
  // Recovery runs without the application: the system unit at boot, the autostart entry at logon.
  EXPECT_NE(ReadText(tree() / "system/verna-lift-recovery.service")
                .find("\nExecStart=/usr/libexec/verna-lift/verna-lift-tasks boot\n"),
            std::string::npos);
  EXPECT_NE(ReadText(tree() / "autostart/verna-lift-recovery.desktop")
                .find("\nExec=/usr/libexec/verna-lift/verna-lift-tasks logon\n"),
            std::string::npos);
  EXPECT_EQ(ReadText(tree() / ".verna_lift_install_identity.json"),
            R"({"packageId":"brightfoldinc_glowmere","schemaVersion":1})");
}

// Every program is laid out without the symbols and debug information the build kept, the dynamic
// symbols the loader needs left in place; the signatures, checked below, cover the stripped bytes.
TEST_F(PackageTest, LaysOutEveryProgramStripped) {
  const std::pair<const char*, const char*> programs[] = {
      {"glowmere-app", "app/glowmere-app"},
      {"hoistwarden", "helper/hoistwarden"},
      {"verna-lift-tasks", "helper/verna-lift-tasks"},
      {"lumen/target/release/liblumen_lib.so", "lib/liblumen_lib.so"},
  };
  const auto stripped = [](const std::vector<std::string>& sections) {
    return std::none_of(sections.begin(), sections.end(), [](const std::string& name) {
      return name == ".symtab" || name.starts_with(".debug_");
    });
  };
  for (const auto& [laidOut, built] : programs) {
    SCOPED_TRACE(laidOut);
    const std::vector<std::string> builtSections = SectionNames(fs::path(GLOWMERE_BINARY_DIR) / built);
    ASSERT_FALSE(stripped(builtSections)) << "this build keeps symbols";
    const std::vector<std::string> sections = SectionNames(tree() / laidOut);
    EXPECT_TRUE(stripped(sections));
    EXPECT_NE(std::find(sections.begin(), sections.end(), ".dynsym"), sections.end());
    EXPECT_NE(std::find(sections.begin(), sections.end(), ".text"), sections.end());
  }
}

// Both programs carry the publisher's signature, chained to the trust store's root, and stay runnable.
TEST_F(PackageTest, SignsBothProgramsWithThePublisher) {
  for (const char* program : {"glowmere-app", "hoistwarden"}) {
    SCOPED_TRACE(program);
    const fs::path path = tree() / program;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755U);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const hoistwarden::trust::AuthenticodeVerdict verdict =
        hoistwarden::trust::VerifyAuthenticodeSigner(file, path.string());
    ::close(file);
    EXPECT_TRUE(verdict.trusted);
    EXPECT_EQ(verdict.signerName, hoistwarden::testing::kPublisher);
  }
}

// The helper reads the policy, which trusts the publisher and the release key the application trusts.
TEST_F(PackageTest, WritesAPolicyTheHelperReads) {
  const hoistwarden::core::HelperPolicy policy = hoistwarden::core::ParseHelperPolicy(
      ReadText(tree() / "verna_lift_helper_policy.json"), "brightfoldinc_glowmere", 3);
  EXPECT_EQ(policy.allowedInstallRoots, std::vector<std::string>{kInstallRoots});
  EXPECT_EQ(policy.allowedApplicationSigner.value, hoistwarden::testing::kPublisher);
  EXPECT_EQ(policy.allowedHelperSigner.value, hoistwarden::testing::kPublisher);
  const auto appKeys = glowmere::update::builtInReleasePublicKeys();
  ASSERT_EQ(policy.releaseRootPublicKeys.size(), 1U);
  ASSERT_EQ(appKeys.size(), 1U);
  EXPECT_EQ(policy.releaseRootPublicKeys[0].keyId, appKeys[0].first.toStdString());
  EXPECT_EQ(policy.releaseRootPublicKeys[0].publicKeyBase64, appKeys[0].second.toStdString());
}

// The index names the descriptor, the descriptor the artifact; both signatures verify with the keys
// the application is built with, and the artifact's digest and length are the file's.
TEST_F(PackageTest, WritesAReleaseTheApplicationVerifies) {
  using namespace glowmere::update;
  const ReleasePublicKeys keys = normalizeReleasePublicKeys(builtInReleasePublicKeys());
  const std::string folder = std::string(kBaseUrl) + "/" + kVersion + "/";

  const ReleaseIndex index = ReleaseIndex::fromJson(ReadJsonObject(release() / "app-archive.json"));
  EXPECT_TRUE(Ed25519ReleaseIndexSignatureVerifier(keys).verify(index));
  ASSERT_EQ(index.items.size(), 1U);
  EXPECT_EQ(index.items[0].version.toStdString(), kVersion);
  EXPECT_EQ(index.items[0].buildNumber, 160);
  EXPECT_EQ(index.items[0].platform.toStdString(), "linux");
  EXPECT_EQ(index.items[0].release.toString().toStdString(), folder + "release.json");

  const ReleaseDescriptor descriptor =
      ReleaseDescriptor::fromJson(ReadJsonObject(release() / kVersion / "release.json"));
  EXPECT_TRUE(Ed25519ReleaseSignatureVerifier(keys).verify(descriptor));
  EXPECT_EQ(descriptor.packageId, kExpectedPackageId);
  EXPECT_EQ(descriptor.version.toStdString(), kVersion);
  EXPECT_EQ(descriptor.buildNumber, 160);
  EXPECT_EQ(descriptor.artifact.kind.toStdString(), "zip");
  EXPECT_EQ(descriptor.install.strategy.toStdString(), "directoryReplace");
  EXPECT_EQ(descriptor.artifact.url.toString().toStdString(), folder + "glowmere-linux.zip");
  const std::string artifact = ReadText(release() / kVersion / "glowmere-linux.zip");
  EXPECT_EQ(descriptor.artifact.sha256.toStdString(), Sha256Of(artifact));
  EXPECT_EQ(descriptor.artifact.length, static_cast<std::int64_t>(artifact.size()));
}

// The helper's ZIP rules accept the artifact, and it holds the tree byte for byte.
TEST_F(PackageTest, ArchivesTheTreeAsTheHelperUnpacksIt) {
  const std::string artifact = ReadText(release() / kVersion / "glowmere-linux.zip");
  mz_zip_archive reader{};
  ASSERT_TRUE(mz_zip_reader_init_mem(&reader, artifact.data(), artifact.size(), 0));
  hoistwarden::transactions::ZipDirectoryMap directories;
  EXPECT_NO_THROW(hoistwarden::transactions::InventorySignedZip(
      reader, hoistwarden::transactions::kArchiveRestageHardBounds, directories));
  std::map<std::string, std::string> unpacked;
  for (mz_uint at = 0; at < mz_zip_reader_get_num_files(&reader); ++at) {
    mz_zip_archive_file_stat stat{};
    ASSERT_TRUE(mz_zip_reader_file_stat(&reader, at, &stat));
    std::string name = stat.m_filename;
    if (stat.m_is_directory) {
      name.pop_back();
      unpacked[name] = "<dir>";
      continue;
    }
    std::string bytes(stat.m_uncomp_size, '\0');
    ASSERT_TRUE(mz_zip_reader_extract_to_mem(&reader, at, bytes.data(), bytes.size(), 0));
    unpacked[name] = bytes;
  }
  mz_zip_reader_end(&reader);
  EXPECT_TRUE(unpacked == ReadTree(tree()));
}

// The application of this build trusts the test key: scripts/package refuses a release signed with any
// other key, and the test key itself unless told it packages a test release. Both refusals come
// before anything is signed or laid out.
TEST(PackageReleaseKeyCheck, RefusesAKeyTheApplicationDoesNotTrustAndTheTestKeyOutsideATestRelease) {
  struct Row {
    const char* name;
    const char* releaseKey;
    const char* message;
  };
  const Row rows[] = {
      {"another key", GLOWMERE_SOURCE_DIR "/testdata/package/unknown_release_key.b64",
       "trusts the release key release-ecb9e935f082a387db063fd8"},
      {"the test key without --test-release", GLOWMERE_SOURCE_DIR "/testdata/package/release_test_key.b64",
       "trusts the test release key, whose seed is public"},
  };
  const hoistwarden::testing::ScratchDirectory scratch;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path errors = scratch.path() / "errors.txt";
    const std::string command = std::string("exec \"$0\" \"$@\" 2>") + errors.string();
    EXPECT_EQ(
        hoistwarden::testing::RunProgram(
            "/bin/bash", {"-c", command, GLOWMERE_SOURCE_DIR "/scripts/package", "--build",
                          GLOWMERE_BINARY_DIR, "--tree", (scratch.path() / "tree").string(), "--signing-keys",
                          (scratch.path() / "keys").string(), "--publisher", hoistwarden::testing::kPublisher,
                          "--release-key", row.releaseKey, "--install-roots", kInstallRoots, "--test-roots"}),
        1);
    EXPECT_NE(ReadText(errors).find(row.message), std::string::npos) << ReadText(errors);
    EXPECT_FALSE(fs::exists(scratch.path() / "tree"));
  }
}

}  // namespace
