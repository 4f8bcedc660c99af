/*
 * Prepares a folder in which the fake helper can run and gives tests access to the records that
 * appear there. The constructor copies the helper program, writes its policy and stores a default
 * script; a test may then replace the script before starting the helper. The folder is the only
 * shared state: record() looks once, awaitRecord() polls through it, and awaitHelperPid() parses
 * the start record.
 */
#include "support/fake_helper_site.h"

#include <gtest/gtest.h>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "support/condition_wait.h"
#include "support/scratch_folder.h"

namespace glowmere::runner::testing {
namespace {

using hoistwarden::MakeJsonArray;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;

// The release key of the committed descriptor vectors.
constexpr std::string_view kReleaseKeyId = "release-ecb9e935f082a387db063fd8";
constexpr std::string_view kReleaseKeyBase64 = "/nG1q6DUUrRsHZAqGmKcZU2486fzxq9lH8O5PIxuNZc=";

// The helper signer is a dummy value of 64 'c' characters, while the ids and the application
// signer come from the header's constants, so tests can refer to the same values.
std::string PolicyText() {
  const auto text = [](std::string_view value) { return MakeJsonString(std::string(value)); };
  return hoistwarden::SerializeCanonicalJson(MakeJsonObject({
      {"policyVersion", MakeJsonInteger(1)},
      {"policyId", text(kTestPolicyId)},
      {"applicationPackageId", text(kTestPackageId)},
      {"helperServiceId", text("hoistwarden")},
      {"allowedApplicationSigner",
       MakeJsonObject({{"kind", text("authenticodePublisher")}, {"value", text(kTestApplicationSigner)}})},
      {"allowedHelperSigner",
       MakeJsonObject({{"kind", text("sha256")}, {"value", text(std::string(64, 'c'))}})},
      {"allowedTargetClasses", MakeJsonArray({text("applicationDirectory"), text("sameUserWritable")})},
      {"allowedInstallRoots", MakeJsonArray({text("/opt/glowmere")})},
      {"releaseRootPublicKeys",
       MakeJsonArray({MakeJsonObject({{"keyId", text(kReleaseKeyId)},
                                      {"algorithm", text("ed25519")},
                                      {"publicKeyBase64", text(kReleaseKeyBase64)}})})},
      {"allowedStrategies", MakeJsonArray({MakeJsonObject({{"strategy", text("directoryReplace")},
                                                           {"provider", text("platformDirectory")}})})},
      {"minimumHelperProtocolVersion", MakeJsonInteger(1)},
  }));
}

}  // namespace

FakeHelperSite::FakeHelperSite(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  // Without an overwrite option this throws if the helper is already there, so each site needs a
  // folder that has not held one before.
  std::filesystem::copy_file(RUNNER_FAKE_HELPER, helperPath());
  WriteFileText(folder_ / "verna_lift_helper_policy.json", PolicyText() + "\n");
  setScript({});
}

void FakeHelperSite::openConnectGate() const {
  WriteFileText(folder_ / fake_helper_file::kConnectGate, "open");
}

// An empty optional means that the file does not exist; an empty file gives an empty string
// instead.
std::optional<std::string> FakeHelperSite::record(std::string_view name) const {
  const std::filesystem::path path = folder_ / name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  return ReadFileText(path);
}

std::string FakeHelperSite::awaitRecord(std::string_view name) const {
  // ADD_FAILURE does not end the test, so the caller goes on with "" and has to cope with it.
  if (!WaitUntil([&] { return record(name).has_value(); })) {
    ADD_FAILURE() << "the fake helper wrote no " << name;
    return "";
  }
  return *record(name);
}

pid_t FakeHelperSite::awaitHelperPid() const {
  const std::string started = awaitRecord(fake_helper_file::kStarted);
  // Stops before parsing an empty text. Check for -1 before passing the result to kill(), where -1
  // addresses every process the caller may signal.
  if (started.empty()) return -1;
  return static_cast<pid_t>(
      hoistwarden::AsJsonInteger(hoistwarden::RequireJsonMember(hoistwarden::ParseJson(started), "pid")));
}

}  // namespace glowmere::runner::testing
