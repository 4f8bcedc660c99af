/*
 * Runs a restaged installer in a named container and accepts the run only when the installed
 * result verifies. RunProtectedInnoInstaller sets the order: validate the request, verify the
 * installer, run it, verify what it installed. The concrete runner does not lean on that first
 * verification; it opens the installer itself, proves the open descriptor and hands that
 * descriptor to the contained run. The container name comes from the transaction id inside the
 * installer's file name, so KillLeftoverInnoInstaller can find the same container later from the
 * id alone.
 */
#include "trust/protected_inno_runner.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/text_validators.h"
#include "platform/executable_file_calls.h"
#include "transactions/pinned_directory.h"
#include "transactions/windows_transaction_journal_error.h"
#include "trust/inno_installer_arguments.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_trust_error.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {
namespace {

// The leaf prefix and suffix must stay equal to those of the restaged copy, because the
// transaction id is cut out from between them.
constexpr std::string_view kInstallerLeafPrefix = ".verna-lift-inno-";
constexpr std::string_view kInstallerLeafSuffix = ".exe";
constexpr std::string_view kContainerPrefix = "verna-lift-inno-";
constexpr std::string_view kRunIdentityPrefix = "inno-process:";

// "verna-lift-inno-<txid>" for a transaction id; empty for anything else.
std::string ContainerName(std::string_view transactionId) {
  // The id becomes part of a container name, so only the strict UUID form passes. Any other text
  // gives an empty name, which both callers turn into an error before they touch a container.
  return core::IsLowercaseUuid4(transactionId) ? std::string(kContainerPrefix) + std::string(transactionId)
                                               : std::string();
}

// The transaction id the restaged installer's leaf carries.
std::string_view TransactionOfInstaller(std::string_view leaf) {
  // The prefix ends in "-" and the suffix starts with ".", so the two cannot overlap and the cuts
  // below never run past the end. The bare leaf ".verna-lift-inno-.exe" passes this test with an
  // empty id, which ContainerName then refuses.
  if (!leaf.starts_with(kInstallerLeafPrefix) || !leaf.ends_with(kInstallerLeafSuffix)) {
    return {};
  }
  leaf.remove_prefix(kInstallerLeafPrefix.size());
  leaf.remove_suffix(kInstallerLeafSuffix.size());
  return leaf;
}

// The installer file opened once and proven, on that descriptor, to be the signed copy the request
// names: it is executed from this descriptor, never again by path.
platform::OwnedHandle OpenVerifiedInstaller(const ProtectedInnoRunRequest& request) {
  platform::OwnedHandle installer;
  if (platform::OpenRegularFileNoFollow(request.installerPath, installer) != 0) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kCreateProcessFailed);
  }
  // The identity is captured from the open descriptor, so the file that is judged here is the file
  // that is executed later, even if the path is given to another file in between.
  const RetainedExecutableIdentity identity =
      CaptureExecutableIdentity(installer.get(), request.installerPath);
  const std::vector<std::string>& allowlist = request.expectation.signerCertificateSha256;
  // A trusted signature, the staged digest and a listed signer must all hold. An empty allow-list
  // therefore refuses every installer.
  if (!identity.authenticodeTrusted || identity.sha256 != request.installerSha256 ||
      std::find(allowlist.begin(), allowlist.end(), identity.signerCertificateSha256) == allowlist.end()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kAuthenticodeMismatch);
  }
  return installer;
}

}  // namespace

std::string CreateProcessProtectedWindowsInnoRunner::run(const ProtectedInnoRunRequest& request) {
  request.validate();
  std::vector<std::string> arguments =
      BuildInnoInstallerArguments(request.expectation, request.targetPath, request.targetParent);
  // The path goes in front of the built arguments, where a program expects its own name. It does
  // not choose what runs; the descriptor does.
  arguments.insert(arguments.begin(), request.installerPath);
  // The id is a view into the temporary path, which lives until the end of this statement.
  // ContainerName copies it into its own string before then.
  const std::string container =
      ContainerName(TransactionOfInstaller(std::filesystem::path(request.installerPath).filename().native()));
  if (container.empty()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kJobCreationFailed);
  }
  const platform::OwnedHandle installer = OpenVerifiedInstaller(request);
  // Declared outside the try block because the run receives only a raw descriptor: this pin and
  // the installer handle must both stay open until RunContainedProgram returns.
  transactions::PinnedDirectory workingDirectory;
  try {
    workingDirectory = transactions::PinDirectoryPath(request.targetParent);
  } catch (const transactions::WindowsTransactionJournalError&) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kCreateProcessFailed);
  }

  const platform::ContainedRun run =
      platform::RunContainedProgram({.executable = installer.get(),
                                     .arguments = std::move(arguments),
                                     .workingDirectory = workingDirectory.handle.descriptor(),
                                     .cgroupRoot = cgroupRoot_,
                                     .name = container});
  // The failing cases have no break, as each relies on its throwing call not to return.
  switch (run.failedStep) {
    case platform::ContainedRunStep::container:
      ThrowWindowsInnoPolicyError(inno_policy_message::kJobCreationFailed);
    case platform::ContainedRunStep::start:
      ThrowWindowsInnoPolicyError(inno_policy_message::kCreateProcessFailed);
    case platform::ContainedRunStep::placement:
      ThrowWindowsInnoPolicyError(inno_policy_message::kContainmentFailed);
    case platform::ContainedRunStep::none:
      break;
  }
  // The exit code counts only for a process that really exited, so one that ended in another way
  // fails even if its code reads 0.
  if (!run.exited || run.exitCode != 0) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kInstallerFailed);
  }
  return std::string(kRunIdentityPrefix) + std::to_string(run.processId);
}

ProtectedInnoRunResult RunProtectedInnoInstaller(const ProtectedInnoRunRequest& request,
                                                 ProtectedWindowsInnoVerifier& verifier,
                                                 ProtectedWindowsInnoRunner& runner) {
  request.validate();
  verifier.verifyInstaller(request);
  std::string runIdentity = runner.run(request);
  // The runner is an interface, so its answer is checked here: a run without an identity counts as
  // failed.
  if (runIdentity.empty()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kTransactionIdentityMissing);
  }
  // Exit code 0 is only the installer's own word. The completed flag is set after this check has
  // passed, and a failed check leaves by exception without a result.
  verifier.verifyInstalledIdentity(request);
  return {std::move(runIdentity), true};
}

void KillLeftoverInnoInstaller(std::string_view transactionId, const std::string& cgroupRoot) {
  const std::string container = ContainerName(transactionId);
  if (container.empty() || platform::KillContainerLeftovers(cgroupRoot, container) != 0) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kContainmentFailed);
  }
}

}  // namespace hoistwarden::trust
