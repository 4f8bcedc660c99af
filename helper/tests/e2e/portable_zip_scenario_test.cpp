// Same-user installs of a signed ZIP through the real helper: the application (a throwaway user whose
// home holds the installation) starts the helper itself on its pipe. Each row ends when nothing of the
// scenario runs any more and then reads the target, the durable record and claim, the relaunch count
// and the events.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "helper_event_sequences.h"
#include "install_run.h"
#include "scenario_world.h"
#include "trust/inno_restage_fixture.h"

namespace hoistwarden::e2e {
namespace {

// Who resolves the transaction after the helper died.
enum class PortableResolver {
  // The per-user recovery host the helper started.
  host,
  // The host is killed too, and the logon trigger starts the task again.
  logon,
  // As logon, by the autostart entry that the per-user install's own setup writes for the user, run as
  // a session manager that runs autostart entries as units runs it: what the command leaves running
  // when it exits is killed.
  logonEntry,
};

struct PortableRow {
  const char* name;
  const char* crashAt;
  PortableResolver resolver;
  TransactionEnd end;
  std::vector<std::uint32_t> events;
};

void PrintTo(const PortableRow& row, std::ostream* out) {
  *out << row.name;
}

class PortableZipScenario : public ::testing::TestWithParam<PortableRow> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << ScenarioWorld::kSkipMessage;
    }
    ASSERT_TRUE(world_.ready());
  }

  const std::string transactionId_ = testing::RandomTransactionId();
  ScenarioWorld world_{ScenarioWorld::Kind::portable};
};

// The command line of a desktop entry's Exec key: a first word that may be quoted (the setup quotes
// the path it writes, and writes none that needs escapes), then plain words.
std::vector<std::string> ExecCommandLine(const std::filesystem::path& entry) {
  std::istringstream lines(testing::ReadText(entry));
  std::string line;
  while (std::getline(lines, line) && !line.starts_with("Exec=")) {
  }
  std::string rest = line.substr(std::string_view("Exec=").size());
  std::vector<std::string> commandLine;
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string::npos) {
      ADD_FAILURE() << "unterminated quote in " << line;
      return {};
    }
    commandLine.push_back(rest.substr(1, close - 1));
    rest.erase(0, close + 1);
  }
  std::istringstream words(rest);
  for (std::string word; words >> word;) {
    commandLine.push_back(word);
  }
  return commandLine;
}

// Sets up the user's logon recovery as the README tells a per-user install to: the setup that the
// install's tree holds beside the task runner and the autostart entry, run as the user. Returns the
// command line of the entry it wrote; everything it runs is the user's own.
std::vector<std::string> SetUpLogonEntry(ScenarioWorld& world) {
  const testing::ThrowawayUser& user = world.user();
  const std::filesystem::path tree = user.home() / "tree";
  std::filesystem::create_directories(tree / "autostart");
  std::filesystem::copy_file(VERNA_LIFT_PACKAGING_DIR "/verna-lift-recovery-setup",
                             tree / "verna-lift-recovery-setup");
  std::filesystem::copy_file(VERNA_LIFT_PACKAGING_DIR "/verna-lift-recovery.desktop",
                             tree / "autostart/verna-lift-recovery.desktop");
  std::filesystem::copy_file(VERNA_LIFT_TASKS_PROGRAM, tree / "verna-lift-tasks");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    ::lchown(entry.path().c_str(), user.uid(), user.gid());
  }
  ::chown(tree.c_str(), user.uid(), user.gid());
  Program setup(world.reaper(),
                {{(tree / "verna-lift-recovery-setup").string()},
                 std::make_pair(user.uid(), user.gid()),
                 {{"HOME", user.home().string()}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}},
                 false});
  EXPECT_EQ(setup.awaitEnd(), ProcessEnd::Exited(0));
  const std::vector<std::string> commandLine =
      ExecCommandLine(user.home() / ".config/autostart/verna-lift-recovery.desktop");
  if (!commandLine.empty()) {
    for (std::filesystem::path step = commandLine[0]; step != user.home().parent_path();
         step = step.parent_path()) {
      struct stat status {};
      EXPECT_EQ(::lstat(step.c_str(), &status), 0) << step;
      EXPECT_EQ(status.st_uid, user.uid()) << step << " is not the user's";
    }
  }
  return commandLine;
}

