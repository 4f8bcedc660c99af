/*
 * Resolves the per-user data folder from a path supplied by a fake folder lookup and checks what
 * is created, opened or refused on the way. Folders are planted as root with exact owners and
 * modes, and the ownership rules are then tried in a process of a throwaway user. The last test
 * exercises the real lookup, which chooses between XDG_DATA_HOME and the account's home. The tests
 * skip when the throwaway user could not be made.
 */
#include "transactions/portable_local_app_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fakes/fake_known_folders.h"
#include "platform/user_account.h"
#include "portable_storage_test_support.h"
#include "scratch_directory.h"
#include "throwaway_user.h"
#include "transactions/exact_user_security.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using testing::ExpectStorageError;
using testing::FakeKnownFolders;
using testing::StorageMessage;

// Gives a folder to another owner, readable by everyone, so that the walk can open it and must refuse
// it for its owner alone.
void HandOver(const fs::path& folder, std::uint32_t uid) {
  EXPECT_EQ(::chown(folder.c_str(), uid, uid), 0);
  EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
}

class PortableLocalAppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    // Everyone may pass through the scratch folder; only root may change it.
    ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
  }

  // Makes one level only, so callers create the outer folder first. The final chmod sets the exact
  // mode, since mkdir's own mode is cut by the umask and could not yield a group-writable folder
  // under a usual one.
  fs::path makeFolder(const fs::path& relative, std::uint32_t uid, mode_t mode) const {
    const fs::path path = scratch_.path() / relative;
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(::chown(path.c_str(), uid, uid), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  testing::ThrowawayUser user_;
  testing::ScratchDirectory scratch_;
};

TEST_F(PortableLocalAppDataTest, WalksToTheFolderCreatingWhatIsMissingAndHoldsIt) {
  makeFolder("data", 0, 0755);
  const fs::path folder = scratch_.path() / "data" / "share";
  // With this umask a plain mkdir of mode 0700 would give 0500 (0700 & ~0277). The 0700 expected
  // below therefore shows that the mode is set apart from creation. The umask belongs to the whole
  // process, so it is put back straight after the call.
  const mode_t previous = ::umask(0277);
  std::string finalPath;
  // The path runs through "share" and back out of it before "share" exists, so it has to be
  // reduced as text to "data/share" before the walk.
  const platform::FileHandle held =
      ResolvePortableLocalAppData(FakeKnownFolders(folder.string() + "/./../share"), &finalPath);
  ::umask(previous);
  EXPECT_EQ(finalPath, folder.string());
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFDIR | 0700u);

  // The held handle is where per-user objects are created.
  const std::string user = "S-1-22-1-" + std::to_string(user_.uid());
  // The new directory is created relative to the held handle. Finding it inside "share" shows that
  // the handle is on the folder itself and not on its parent. The user's SID ends in the numeric
  // uid.
  MakeAtomicDirectorySecurity(held, "records", {}, SidFromString(user), user);
  EXPECT_TRUE(fs::is_directory(folder / "records"));
}

// Only looking, a folder missing anywhere on the way is nothing to open, and nothing is made; a folder
// that is there opens as with the default.
TEST_F(PortableLocalAppDataTest, OnlyLookingMakesNothingAndOpensWhatIsThere) {
  makeFolder("data", 0, 0755);
  const fs::path folder = scratch_.path() / "data" / "local" / "share";
  // The first pass finds "local" missing and then creates it, so the second pass gets one level
  // further and finds "share" missing. After the loop the whole path exists and the same call must
  // succeed.
  for (const fs::path& missing : {scratch_.path() / "data" / "local", folder}) {
    SCOPED_TRACE(missing.string());
    std::string finalPath = "untouched";
    // A missing folder is reported by an invalid handle and not by an error, and the output path
    // keeps the value it had.
    EXPECT_FALSE(ResolvePortableLocalAppData(FakeKnownFolders(folder.string()), &finalPath,
                                             LocalAppDataDisposition::openExisting)
                     .valid());
    EXPECT_EQ(finalPath, "untouched");
    EXPECT_FALSE(fs::exists(missing));
    fs::create_directory(missing);
  }
  std::string finalPath;
  EXPECT_TRUE(ResolvePortableLocalAppData(FakeKnownFolders(folder.string()), &finalPath,
                                          LocalAppDataDisposition::openExisting)
                  .valid());
  EXPECT_EQ(finalPath, folder.string());
}

