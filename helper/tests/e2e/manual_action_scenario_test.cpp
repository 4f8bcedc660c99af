// A machine-wide install that the helper leaves for a person, through the real helper: the prepared
// release changes before its swap, so neither tree can be proven. The next installs are refused until
// a person settles the installation folder as the README's administrator section says; then the next
// install goes ahead.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install_run.h"
#include "protected_world_test.h"
#include "scenario_world.h"

namespace hoistwarden::e2e {
namespace {

using ManualActionScenario = ProtectedWorldTest;

// The first 16 hex digits of a journal's file identity: the folder's inode number.
std::string InodeHex(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) {
    return "";
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(status.st_ino));
  return text;
}

// The README's steps for the transaction `transactionId` left for a person on `target`: read the lock
// and the journal beside the folder, keep the old installation under the folder's name, remove the
// rest, the lock last.
void SettleAsTheReadmeSays(const std::filesystem::path& target, const std::string& transactionId) {
  const std::filesystem::path parent = target.parent_path();
  const std::string base = "." + target.filename().string() + ".verna-lift";
  const std::filesystem::path lock = parent / (base + ".lock");
  const std::filesystem::path journal = parent / (base + "-" + transactionId + ".journal.json");
  const std::filesystem::path prepared = parent / (base + "-" + transactionId + ".prepared");
  const std::filesystem::path backup = parent / (base + "-" + transactionId + ".backup");
  ASSERT_EQ(testing::ReadText(lock), transactionId);
  const JsonValue record = ParseJson(testing::ReadText(journal));
  const auto fileIdOf = [&](const char* key) {
    const JsonValue* identity = FindJsonMember(record, key);
    return identity == nullptr ? std::string() : TextMember(*identity, "fileId").substr(0, 16);
  };
  const std::string oldInstallation = fileIdOf("targetIdentity");
  const std::string newRelease = fileIdOf("stageIdentity");
  // The swap never began: the folder is still the old installation, the prepared folder the new one.
  EXPECT_EQ(TextMember(record, "state"), "prepared");
  EXPECT_EQ(InodeHex(target), oldInstallation);
  EXPECT_EQ(InodeHex(prepared), newRelease);
  EXPECT_FALSE(std::filesystem::exists(backup));

  std::filesystem::remove_all(prepared);
  for (const auto& entry : std::filesystem::directory_iterator(parent)) {
    if (entry.path().filename().string().find(transactionId) != std::string::npos) {
      std::filesystem::remove_all(entry.path());
    }
  }
  std::filesystem::remove(lock);
}

// A file is planted in the new release prepared beside the folder while the helper waits for the
// application's exit: the helper refuses to swap it, and its recovery host cannot prove the release
// either, so the transaction needs a person. The application's next start hears that final answer; an
// install until the folder is settled is refused before anything of it is made, and the application
// says that the earlier install was left for an administrator; after the README's steps the next
// install completes.
TEST_F(ManualActionScenario, AnInstallAfterAPersonSettledTheFolderGoesAhead) {
  const std::filesystem::path prepared =
      world_.target().parent_path() /
      ("." + world_.target().filename().string() + ".verna-lift-" + transactionId_ + ".prepared");
  const AppRun install = RunInstall(world_, transactionId_, world_.stage(), "", [&] {
    ASSERT_TRUE(std::filesystem::is_directory(prepared));
    testing::WriteText(prepared / "planted", "not of the release");
  });
  EXPECT_EQ(install.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(install.helper, ProcessEnd::Exited(5));
  ASSERT_TRUE(world_.awaitQuiet());
  EXPECT_EQ(TextMember(world_.record(transactionId_), "recordState"), "manualActionRequired");
  EXPECT_TRUE(ReadTree(world_.target()) == world_.oldTree());
  EXPECT_EQ(world_.starts(), 0);
  EXPECT_FALSE(taskRegistered());

  const AppRun next = RunNextStart(world_, "query", transactionId_);
  EXPECT_EQ(next.lines, std::vector<std::string>{"status manualActionRequired/manualActionRequired"});
  ASSERT_TRUE(world_.awaitQuiet());

  const std::string refusedId = testing::RandomTransactionId();
  const std::size_t eventsBefore = world_.events().size();
  const std::vector<std::string> leftBefore = world_.leftovers(transactionId_);
  const AppRun refused = RunInstall(world_, refusedId, world_.stage("5d1c7e20-3f4a-4b8c-9d0e-1f2a3b4c5d6e"));
  // The helper refuses before its ready frame: the application tells the user that a person must act.
  EXPECT_EQ(refused.lines,
            std::vector<std::string>{"failed The install helper refused the install because an "
                                     "earlier install (" +
                                     transactionId_ +
                                     ") was left for an administrator to settle; see the system log "
                                     "(VernaLift.InstallHelper.ProtocolV1)."});
  EXPECT_EQ(refused.helper, ProcessEnd::Exited(5));
  ASSERT_TRUE(world_.awaitQuiet());
  EXPECT_FALSE(world_.record(refusedId)) << "the refusal made a record";
  EXPECT_EQ(world_.leftovers(refusedId), leftBefore) << "the refusal left something beside the target";
  EXPECT_TRUE(ReadTree(world_.target()) == world_.oldTree());
  const std::vector<std::uint32_t> events = world_.events();
  EXPECT_EQ(
      std::vector<std::uint32_t>(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end()),
      (std::vector<std::uint32_t>{1000, 1003, 1052, 1047}))
      << world_.eventLog();

  SettleAsTheReadmeSays(world_.target(), transactionId_);

  const std::string settledId = testing::RandomTransactionId();
  const AppRun settled = RunInstall(world_, settledId, world_.stage("7e2d8f31-4a5b-4c9d-8e1f-2a3b4c5d6e7f"));
  EXPECT_EQ(settled.lines, std::vector<std::string>{"handedOver"}) << world_.eventLog();
  EXPECT_EQ(settled.helper, ProcessEnd::Exited(0));
  ASSERT_TRUE(world_.awaitQuiet());
  EXPECT_TRUE(ReadTree(world_.target()) == world_.newTree());
  EXPECT_EQ(TextMember(world_.record(settledId), "recordState"), "completed");
  EXPECT_EQ(world_.starts(), 1);
  EXPECT_EQ(world_.leftovers(settledId), std::vector<std::string>{});
}

}  // namespace
}  // namespace hoistwarden::e2e
