#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/payload_content_measurements.h"
#include "transactions/payload_identity.h"
#include "transactions/windows_install_payload_verifier.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::trust {

// The executable path of a payload identity, '\' read as '/': not empty, no leading or trailing '/',
// no ':' or NUL, and no segment that is empty, "." or "..", or ends in a dot or a blank. Raises
// WindowsRelaunchError "stage provenance path rejected".
void ValidatePayloadRelativePath(std::string_view utf8);

// A publisher name in the form signer names are compared in: strict, non-empty UTF-8, unchanged.
// Raises WindowsRelaunchError "invalid payload UTF-8".
std::string WidenPayloadText(std::string_view utf8);

// What a verifier of a payload the helper restaged itself may reuse: the measurements of the walk
// that sealed the root-owned (or the caller's own) payload, and the identity of its executable once a
// verification captured it. Each stands for its file while the file is the same object with the same
// length and status change time, wherever its directory was moved since, activation included: a
// verification reads only what changed.
struct RestagedPayloadReadings {
  transactions::PayloadContentMeasurements measured;
  std::optional<RetainedExecutableIdentity> executable;
};

// Proves that an installed directory holds exactly the expected payload: its seal, and a sealed,
// signed executable of the expected publisher and digest. What it checked stays open until released.
// Without readings every verification reads every file.
class AuthenticodeWindowsPayloadVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  explicit AuthenticodeWindowsPayloadVerifier(transactions::PayloadIdentity expected)
      : expected_(std::move(expected)) {}
  AuthenticodeWindowsPayloadVerifier(transactions::PayloadIdentity expected,
                                     transactions::PayloadContentMeasurements measured)
      : expected_(std::move(expected)), readings_(RestagedPayloadReadings{std::move(measured), {}}) {}

  // The observed identity; raises WindowsRelaunchError, or the error of the seal or trust check.
  transactions::PayloadIdentity verify(const platform::FileHandle& directory, std::string_view name) override;
  void releaseRetainedHandles() override { retained_.clear(); }

 private:
  // The identity of the open executable at `finalPath`: the one measured, while the file is still the
  // measured one, else captured, which reads it whole.
  RetainedExecutableIdentity executableIdentity(const platform::FileHandle& executable,
                                                const std::string& finalPath);

  transactions::PayloadIdentity expected_;
  std::optional<RestagedPayloadReadings> readings_;
  std::vector<platform::FileHandle> retained_;
};

// Opens the payload's executable below `directory`/`name` for reading, refusing links at every step.
platform::FileHandle OpenPayloadExecutable(const platform::FileHandle& directory, std::string_view name,
                                           std::string_view relativePath);

}  // namespace hoistwarden::trust
