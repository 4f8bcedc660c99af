/*
 * Tests how the directories that hold global and per-user named objects are made, reused and
 * refused. The global tests work below a scratch root and the local ones in the runtime directory
 * of a throwaway user. Each table plants a directory layout, calls the open function, and then
 * checks the errno and which directory the descriptor refers to. Planting sets owners and modes,
 * so these tests need root or a throwaway user and skip without them.
 */
#include "platform/object_namespace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::platform {
namespace {

namespace fs = std::filesystem;

struct Ownership {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t mode = 0;
};

// Uses lstat, so a symbolic link is described itself and not its target. The mask 07777 drops the
// file type and keeps the permission and special bits.
Ownership OwnershipOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// Only the last directory gets the given owner and mode; missing parents are made with the
// process's own owner and umask. The chmod is separate because the umask would trim a mode given
// at creation. A failed ASSERT leaves this helper but not the test that called it.
void MakeDirectory(const fs::path& path, std::uint32_t uid, std::uint32_t gid, unsigned mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Device and inode together identify a file system object, whatever path led to it. The answer is
// a text so that a check made in a child process can return it as its report.
std::string SameObjectText(int descriptor, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(descriptor, &opened) != 0 || ::stat(path.c_str(), &named) != 0) {
    return "cannot stat";
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? "same" : "other";
}

class GlobalObjectNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to own the global namespace";
    }
    // Only the path is set here; the directories below the scratch root are left for the tests to
    // plant or for the call to make.
    roots_.globalNamespace = (root_.path() / "run/verna-lift/global").string();
  }

  testing::ScratchDirectory root_;
  SystemRoots roots_;
};

TEST_F(GlobalObjectNamespaceTest, AMissingNamespaceIsMadeRootOwnedAndReadableByAll) {
  // The umask of 077 set next would cut a directory made with 0755 down to 0700, so finding 0755
  // below shows that the mode does not depend on the caller's umask.
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ::umask(077);
  OwnedHandle directory;
  // The result is asserted only after the umask is 022 again, because a failed ASSERT returns at
  // once and would leave 077 to the tests that follow.
  const int error = OpenGlobalObjectNamespace(roots_, directory);
  ::umask(022);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(SameObjectText(directory.get(), roots_.globalNamespace), "same");
  for (const fs::path& made :
       {root_.path() / "run", root_.path() / "run/verna-lift", fs::path(roots_.globalNamespace)}) {
    SCOPED_TRACE(made.string());
    const Ownership ownership = OwnershipOf(made);
    EXPECT_EQ(ownership.uid, 0U);
    EXPECT_EQ(ownership.gid, 0U);
    EXPECT_EQ(ownership.mode, 0755U);
  }
  // The second call finds the directories in place and must accept what the first one made.
  OwnedHandle again;
  EXPECT_EQ(OpenGlobalObjectNamespace(roots_, again), 0);
  EXPECT_EQ(SameObjectText(again.get(), roots_.globalNamespace), "same");
}

TEST_F(GlobalObjectNamespaceTest, ANamespaceOthersCouldChangeIsRefused) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path global = roots_.globalNamespace;
  const fs::path parent = global.parent_path();
  struct Row {
    const char* name;
    std::function<void()> plant;
    int error;
  };
  const std::vector<Row> rows = {
      {"owned by a user", [&] { MakeDirectory(global, user.uid(), 0, 0755); }, EPERM},
      {"writable by others", [&] { MakeDirectory(global, 0, 0, 0777); }, EPERM},
      {"writable by its group", [&] { MakeDirectory(global, 0, 0, 0775); }, EPERM},
      {"a parent owned by a user", [&] { MakeDirectory(parent, user.uid(), 0, 0755); }, EPERM},
      {"a parent writable by others",
       [&] {
         // The namespace itself is in order here, so the refusal can come only from its parent,
         // where others could rename or replace it.
         MakeDirectory(parent, 0, 0, 0777);
         MakeDirectory(global, 0, 0, 0755);
       },
       EPERM},
      {"a symbolic link",
       [&] {
         // The link's target has an acceptable owner and mode, so it is the link that is refused.
         MakeDirectory(root_.path() / "elsewhere", 0, 0, 0755);
         MakeDirectory(parent, 0, 0, 0755);
         fs::create_directory_symlink(root_.path() / "elsewhere", global);
       },
       ENOTDIR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the row before planted, since a leftover directory or link would change the next
    // result.
    fs::remove_all(root_.path() / "run");
    fs::remove_all(root_.path() / "elsewhere");
    row.plant();
    OwnedHandle directory;
    EXPECT_EQ(OpenGlobalObjectNamespace(roots_, directory), row.error);
    EXPECT_FALSE(directory.valid());
  }
}

