#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/payload_content_measurements.h"
#include "transactions/payload_identity.h"
#include "transactions/windows_install_payload_verifier.h"

namespace hoistwarden::trust {

// The executable path of a payload identity, '\' read as '/': not empty, no leading or trailing '/',
// no ':' or NUL, and no segment that is empty, "." or "..", or ends in a dot or a blank. Raises
// WindowsRelaunchError "stage provenance path rejected".
void ValidatePayloadRelativePath(std::string_view utf8);

// A publisher name in the form signer names are compared in: strict, non-empty UTF-8, unchanged.
// Raises WindowsRelaunchError "invalid payload UTF-8".
std::string WidenPayloadText(std::string_view utf8);

// What a verifier of a payload the helper restaged itself may reuse: the measurements of the walk
// that sealed the root-owned payload, and the name it is installed under. The first verification under
// that name reads every file again, since the activated payload is proven from its bytes; every other
// verification reads only the files that changed since they were measured.
struct RestagedPayloadReadings {
  transactions::PayloadContentMeasurements measured;
  std::string installedName;
};

// Proves that an installed directory holds exactly the expected payload: its seal, and a sealed,
// signed executable of the expected publisher and digest. What it checked stays open until released.
// Without readings every verification reads every file.
class AuthenticodeWindowsPayloadVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  explicit AuthenticodeWindowsPayloadVerifier(transactions::PayloadIdentity expected)
      : expected_(std::move(expected)) {}
  AuthenticodeWindowsPayloadVerifier(transactions::PayloadIdentity expected, RestagedPayloadReadings readings)
      : expected_(std::move(expected)), readings_(std::move(readings)) {}

  // The observed identity; raises WindowsRelaunchError, or the error of the seal or trust check.
  transactions::PayloadIdentity verify(const platform::FileHandle& directory, std::string_view name) override;
  void releaseRetainedHandles() override { retained_.clear(); }

 private:
  // The measurements this verification may use and add to; null without readings.
  transactions::PayloadContentMeasurements* measurementsFor(std::string_view name);

  transactions::PayloadIdentity expected_;
  std::optional<RestagedPayloadReadings> readings_;
  bool installedRead_ = false;  // a verification under the installed name has succeeded
  std::vector<platform::FileHandle> retained_;
};

// Opens the payload's executable below `directory`/`name` for reading, refusing links at every step.
platform::FileHandle OpenPayloadExecutable(const platform::FileHandle& directory, std::string_view name,
                                           std::string_view relativePath);

}  // namespace hoistwarden::trust
