/*
 * Checks how ProbeCompletedSwap judges from the disk whether a directory swap completed, was
 * rolled back or is not settled. Each table row brings a fresh RecoverySite to a phase, may crash
 * it at a checkpoint, alters its files and then probes it twice, with the lock flag off and on.
 * The record carries the same three state words in every row, so these cannot be what separates
 * the verdicts.
 */
#include "recovery/checks/completed_swap_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recovery_site.h"

namespace hoistwarden::recovery {
namespace {

using testing::RecoverySite;
using testing::SitePhase;
using Checkpoint = transactions::TransactionCheckpoint;

using CompletedSwapProbeTest = testing::RecoverySiteTest;

TEST_F(CompletedSwapProbeTest, TellsACompletedFromARolledBackSwapAndEverythingElseIsNotSettled) {
  struct Row {
    const char* name;
    SitePhase phase;
    // Left empty, the phase runs to its end. Otherwise the site stops at the given checkpoint, as
    // after a crash there.
    std::optional<std::pair<Checkpoint, int>> crash;
    // Applied once the phase is reached and before the first probe.
    std::function<void(const RecoverySite&)> after;
    // The two verdicts differ in one row only, where the lock file was left behind.
    CompletedSwap withoutLock;
    CompletedSwap withLock;
  };
  const auto nothing = [](const RecoverySite&) {};
  // The lock holds this transaction's own id. With the flag off its presence keeps a committed
  // swap from counting as settled, and with the flag on it does not.
  const auto lockLeft = [](const RecoverySite& site) {
    testing::WriteText(site.parentPath() / site.names().targetLockName, std::string(testing::kTransactionId));
  };
  const std::vector<Row> rows = {
      {"committed", SitePhase::committed, {}, nothing, CompletedSwap::completed, CompletedSwap::completed},
      {"committed, lock left",
       SitePhase::committed,
       {},
       lockLeft,
       CompletedSwap::notSettled,
       CompletedSwap::completed},
      {"committed, backup not yet removed", SitePhase::committed,
       std::pair{Checkpoint::afterPersistCompleted, 1}, nothing, CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      {"cancelled", SitePhase::cancelled, {}, nothing, CompletedSwap::rolledBack, CompletedSwap::rolledBack},
      {"cancelled, old marker gone",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // The old tree is back in place, but without its marker it no longer proves itself to be
         // the old installation.
         std::filesystem::remove(site.targetPath() / ".verna_lift_install_identity.json");
       },
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      {"cancelled, old program unsigned",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // The marker stays and only the program changes, so this row shows that the marker alone
         // is not enough either.
         std::filesystem::copy_file("/bin/true", site.targetPath() / "bin" / "app",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      // The old installation in place proves the roll back whatever its user did to the stage.
      {"cancelled, stage changed",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) { testing::WriteText(site.stagePath() / "extra.txt", "x"); },
       CompletedSwap::rolledBack,
       CompletedSwap::rolledBack},
      {"cancelled, another folder under the stage's name",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // The new folder has the stage's name but is a different directory, and a rolled back
         // swap does not depend on which one is there.
         std::filesystem::remove_all(site.stagePath());
         std::filesystem::create_directory(site.stagePath());
         testing::WriteText(site.stagePath() / "version.txt", "new\n");
       },
       CompletedSwap::rolledBack,
       CompletedSwap::rolledBack},
      {"cancelled, a link in the stage's place",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // The link leads to the old installation itself, so following it would find a valid tree
         // under the stage's name. The verdict still rests on the target.
         std::filesystem::remove_all(site.stagePath());
         std::filesystem::create_directory_symlink(site.targetPath(), site.stagePath());
       },
       CompletedSwap::rolledBack,
       CompletedSwap::rolledBack},
      {"cancelled, stage changed, old marker gone",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // Two changes that were tried one by one above are joined here: the altered stage is
         // ignored and the missing marker decides.
         testing::WriteText(site.stagePath() / "extra.txt", "x");
         std::filesystem::remove(site.targetPath() / ".verna_lift_install_identity.json");
       },
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      // The new tree counts only with the stage gone from its name.
      {"committed, a folder under the stage's name again",
       SitePhase::committed,
       {},
       [](const RecoverySite& site) { std::filesystem::create_directory(site.stagePath()); },
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      // A restage removed after a failed prepare: the old installation alone proves the roll back.
      {"cancelled, stage gone",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) { std::filesystem::remove_all(site.stagePath()); },
       CompletedSwap::rolledBack,
       CompletedSwap::rolledBack},
      {"cancelled, stage gone, old marker gone",
       SitePhase::cancelled,
       {},
       [](const RecoverySite& site) {
         // With the stage gone and the marker gone, nothing is left that proves either end, so the
         // probe must not guess.
         std::filesystem::remove_all(site.stagePath());
         std::filesystem::remove(site.targetPath() / ".verna_lift_install_identity.json");
       },
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
      {"prepared: the stage under its prepared name",
       SitePhase::prepared,
       {},
       nothing,
       CompletedSwap::notSettled,
       CompletedSwap::notSettled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The edits of a row are destructive, so each row needs a new site.
    resetSite();
    // The journal text that advance() returns goes into the record below, which keeps the record
    // in step with what is on disk.
    const std::string journal = site_->advance(row.phase, row.crash);
    row.after(*site_);
    const PersistentTransactionRecord record =
        site_->record(journal, "commitAccepted", "none", "launchPending");
    // Both probes look at the same site, so this one must leave the files, and a leftover lock
    // above all, as it found them for the next.
    EXPECT_EQ(ProbeCompletedSwap(record, site_->policy(), false, -1, site_->roots()), row.withoutLock);
    EXPECT_EQ(ProbeCompletedSwap(record, site_->policy(), true, -1, site_->roots()), row.withLock);
  }
}

}  // namespace
}  // namespace hoistwarden::recovery