TEST_F(PortableLocalAppDataTest, RefusesPathsThatNameNoLocalFolder) {
  const std::string scratch = scratch_.path().string();
  // No path at all and an empty one get the same answer. "/.." reduces to "/", which leaves no
  // folder name to open. A trailing slash is refused here, while "." and ".." inside a path are
  // resolved, as the first test shows.
  const struct {
    std::optional<std::string> path;
    std::string_view detail;
  } rows[] = {
      {std::nullopt, portable_storage_message::kLocalAppDataUnavailable},
      {"", portable_storage_message::kLocalAppDataUnavailable},
      {"relative/share", portable_storage_message::kNotOnFixedVolume},
      {"/", portable_storage_message::kPathIncomplete},
      {"/..", portable_storage_message::kPathIncomplete},
      {scratch + "/share/", portable_storage_message::kComponentInvalid},
      {scratch + "/a\\b", portable_storage_message::kComponentInvalid},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.value_or("(none)"));
    ExpectStorageError([&] { ResolvePortableLocalAppData(FakeKnownFolders(row.path)); }, row.detail);
  }
  // The trailing-slash row names a folder that could have been created, so its absence shows that
  // the refusal came before any creation.
  EXPECT_FALSE(fs::exists(scratch_.path() / "share"));
}

TEST_F(PortableLocalAppDataTest, TheUserReachesOnlyAFolderNobodyElseCanChange) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& home)> plant;
    std::string expected;
  };
  const std::string notPlain = StorageMessage(portable_storage_message::kAncestorNotPlain);
  // Every row starts from the same tree owned by the user with mode 0700, and `plant` changes one
  // thing in it as root. The first row changes nothing and shows that the tree itself is accepted.
  // The sticky bit of 01777 does not make a world-writable folder acceptable.
  const Row rows[] = {
      {"the user's own folder", [](const fs::path&) {}, "resolved"},
      {"ancestor owned by another user", [](const fs::path& home) { HandOver(home / ".local", 1000); },
       notPlain},
      {"folder owned by root", [](const fs::path& home) { HandOver(home / ".local" / "share", 0); },
       notPlain},
      {"group-writable folder", [](const fs::path& home) { ::chmod((home / ".local/share").c_str(), 0770); },
       notPlain},
      {"group-writable ancestor", [](const fs::path& home) { ::chmod(home.c_str(), 0770); }, notPlain},
      {"world-writable sticky folder",
       [](const fs::path& home) { ::chmod((home / ".local/share").c_str(), 01777); }, notPlain},
      {"symbolic link on the way",
       [](const fs::path& home) {
         // The link leads to the same folders with the same owner and modes, so the link itself is
         // the one thing left to refuse.
         fs::rename(home / ".local", home / "elsewhere");
         fs::create_symlink("elsewhere", home / ".local");
       },
       std::string(journal_message::kReparsePointRejected)},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A numbered home ("home0", "home1" and so on) for each row keeps the changed owners, modes
    // and links of one row away from the next.
    const fs::path home = makeFolder("home" + std::to_string(index++), user_.uid(), 0700);
    makeFolder(home.filename() / ".local", user_.uid(), 0700);
    makeFolder(home.filename() / ".local" / "share", user_.uid(), 0700);
    row.plant(home);
    const std::string folder = (home / ".local" / "share").string();
    // The resolution runs under the user's own identity, because ownership is judged against the
    // caller. The lambda returns text only on success; for the refusing rows the report is
    // compared with the message of the error raised inside.
    const std::string report = user_.run([&]() -> std::string {
      std::string finalPath;
      ResolvePortableLocalAppData(FakeKnownFolders(folder), &finalPath);
      return finalPath == folder ? "resolved" : "resolved to " + finalPath;
    });
    EXPECT_EQ(report, row.expected);
  }
}

TEST(LocalAppDataPathTest, ComesFromXdgOnlyForAnUnprivilegedUserAndElseFromPasswd) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const platform::KnownFolders& folders = platform::SystemKnownFolders();
  const char* previous = ::getenv("XDG_DATA_HOME");
  // Copied into a string, because the pointer from getenv may not outlive the setenv calls below.
  const std::optional<std::string> saved =
      previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  ASSERT_EQ(::setenv("XDG_DATA_HOME", "/srv/caller-chosen", 1), 0);
  const std::optional<std::string> asRoot = folders.localAppData();
  // The same variable is read twice, by root and by the user, so the differing answers come from
  // the caller's identity alone.
  const std::string asUser = user.run([&folders] { return folders.localAppData().value_or(""); });
  // The XDG convention accepts absolute paths only, so a relative value counts as unset and the
  // user's home decides.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", "relative/data", 1), 0);
  const std::string relative = user.run([&folders] { return folders.localAppData().value_or(""); });
  // The environment is shared by all tests in this process, so the earlier state comes back,
  // including the case where the variable was not set.
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }

  // Root's answer comes from the home in its account entry: a caller's environment must not steer
  // where a privileged process works.
  EXPECT_EQ(asRoot, platform::SystemUserAccounts().lookUp(0)->home + "/.local/share");
  EXPECT_EQ(asUser, "/srv/caller-chosen");
  EXPECT_EQ(relative, user.home().string() + "/.local/share");
}

}  // namespace
}  // namespace hoistwarden::transactions
