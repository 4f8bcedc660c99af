/*
 * Tests the search for an installer's uninstall entry in a registry kept as folders and files
 * under a scratch directory. The fixture writes entries through the registry store, and the tests
 * then alter values through it or change owners, modes and sidecar files directly on disk. Lookups
 * return an identity text or nothing, and `IdentityText` builds the expected one. Tests that
 * expect a refusal because of a change on disk first check that the unchanged entry is found.
 */
#include "trust/inno_uninstall_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/sddl.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::trust {
namespace {

using platform::RegistryView;

constexpr std::string_view kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// SYSTEM is owner and group, and the "P" marks the access list as protected from inheritance.
// SYSTEM and the administrators get full key access, authenticated users only read access. The
// refused descriptors further down each depart from this pattern.
constexpr std::string_view kTrustedEntry = "O:SYG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)";
constexpr std::uint32_t kRegExpandSz = 2;

// The text of an entry found for "/opt/apps/example" and "com.example.app" with no version or build.
std::string IdentityText(std::string_view view, std::string_view name) {
  std::string text = "verna-lift-uninstall-record-v1";
  AppendLengthPrefixedField(text, view);
  AppendLengthPrefixedField(text, name);
  // 17 and 15 are the lengths of the texts behind the colons and must be recounted if either text
  // changes. The target stands here without a final slash, even for entries and lookups that have
  // one.
  return text + "17:/opt/apps/example15:com.example.app";
}

class InnoUninstallRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to own trusted uninstall entries";
    }
  }

  std::string root() const { return (scratch_.path() / "registry").string(); }
  // The folder on disk behind a key that `entry` creates: each backslash in the key's name becomes
  // a folder level. Tests use it to change owners and modes without going through the registry
  // store.
  std::filesystem::path entryDirectory(RegistryView view, const std::string& name) const {
    return scratch_.path() / "registry" / "HKLM" / (view == RegistryView::view64 ? "view64" : "view32") /
           "Software/Microsoft/Windows/CurrentVersion/Uninstall" / name;
  }

  // An uninstall entry as the installer writes it, each value a REG_SZ with its terminating NUL.
  void entry(RegistryView view, const std::string& name, std::map<std::string, std::string> changes = {},
             std::string_view sddl = kTrustedEntry) {
    std::map<std::string, std::string> values{{"InstallLocation", "/opt/apps/example"},
                                              {"VernaLiftPackageId", "com.example.app"},
                                              {"DisplayVersion", "2.0.0"},
                                              {"VernaLiftBuildNumber", "20"}};
    // Replaces a default value or adds a new one; names that `changes` leaves out keep their
    // defaults.
    for (auto& [value_name, text] : changes) {
      values[value_name] = text;
    }
    platform::OwnedRegKey key;
    bool created = false;
    // A fatal assertion in a helper returns only from the helper, so the calling test goes on and
    // its own checks run as well.
    ASSERT_EQ(
        platform::CreateRegistryKey(root(), view, std::string(kUninstall) + "\\" + name,
                                    *platform::ParseSddl(sddl), key, created, platform::SystemUserAccounts()),
        0);
    for (const auto& [value_name, text] : values) {
      // The NUL is appended as a string of length 1, because appending the literal "\0" would add
      // nothing.
      ASSERT_EQ(platform::SetRegistryValue(key, value_name, platform::kRegSz, text + std::string(1, '\0')),
                0);
    }
  }

  // Writes type and bytes exactly as given, with no NUL added, so that malformed values can be
  // stored. The key is opened and not created, so `entry` must have run for it first.
  void setValue(RegistryView view, const std::string& name, std::string_view value_name, std::uint32_t type,
                std::string_view bytes) {
    platform::OwnedRegKey key;
    ASSERT_EQ(platform::OpenRegistryKey(root(), view, std::string(kUninstall) + "\\" + name, key), 0);
    ASSERT_EQ(platform::SetRegistryValue(key, value_name, type, bytes), 0);
  }

  std::optional<std::string> recovery(std::string_view target = "/opt/apps/example",
                                      std::string_view package = "com.example.app") {
    return FindInnoUninstallRecordForRecovery(root(), target, package);
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(InnoUninstallRecordTest, FindsTheEntryOfTheTargetAndPackageExactly) {
  entry(RegistryView::view64, "Other", {{"InstallLocation", "/opt/apps/other"}});
  // The slash at the end of the stored location doesn't prevent a match, nor does one on the
  // requested target. Letter case does count, in the path as in the package, and a relative path
  // or an empty package finds nothing.
  entry(RegistryView::view64, "Example", {{"InstallLocation", "/opt/apps/example/"}});
  EXPECT_EQ(recovery(), IdentityText("64", "Example"));
  EXPECT_EQ(recovery("/opt/apps/example/"), IdentityText("64", "Example"));
  EXPECT_EQ(recovery("/opt/apps/Example"), std::nullopt);
  EXPECT_EQ(recovery("/opt/apps/example", "com.Example.app"), std::nullopt);
  EXPECT_EQ(recovery("opt/apps/example"), std::nullopt);
  EXPECT_EQ(recovery("/opt/apps/example", ""), std::nullopt);
  // The identity lookup appends version and build as two more fields, "5:2.0.0" and "2:20".
  EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "2.0.0", 20),
            IdentityText("64", "Example") + "5:2.0.02:20");
  EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "2.0.0", 21),
            std::nullopt);
  // Versions are compared as text, so "2.0" doesn't match "2.0.0".
  EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "2.0", 20),
            std::nullopt);
}

