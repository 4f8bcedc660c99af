/*
 * Checks where CurrentSystemRoots places the registry, tasks, trust store and other locations,
 * with and without a test root. A NamedTestRoot names the root for the length of a scope, and the
 * locations are read while it lives. HOISTWARDEN_TEST_ROOTS splits the suite: with it, an
 * acceptable root prefixes each location and an unacceptable one throws; without it, a named root
 * has no effect.
 */
#include "platform/system_roots.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "core/helper_event.h"
#include "named_test_root.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

namespace hoistwarden::platform {
namespace {

constexpr const char* kTestRootVariable = "HOISTWARDEN_TEST_SYSTEM_ROOT";

using testing::NamedTestRoot;

TEST(SystemRoots, ProductionLocationsAreFixed) {
  const NamedTestRoot none("");
  const SystemRoots roots = CurrentSystemRoots();
  EXPECT_EQ(roots.registry, "/var/lib/verna-lift/registry");
  EXPECT_EQ(roots.systemTasks, "/var/lib/verna-lift/tasks");
  EXPECT_EQ(roots.globalNamespace, "/run/verna-lift/global");
  EXPECT_EQ(roots.trustStore, "/etc/verna-lift/trust");
  EXPECT_EQ(roots.protectedInstallRoots, (std::vector<std::string>{"/opt", "/usr/lib", "/usr/local/lib"}));
  EXPECT_EQ(roots.elevationProgram, "/usr/bin/pkexec");
}

#if HOISTWARDEN_TEST_ROOTS

TEST(SystemRoots, ATestRootHoldsEveryLocationInItsLayout) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to own a test root";
  }
  const testing::ScratchDirectory root;
  const NamedTestRoot named(root.path().string());
  const SystemRoots roots = CurrentSystemRoots();
  const std::string prefix = root.path().string();
  EXPECT_EQ(roots.registry, prefix + "/var/lib/verna-lift/registry");
  EXPECT_EQ(roots.systemTasks, prefix + "/var/lib/verna-lift/tasks");
  EXPECT_EQ(roots.globalNamespace, prefix + "/run/verna-lift/global");
  EXPECT_EQ(roots.trustStore, prefix + "/etc/verna-lift/trust");
  EXPECT_EQ(roots.protectedInstallRoots,
            (std::vector<std::string>{prefix + "/opt", prefix + "/usr/lib", prefix + "/usr/local/lib"}));
  EXPECT_EQ(roots.elevationProgram, prefix + "/usr/bin/pkexec");
}

TEST(SystemRoots, ATestRootOthersCouldChangeIsRefused) {
  const testing::ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
  const testing::ScratchDirectory scratch;
  const std::filesystem::path good = scratch.path() / "good";
  std::filesystem::create_directory(good);
  ::chmod(good.c_str(), 0755);
  // The mode is set by chmod after creation because the umask may strip write bits from a new
  // directory. The table below depends on those bits: 0775 differs from the accepted 0755 only in
  // group write, and 0757 only in write for others.
  const auto folder = [&](const char* name, mode_t mode, uid_t owner) {
    const std::filesystem::path path = scratch.path() / name;
    std::filesystem::create_directory(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    // The group is 0 throughout, so that the user-owned row is about the owner and nothing else.
    EXPECT_EQ(::chown(path.c_str(), owner, 0), 0);
    return path.string();
  };
  // Points at the accepted folder, so the refusal comes from the link and not from what it leads
  // to.
  std::filesystem::create_directory_symlink(good, scratch.path() / "link");
  const struct {
    const char* name;
    std::string root;
  } rows[] = {
      {"relative path", "relative/root"},
      {"missing folder", (scratch.path() / "missing").string()},
      {"group may write", folder("group-writable", 0775, 0)},
      {"others may write", folder("other-writable", 0757, 0)},
      {"owned by a user", folder("user-owned", 0755, user.uid())},
      {"a symbolic link", (scratch.path() / "link").string()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const NamedTestRoot named(row.root);
    EXPECT_THROW(CurrentSystemRoots(), std::runtime_error);
  }
  // The folder that the rows vary from is accepted, which shows that the refusals are not caused
  // by something they share, such as the scratch directory above them.
  const NamedTestRoot named(good.string());
  EXPECT_EQ(CurrentSystemRoots().registry, good.string() + "/var/lib/verna-lift/registry");
}

TEST(SystemRoots, EventsOfAnotherProcessAreRecordedInTheTestRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to own a test root";
  }
  const testing::ScratchDirectory root;
  // The system log is the sink of a process no test replaced it in.
  EXPECT_EQ(testing::RunInChild([&] { return ::setenv(kTestRootVariable, root.path().c_str(), 1) == 0; },
                                [] {
                                  // Runs in the child after the first callback has set the
                                  // variable there, so the parent's environment stays unchanged.
                                  // The number 46 is reported both as progress and as an event to
                                  // show that only the type differs.
                                  core::ReportHelperEvent(1);
                                  core::ReportHelperProgress(46);
                                  core::ReportHelperEvent(46);
                                  return std::string("reported");
                                }),
            "reported");
  // If no log was written, the stream does not open, the text stays empty and the comparison below
  // fails.
  std::ifstream log(root.path() / "events.log");
  const std::string lines{std::istreambuf_iterator<char>(log), {}};
  // The logged id is the reported number plus 1000, so 1 gives 1001 and 46 gives 1046. Progress is
  // logged as information, while the type of an event depends on its number: information for 1,
  // error for 46.
  EXPECT_EQ(lines,
            "1001 information waiting for parent process\n"
            "1046 information portable stage payload identity failure\n"
            "1046 error portable stage payload identity failure\n");
}

#else

TEST(SystemRoots, OnlyATestBuildReadsATestRoot) {
  const NamedTestRoot named("/tmp");
  EXPECT_EQ(CurrentSystemRoots().registry, "/var/lib/verna-lift/registry");
}

#endif

}  // namespace
}  // namespace hoistwarden::platform