TEST_P(PortableZipScenario, EndsInItsStateWithOneRelaunchAtMost) {
  const PortableRow& row = GetParam();
  std::optional<UnitControlGroup> unit;
  if (row.resolver == PortableResolver::logonEntry) {
    unit.emplace();
    if (!unit->made()) {
      GTEST_SKIP() << "the autostart entry's command needs a control group of its own: " << unit->why();
    }
  }
  const BuiltStage stage = world_.stage();
  const AppRun install = RunInstall(world_, transactionId_, stage, row.crashAt, [&] {
    if (row.resolver != PortableResolver::host) {
      EXPECT_EQ(world_.killRecoveryHosts(), 1);
    }
  });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(install.app, ProcessEnd::Exited(0));
  if (row.resolver != PortableResolver::host) {
    ASSERT_TRUE(world_.awaitQuiet());
    EXPECT_EQ(world_.starts(), 0) << "nothing relaunched before the logon";
  }
  if (row.resolver == PortableResolver::logon) {
    EXPECT_EQ(world_.runTasks("logon"), ProcessEnd::Exited(0));
  } else if (row.resolver == PortableResolver::logonEntry) {
    const std::vector<std::string> commandLine = SetUpLogonEntry(world_);
    ASSERT_EQ(commandLine.size(), 2U);
    EXPECT_EQ(commandLine[1], "logon");
    const testing::ThrowawayUser& user = world_.user();
    EXPECT_EQ(world_.runAsUnit(*unit, {commandLine,
                                       std::make_pair(user.uid(), user.gid()),
                                       {{"HOME", user.home().string()},
                                        {"XDG_RUNTIME_DIR", user.runtimeDirectory().string()}},
                                       false}),
              ProcessEnd::Exited(0));
  }
  ASSERT_TRUE(world_.awaitQuiet());

  ExpectTransactionEnd(world_, transactionId_, row.end, row.events);
}

std::vector<std::uint32_t> PortableAfterCallerExit(const std::vector<std::uint32_t>& events) {
  return FollowedBy(kPortableUntilCallerExit, events);
}

// A commit accepted before the crash finishes forward; the application has exited before the logon, so
// there is nobody to relaunch as.
const TransactionEnd kFinishedAtLogon = {"completed", "newTarget", "launchFailed", 0};
const std::vector<std::uint32_t> kFinishedAtLogonEvents = PortableAfterCallerExit(
    {1004, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1042, 1043, 1044, 1045, 1000, 1032, 1033,
     1034, 1035, 1036, 1037, 1038, 1039, 1040, 1042, 1043, 1044, 1045, 1042, 1043, 1044, 1046, 1045});

const PortableRow kPortableRows[] = {
    {"Committed",
     "",
     PortableResolver::host,
     {"completed", "newTarget", "launched", 1},
     PortableAfterCallerExit(kCommittedAfterCallerExit)},
    {"KilledAtBackupCreatedWithItsHostThenLogon", "backupCreated", PortableResolver::logon, kFinishedAtLogon,
     kFinishedAtLogonEvents},
    {"KilledAtBackupCreatedWithItsHostThenLogonEntry", "backupCreated", PortableResolver::logonEntry,
     kFinishedAtLogon, kFinishedAtLogonEvents},
};

INSTANTIATE_TEST_SUITE_P(Rows, PortableZipScenario, ::testing::ValuesIn(kPortableRows),
                         [](const ::testing::TestParamInfo<PortableRow>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::e2e
