#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <variant>

#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_support_policy.h"
#include "update/core/update_problem_report.h"

namespace glowmere::update {

// Nothing is offered or running.
struct UpdateIdle {};
// A check is running.
struct UpdateChecking {};
// An update may be downloaded.
struct UpdateAvailable {
  ReleaseDescriptor descriptor;
  bool mandatory = false;
};
// The update can only be installed from a fresh download.
struct UpdateFreshInstallRequired {
  ReleaseDescriptor descriptor;
  ReleaseFreshInstall freshInstall;
  bool required = false;
};
// The running version is below an enforced support policy.
struct UpdateBlockedBySupportPolicy {
  ReleaseDescriptor descriptor;
  ReleaseSupportPolicy policy;
};
struct UpdateDownloading {
  std::int64_t receivedBytes = 0;
  std::int64_t totalBytes = 0;
};
// A verified stage is ready; a required install cannot be postponed.
struct UpdateReadyToInstall {
  bool required = false;
};
// The hand-off runs or ran, or a transaction found at start still needs the install helper.
struct UpdateInstalling {};
// The last operation failed.
struct UpdateFailed {
  std::exception_ptr error;
  std::shared_ptr<const UpdateProblemReport> report;
  // The install helper left the transaction for an administrator to settle: until then it refuses
  // every install of this installation.
  bool leftForAdministrator = false;
};

// The failure ended a check, so nothing was downloaded or installed: the last error its report
// records is the check's.
inline bool failedAtCheck(const UpdateFailed& failed) {
  if (!failed.report) {
    return false;
  }
  for (auto entry = failed.report->entries.rbegin(); entry != failed.report->entries.rend(); ++entry) {
    if (entry->level == UpdateDiagnosticLevel::kError) {
      return entry->stage == UpdateDiagnosticStage::kCheck;
    }
  }
  return false;
}

// The update controller's state; each kind is a value that is replaced, never changed.
using UpdateState = std::variant<UpdateIdle, UpdateChecking, UpdateAvailable, UpdateFreshInstallRequired,
                                 UpdateBlockedBySupportPolicy, UpdateDownloading, UpdateReadyToInstall,
                                 UpdateInstalling, UpdateFailed>;

// The outcome of a manual check.
enum class ManualUpdateCheckResult {
  ManualUpdateCheckFailed,
  ManualUpdateCheckBlockedBySupportPolicy,
  ManualUpdateCheckFreshInstallRequired,
  ManualUpdateCheckAvailable,
  ManualUpdateCheckUpToDate,
};

}  // namespace glowmere::update
