#pragma once

#include <string>
#include <string_view>

#include "platform/contained_process.h"
#include "trust/protected_inno_expectation.h"
#include "trust/protected_inno_verifier.h"

namespace hoistwarden::trust {

// Runs the restaged installer once and returns the run identity, "inno-process:<pid>".
class ProtectedWindowsInnoRunner {
 public:
  virtual ~ProtectedWindowsInnoRunner() = default;
  virtual std::string run(const ProtectedInnoRunRequest& request) = 0;
};

// Runs the installer from its verified descriptor with the fixed arguments, the helper's environment and
// the target's parent as working folder, contained so that nothing it starts outlives the run: in the
// cgroup leaf "verna-lift-inno-<txid>" below `cgroupRoot`, or in a process group when `cgroupRoot` is
// empty (see platform/contained_process.h for what each contains). Waits without a time limit and
// accepts only exit code 0. Raises WindowsInnoPolicyError.
class CreateProcessProtectedWindowsInnoRunner final : public ProtectedWindowsInnoRunner {
 public:
  // Contained in a cgroup leaf wherever this process may create one.
  CreateProcessProtectedWindowsInnoRunner() : cgroupRoot_(platform::WritableCgroupRoot()) {}
  explicit CreateProcessProtectedWindowsInnoRunner(std::string cgroupRoot)
      : cgroupRoot_(std::move(cgroupRoot)) {}
  std::string run(const ProtectedInnoRunRequest& request) override;

 private:
  std::string cgroupRoot_;
};

struct ProtectedInnoRunResult {
  std::string runIdentity;
  bool completed = false;
};

// The installer copy verified, run, and the installed identity verified, in this order.
ProtectedInnoRunResult RunProtectedInnoInstaller(const ProtectedInnoRunRequest& request,
                                                 ProtectedWindowsInnoVerifier& verifier,
                                                 ProtectedWindowsInnoRunner& runner);

// Ends whatever a dead helper's installer run of `transactionId` left in its cgroup leaf and removes the
// leaf; nothing when there is none. Recovery calls it before it judges the installed identities, so no
// installer still writes while they are read. "protected Inno process containment failed" when the leaf
// cannot be ended.
void KillLeftoverInnoInstaller(std::string_view transactionId,
                               const std::string& cgroupRoot = platform::WritableCgroupRoot());

}  // namespace hoistwarden::trust