TEST_F(InnoUninstallRecordTest, TheFirstTextInByteOrderWinsSoTheThirtyTwoBitViewBeatsTheSixtyFourBitView) {
  // Both entries match, and their texts first differ in the view field, where '3' sorts before
  // '6'. The entry names come later in the text, so "A" doesn't win over "B".
  entry(RegistryView::view64, "A");
  entry(RegistryView::view32, "B");
  EXPECT_EQ(recovery(), IdentityText("32", "B"));
}

TEST_F(InnoUninstallRecordTest, OnlyACleanStringValueIsPresent) {
  struct Row {
    std::string name;
    std::uint32_t type;
    std::string bytes;
    bool found;
  };
  // The explicit lengths keep the NULs that a plain literal would lose: "2.0.0" has 5 bytes, so 6
  // includes one final NUL and 7 a second one.
  const std::vector<Row> rows{
      {"clean", platform::kRegSz, std::string("2.0.0\0", 6), true},
      {"expandable string", kRegExpandSz, std::string("2.0.0\0", 6), false},
      {"embedded NUL", platform::kRegSz, std::string("2.0.0\0x\0", 8), false},
      {"two final NULs", platform::kRegSz, std::string("2.0.0\0\0", 7), false},
      {"no final NUL", platform::kRegSz, "2.0.0", false},
      {"empty", platform::kRegSz, "", false},
      {"not UTF-8", platform::kRegSz, std::string("2.0.0\xFF\0", 7), false},
      {"longer than 65536 bytes", platform::kRegSz, std::string(65536, 'x') + std::string(1, '\0'), false},
  };
  entry(RegistryView::view64, "Example");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only this value is overwritten, so the other values go on matching and each row starts from
    // the same entry.
    setValue(RegistryView::view64, "Example", "DisplayVersion", row.type, row.bytes);
    EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "2.0.0", 20)
                  .has_value(),
              row.found);
  }
}

TEST_F(InnoUninstallRecordTest, NegativeBuildOrEmptyVersionFindsNothing) {
  entry(RegistryView::view64, "Example", {{"DisplayVersion", ""}, {"VernaLiftBuildNumber", "-1"}});
  // The underlying lookup does find this entry when asked for an empty version and build -1, so
  // the entry itself is readable and matches target and package.
  ASSERT_TRUE(FindInnoUninstallRecord(root(), "/opt/apps/example", "com.example.app", nullptr, true, "", -1));
  EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "", 20),
            std::nullopt);
  EXPECT_EQ(FindInnoUninstallRecordForIdentity(root(), "/opt/apps/example", "com.example.app", "2.0.0", -1),
            std::nullopt);
}