TEST(LocalObjectNamespaceTest, IsMadeBelowTheUsersRuntimeDirectoryForTheUserAlone) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path runtime = user.runtimeDirectory();
  const fs::path local = runtime / "verna-lift/local";
  // The user's own process makes it, and so does root for the user: both leave it the user's.
  for (const bool asUser : {true, false}) {
    SCOPED_TRACE(asUser ? "as the user" : "as root");
    // Without this the second pass would find the directories of the first and say nothing about
    // how root makes them.
    fs::remove_all(runtime / "verna-lift");
    // Compares inside the process that opened the directory, as a descriptor number means nothing
    // in another one.
    const auto open = [&] {
      OwnedHandle directory;
      const int error = OpenLocalObjectNamespace(user.uid(), runtime.string(), directory);
      return error != 0 ? "error " + std::to_string(error) : SameObjectText(directory.get(), local);
    };
    EXPECT_EQ(asUser ? user.run(open) : open(), "same");
    for (const fs::path& made : {runtime / "verna-lift", local}) {
      SCOPED_TRACE(made.string());
      const Ownership ownership = OwnershipOf(made);
      EXPECT_EQ(ownership.uid, user.uid());
      EXPECT_EQ(ownership.gid, user.gid());
      EXPECT_EQ(ownership.mode, 0700U);
    }
  }
}

TEST(LocalObjectNamespaceTest, ARuntimeDirectoryOthersCouldUseGivesWayToTheUsersOwn) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const testing::ScratchDirectory scratch;
  const fs::path named = scratch.path() / "runtime";
  struct Row {
    const char* name;
    std::string runtimeDirectory;
    Ownership ownership;
  };
  // A mode of 0 means that the row makes no directory. The last two rows differ from an acceptable
  // directory in one respect each: 0755 lets others read, and uid 0 is not the user.
  const std::vector<Row> rows = {
      {"none", "", {}},
      {"relative", "runtime", {user.uid(), user.gid(), 0700}},
      {"readable by others", named.string(), {user.uid(), user.gid(), 0755}},
      {"owned by another user", named.string(), {0, 0, 0700}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(named);
    fs::remove_all(user.runtimeDirectory() / "verna-lift");
    if (row.ownership.mode != 0) {
      MakeDirectory(named, row.ownership.uid, row.ownership.gid, row.ownership.mode);
    }
    OwnedHandle directory;
    ASSERT_EQ(OpenLocalObjectNamespace(user.uid(), row.runtimeDirectory, directory), 0);
    EXPECT_EQ(SameObjectText(directory.get(), user.runtimeDirectory() / "verna-lift/local"), "same");
    // The directory passed over must also be left untouched, with nothing made in it.
    EXPECT_FALSE(fs::exists(named / "verna-lift"));
  }
}

TEST(LocalObjectNamespaceTest, DirectoriesOthersCouldUseAreRefused) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const fs::path runtime = user.runtimeDirectory();
  struct Row {
    const char* name;
    std::function<void()> plant;
    int error;
  };
  // These rows spoil the user's own runtime directory, the one the test above falls back to, so
  // the call has to report an error. ENOENT for a missing one shows that it is not created on the
  // way.
  const std::vector<Row> rows = {
      {"a runtime directory readable by others", [&] { ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0); },
       EPERM},
      {"no runtime directory", [&] { fs::remove_all(runtime); }, ENOENT},
      {"verna-lift readable by others",
       [&] { MakeDirectory(runtime / "verna-lift", user.uid(), user.gid(), 0755); }, EPERM},
      {"local owned by root",
       [&] {
         // Every level above the bad one is made correct, so the error can be put down to the last
         // directory alone.
         MakeDirectory(runtime / "verna-lift", user.uid(), user.gid(), 0700);
         MakeDirectory(runtime / "verna-lift/local", 0, 0, 0700);
       },
       EPERM},
      {"local as a symbolic link",
       [&] {
         MakeDirectory(runtime / "elsewhere", user.uid(), user.gid(), 0700);
         MakeDirectory(runtime / "verna-lift", user.uid(), user.gid(), 0700);
         fs::create_directory_symlink(runtime / "elsewhere", runtime / "verna-lift/local");
       },
       ENOTDIR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows change the mode of the runtime directory or remove it, so each starts from a new one
    // that the user owns with 0700.
    fs::remove_all(runtime);
    MakeDirectory(runtime, user.uid(), user.gid(), 0700);
    row.plant();
    OwnedHandle directory;
    EXPECT_EQ(OpenLocalObjectNamespace(user.uid(), "", directory), row.error);
    EXPECT_FALSE(directory.valid());
  }
  // Leaves the user an empty runtime directory again in place of the link and directories planted
  // by the last row.
  fs::remove_all(runtime);
  MakeDirectory(runtime, user.uid(), user.gid(), 0700);
}

}  // namespace
}  // namespace hoistwarden::platform
