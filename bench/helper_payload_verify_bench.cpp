// The helper's verification of an activated payload: its seal over every file and the signed
// executable's proof. bench/helper_payload_verify_compare.sh makes the payload and a test trust store,
// times sha256sum over the same files in the same run and prints the ratio; it needs a build with
// HOISTWARDEN_TEST_ROOTS, since only such a build reads a trust store other than the machine's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "transactions/payload_seal.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/retained_executable_identity.h"
#include "trust/verified_relaunch_plan.h"

namespace {

constexpr const char* kDirectoryVariable = "HELPER_PAYLOAD_BENCH_DIR";
constexpr const char* kExecutable = "bin/app";
constexpr const char* kPublisher = "Bench Publisher";

// The identity the payload has: the one a stage would have sealed.
hoistwarden::transactions::PayloadIdentity IdentityOf(const std::filesystem::path& installed) {
  hoistwarden::transactions::PayloadIdentity identity;
  identity.packageId = "com.example.glowmere";
  identity.authenticodePublisher = kPublisher;
  identity.packageIdentitySha256 = std::string(64, '1');
  identity.stageProvenanceSha256 = std::string(64, '2');
  identity.artifactSha256 = std::string(64, '3');
  identity.executableRelativePath = kExecutable;
  const hoistwarden::platform::FileHandle parent =
      hoistwarden::trust::OpenApplicationParent(installed.parent_path().string());
  std::vector<hoistwarden::platform::FileHandle> retained;
  identity.payloadSealSha256 = hoistwarden::transactions::ComputePayloadSealAtPath(
                                   parent, installed.filename().string(), identity.packageId,
                                   identity.packageIdentitySha256, identity.artifactSha256, retained)
                                   .payloadSealSha256;
  identity.executableSha256 =
      hoistwarden::trust::OpenFixedExecutable((installed / kExecutable).string()).sha256;
  return identity;
}

void Verify(benchmark::State& state, const std::filesystem::path& installed) {
  const hoistwarden::transactions::PayloadIdentity expected = IdentityOf(installed);
  hoistwarden::trust::AuthenticodeWindowsPayloadVerifier verifier(expected);
  const hoistwarden::platform::FileHandle parent =
      hoistwarden::trust::OpenApplicationParent(installed.parent_path().string());
  for (auto _ : state) {
    if (verifier.verify(parent, installed.filename().string()) != expected) {
      state.SkipWithError("the payload does not verify");
      return;
    }
    verifier.releaseRetainedHandles();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv(kDirectoryVariable);
  if (given == nullptr || *given == '\0') {
    std::cerr << kDirectoryVariable
              << " must name a payload; bench/helper_payload_verify_compare.sh makes one\n";
    return 2;
  }
  benchmark::RegisterBenchmark("VerifyActivatedPayload", Verify, std::filesystem::path(given))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