TEST_F(InnoUninstallRecordTest, RecoverySkipsEntriesNotWrittenByTrustedPrincipalsOnly) {
  struct Row {
    std::string name;
    std::function<void(const std::filesystem::path&)> change;
  };
  // The returned lambda holds its own copy of the text, since it runs long after this call has
  // ended. Opening the stream truncates ".security", so the new descriptor replaces the stored one
  // completely.
  const auto sidecar = [](std::string text) {
    return [text](const std::filesystem::path& directory) { std::ofstream(directory / ".security") << text; };
  };
  // The first four rows change only the stored descriptor, the last three only the folder's owner,
  // group or mode. A fault on either side is enough for the entry to be skipped.
  const std::vector<Row> rows{
      {"inherited descriptor", sidecar("O:SYG:SYD:(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)")},
      {"user owner in the descriptor", sidecar("O:S-1-22-1-4242G:SYD:P(A;;KA;;;SY)(A;;KR;;;AU)")},
      {"write granted to everyone", sidecar("O:SYG:SYD:P(A;;KA;;;SY)(A;;KA;;;AU)")},
      {"no write granted", sidecar("O:SYG:SYD:P(A;;KR;;;SY)(A;;KR;;;AU)")},
      {"directory owned by a user",
       [](const std::filesystem::path& directory) { ASSERT_EQ(::chown(directory.c_str(), 4242, 0), 0); }},
      {"directory writable by others",
       [](const std::filesystem::path& directory) { ASSERT_EQ(::chmod(directory.c_str(), 0757), 0); }},
      {"directory writable by another group",
       [](const std::filesystem::path& directory) {
         // The owner stays root; it is group 4242 together with the group write bit of 0775 that
         // makes the entry unacceptable.
         ASSERT_EQ(::chown(directory.c_str(), 0, 4242), 0);
         ASSERT_EQ(::chmod(directory.c_str(), 0775), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from a new registry, so that a changed owner, mode or sidecar can't carry over into
    // the next row.
    std::filesystem::remove_all(scratch_.path() / "registry");
    entry(RegistryView::view64, "Example");
    // Shows that the entry is found before the change, which ties the empty result below to that
    // change.
    ASSERT_TRUE(recovery());
    row.change(entryDirectory(RegistryView::view64, "Example"));
    EXPECT_EQ(recovery(), std::nullopt);
  }
}

TEST_F(InnoUninstallRecordTest, CallerModeSkipsEntriesTheCallerCouldHaveWritten) {
  testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  // The caller has the user's own ids and an empty list of supplementary groups, so write access
  // can reach it only through ownership, its primary group or the bits for others.
  const platform::CredentialSnapshot caller{user.uid(), user.gid(), {}};
  struct Row {
    std::string name;
    std::function<void(const std::filesystem::path&)> change;
  };
  const std::vector<Row> rows{
      {"group write for the caller",
       [&](const std::filesystem::path& directory) {
         // The folder's group becomes the caller's primary group, and 0775 then lets that group
         // add or replace files in it.
         ASSERT_EQ(::chown(directory.c_str(), 0, user.gid()), 0);
         ASSERT_EQ(::chmod(directory.c_str(), 0775), 0);
       }},
      {"directory owned by the caller",
       [&](const std::filesystem::path& directory) {
         ASSERT_EQ(::chown(directory.c_str(), user.uid(), 0), 0);
       }},
      {"value writable by others",
       [](const std::filesystem::path& directory) {
         // Only a single value file changes here, so the folder's own mode isn't enough to accept
         // an entry: mode 0646 lets others write the value.
         ASSERT_EQ(::chmod((directory / "DisplayVersion.value").c_str(), 0646), 0);
       }},
      {"sidecar owned by the caller",
       [&](const std::filesystem::path& directory) {
         ASSERT_EQ(::chown((directory / ".security").c_str(), user.uid(), 0), 0);
       }},
      {"a value replaced by a link",
       [](const std::filesystem::path& directory) {
         // The value file has to go first, as create_symlink doesn't replace an existing name.
         std::filesystem::remove(directory / "DisplayVersion.value");
         std::filesystem::create_symlink("/etc/hostname", directory / "DisplayVersion.value");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(scratch_.path() / "registry");
    entry(RegistryView::view64, "Example");
    ASSERT_EQ(FindInnoUninstallRecordForCaller(root(), "/opt/apps/example", "com.example.app", caller),
              IdentityText("64", "Example"));
    row.change(entryDirectory(RegistryView::view64, "Example"));
    EXPECT_EQ(FindInnoUninstallRecordForCaller(root(), "/opt/apps/example", "com.example.app", caller),
              std::nullopt);
  }
  EXPECT_EQ(FindInnoUninstallRecord(root(), "/opt/apps/example", "com.example.app", nullptr, false, "",
                                    std::nullopt),
            std::nullopt);
}

}  // namespace
}  // namespace hoistwarden::trust
