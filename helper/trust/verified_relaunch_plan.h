#pragma once

#include <string>

#include "platform/file_handle.h"
#include "transactions/payload_identity.h"
#include "transactions/windows_install_payload_verifier.h"
#include "trust/windows_process_launcher.h"

namespace hoistwarden::trust {

// Opens the folder that holds the installed directory: a directory, reached without following a link
// as its last component. Raises WindowsRelaunchError.
platform::FileHandle OpenApplicationParent(const std::string& path);

// Starts the application only after its installed directory was proven to hold the expected payload
// and the executable about to run was proven again on its own, by its final path. The verifier and
// the launcher are borrowed; the verifier keeps what it checked open until its owner releases it.
class VerifiedRelaunchPlan {
 public:
  VerifiedRelaunchPlan(transactions::PayloadIdentity expected,
                       transactions::WindowsInstallPayloadVerifier& verifier,
                       WindowsProcessLauncher& launcher)
      : expected_(std::move(expected)), verifier_(verifier), launcher_(launcher) {}

  // Verifies `installedDirectory` and launches its executable from the verified descriptor. Raises
  // WindowsRelaunchError (or the error of a check it relies on); nothing starts after a failure.
  void VerifyRelaunchExecutable(const std::string& installedDirectory);

 private:
  transactions::PayloadIdentity expected_;
  transactions::WindowsInstallPayloadVerifier& verifier_;
  WindowsProcessLauncher& launcher_;
};

}  // namespace hoistwarden::trust
