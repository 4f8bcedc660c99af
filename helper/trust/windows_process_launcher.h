#pragma once

#include <string>
#include <vector>

#include "platform/access_check.h"

namespace hoistwarden::trust {

// Starts the application once, from the program file that was just verified: `verifiedExecutable` is
// that file's descriptor and `executablePath` its final path, the started program's only argument.
// The application is not waited for and shares no descriptor with the helper. Failures raise
// WindowsRelaunchError; a program that did not start is never reported as started.
class WindowsProcessLauncher {
 public:
  virtual ~WindowsProcessLauncher() = default;
  virtual void launch(const std::string& executablePath, int verifiedExecutable) = 0;
};

// The environment of a relaunched application: `source` without any "VERNA_LIFT_RESTARTED" entry (by
// exact name), with "VERNA_LIFT_RESTARTED=1" added, sorted bytewise.
std::vector<std::string> BuildRelaunchEnvironment(std::vector<std::string> source);

// Starts the application as the user who ran the caller, with that user's session: credentials and
// session variables are captured from the caller at construction, while it lives (a pidfd, borrowed).
// Failures of the capture report "portable caller token failure" when the policy is portable.
class CallerTokenWindowsLauncher final : public WindowsProcessLauncher {
 public:
  CallerTokenWindowsLauncher(int callerProcess, bool portablePolicy);
  void launch(const std::string& executablePath, int verifiedExecutable) override;

 private:
  platform::CredentialSnapshot credentials_;
  std::vector<std::string> sessionVariables_;
};

// Starts the application as the helper's own user, with the helper's own environment.
class CreateProcessWindowsLauncher final : public WindowsProcessLauncher {
 public:
  void launch(const std::string& executablePath, int verifiedExecutable) override;
};

}  // namespace hoistwarden::trust
