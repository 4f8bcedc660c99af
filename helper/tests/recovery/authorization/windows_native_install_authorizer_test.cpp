/*
 * Runs requests for a protected install through WindowsNativeInstallAuthorizer and checks the
 * refusal message and the exact event ids of each. The fixture builds one consistent set of
 * inputs: a sealed stage with the signed release manifest, a request bound to it by hashes, and a
 * policy holding the release key. Each row then changes a copy of that request, so the message and
 * events show which check stopped it. The default platform is linux, where even the unchanged
 * request is refused; the last test passes "windows" to get further.
 */
#include "recovery/authorization/windows_native_install_authorizer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/native_install_authorization_error.h"
#include "core/staged_update_fixture.h"
#include "error_message.h"
#include "recording_event_sink.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"

namespace hoistwarden::recovery {
namespace {

using core::NativeInstallAuthorizationError;
using testing::ErrorMessage;
using testing::InstallRequestWorld;

constexpr const char* kReleaseKeyId = "release-ecb9e935f082a387db063fd8";

// Read in binary so that hashes and signatures cover the exact bytes. A missing file records a
// failure but does not stop the caller, which gets an empty string.
std::string ReadVector(const std::string& relative) {
  std::ifstream in(std::filesystem::path(GLOWMERE_TESTDATA_DIR) / "release" / relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A protected authorization of the installed application's request, from a stage holding the signed
// installer descriptor of the release vectors (a "windows" descriptor) and a staged installer.
class ProtectedAuthorizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    manifest_ = ReadVector("inno-windows/release.json");
    // One hash ties the inputs together: the stage identity, the desired identity and the signed
    // descriptor all carry it. Changing the manifest in one place only would break that binding.
    const std::string manifestSha256 = testing::TestSha256Hex(manifest_);
    stage_.identity.packageId = testing::kInstallPackage;
    stage_.identity.descriptorSha256 = manifestSha256;
    stage_.identity.artifactSha256 = kInstallerSha256;
    stage_.write(core::kReleaseManifestName, manifest_);
    stage_.write(kStagedInstallerName, "the staged installer");
    // The identity and both files are in place before sealing, and the request takes markerSha256
    // only afterwards, so it describes the finished stage.
    stage_.seal();
    // The application's stage is its user's own folder.
    ::chown(stage_.root().c_str(), world_.user().uid(), world_.user().gid());

    request_ = world_.request();
    request_.strategy = "verifiedInstallerHandoff";
    request_.provider = "windowsInno";
    request_.desiredIdentity = {"1.4.0", 140, manifestSha256};
    // The request carries the hash of the stage's nonce, not the nonce itself. The artifact hash
    // is the one written into the stage identity, so the two agree.
    request_.stage = {stage_.root().string(), testing::TestSha256Hex(stage_.identity.nonce),
                      stage_.markerSha256(), kInstallerSha256, 52428800};
    request_.signedDescriptor = {manifestSha256, "ed25519", kReleaseKeyId,
                                 ReadVector("inno-windows/signature.b64")};
  }

  // Keeps the world's texts and install roots but brings its own release key, target classes and
  // strategies. The third default pair joins directoryReplace with windowsInno and is needed by
  // the row for a pair of neither kind: were it not allowed here, that request would count as
  // exceeding the policy instead.
  trust::WindowsHelperPolicy policy(std::vector<core::AllowedStrategy> strategies = {
                                        {"directoryReplace", "platformDirectory"},
                                        {"verifiedInstallerHandoff", "windowsInno"},
                                        {"directoryReplace", "windowsInno"}}) const {
    const trust::WindowsHelperPolicy sealed = world_.policy();
    return trust::WindowsHelperPolicy(
        sealed.texts(), sealed.installRoots(), {"applicationDirectory", "sameUserWritable"},
        {{kReleaseKeyId, "ed25519", ReadVector("inno-windows/public_key.b64")}}, std::move(strategies), 1);
  }

  trust::ProtectedHelperEndpointRecord endpoint() const {
    // The ids and the helper hash come from the world's policy, whose texts policy() reuses as
    // well, so the endpoint and the policy agree.
    const trust::WindowsHelperPolicy sealed = world_.policy();
    const trust::WindowsHelperPolicyTexts& texts = sealed.texts();
    return {1,
            texts.policyId,
            texts.applicationPackageId,
            texts.helperServiceId,
            "/opt/verna-lift/hoistwarden",
            "/opt/verna-lift/verna_lift_helper_policy.json",
            texts.helperSha256,
            std::string(64, 'b')};
  }

  // The error message and the event ids an authorization reports.
  struct Outcome {
    std::string error;
    std::vector<std::uint32_t> events;
  };
  Outcome authorize(const core::NativeInstallRequestV1& request,
                    const std::string& platform = "linux") const {
    // Each call makes its own sink and authorizer, so no events or state carry over from one
    // request to the next. The sink comes first so that it is in place before the authorizer runs.
    testing::RecordingEventSink sink;
    trust::CallerProgramMeasurement callerProgram;
    WindowsNativeInstallAuthorizer authorizer(policy(), endpoint(), world_.caller(), callerProgram, platform);
    Outcome outcome;
    outcome.error = ErrorMessage<std::exception>([&] { authorizer.authorize(request); });
    for (const testing::RecordedEvent& event : sink.events) {
      outcome.events.push_back(event.id);
    }
    return outcome;
  }

  static constexpr const char* kInstallerSha256 =
      "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";

  InstallRequestWorld world_;
  testing::StagedUpdate stage_;
  std::string manifest_;
  core::NativeInstallRequestV1 request_;
};

TEST_F(ProtectedAuthorizerTest, RefusesAnInvalidCallerOrAPortablePolicyAtConstruction) {
  trust::CallerProgramMeasurement callerProgram;
  // The value -1 is no open descriptor, so the constructor has to refuse it before any request
  // arrives.
  EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>(
                [&] { WindowsNativeInstallAuthorizer(policy(), endpoint(), -1, callerProgram); }),
            protected_authorizer_message::kCallerInvalid);
  EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] {
              // A portable policy gives the same message as an invalid caller, so the text does
              // not tell the two causes apart.
              WindowsNativeInstallAuthorizer(world_.policy(true), endpoint(), world_.caller(), callerProgram);
            }),
            protected_authorizer_message::kCallerInvalid);
  // With a sealed policy and a real caller the same construction succeeds, and the identity it
  // reports is the helper hash that policy() took over from the world's policy.
  EXPECT_EQ(WindowsNativeInstallAuthorizer(policy(), endpoint(), world_.caller(), callerProgram)
                .helperEndpointIdentitySha256(),
            world_.policy().helperSha256());
}

TEST_F(ProtectedAuthorizerTest, RefusesEachStepWithItsMessageAndEventRows) {
  // Created for real, so that the rows staging from it are refused for the overlap and not for a
  // missing folder.
  const std::filesystem::path inside = world_.target() / "stage-inside";
  std::filesystem::create_directory(inside);
  struct Row {
    const char* name;
    std::function<void(core::NativeInstallRequestV1&)> change;
    std::string expected;
    // The ids show in order how far a request got. 1003 is absent from the rows that are refused
    // first; the id after it moves from 1048 to 1049 and 1050 as later checks refuse, and each row
    // closes with 1047.
    std::vector<std::uint32_t> events;
  };
  // Captured by reference in several rows, so it has to outlive them. One row appends "/bin/.." to
  // it: the text differs from the target but resolves to the same folder, so comparing the strings
  // alone would miss the overlap.
  const std::string target = world_.target().string();
  const std::vector<Row> rows{
      {"class sameUserWritable, before event 1003",
       [](core::NativeInstallRequestV1& r) { r.target.targetClass = "sameUserWritable"; },
       std::string(protected_authorizer_message::kExceedsPolicy),
       {1048, 1047}},
      {"a pair the policy allows that is neither kind",
       [](core::NativeInstallRequestV1& r) {
         r.strategy = "directoryReplace";
         r.provider = "windowsInno";
       },
       std::string(protected_authorizer_message::kKindInvalid),
       {1048, 1047}},
      {"protocol version 2",
       [](core::NativeInstallRequestV1& r) { r.protocolVersion = 2; },
       std::string(protected_authorizer_message::kExceedsPolicy),
       {1048, 1047}},
      {"target path is a file",
       [&](core::NativeInstallRequestV1& r) { r.target.pathHint = target + "/bin/glowmere"; },
       "target path is not a canonical directory",
       {1003, 1048, 1047}},
      {"stage inside the target",
       [&](core::NativeInstallRequestV1& r) { r.stage.pathHint = inside.string(); },
       std::string(protected_authorizer_message::kPathsOverlap),
       {1003, 1048, 1047}},
      {"target inside the stage",
       [&](core::NativeInstallRequestV1& r) { r.stage.pathHint = world_.installRoot().string(); },
       std::string(protected_authorizer_message::kPathsOverlap),
       {1003, 1048, 1047}},
      {"stage is the target",
       [&](core::NativeInstallRequestV1& r) { r.stage.pathHint = target + "/bin/.."; },
       std::string(protected_authorizer_message::kPathsOverlap),
       {1003, 1048, 1047}},
      {"name hint in other case",
       [](core::NativeInstallRequestV1& r) { r.target.targetNameHint = "glowmere"; },
       std::string(trust::install_request_message::kNameHintChanged),
       {1003, 1049, 1047}},
      {"another package in caller.packageId",
       [](core::NativeInstallRequestV1& r) { r.caller.packageId = "com.other.app"; },
       std::string(trust::install_request_message::kCallerBindingRejected),
       {1003, 1049, 1047}},
      {"identity proof of another marker",
       [](core::NativeInstallRequestV1& r) { r.target.identityProofSha256 = std::string(64, '0'); },
       std::string(trust::install_request_message::kMarkerMismatch),
       {1003, 1049, 1047}},
      // No installer route exists for this platform: the authorization core refuses the signed request.
      {"signed installer request on linux",
       [](core::NativeInstallRequestV1&) {},
       "stage, descriptor, and request binding mismatch",
       {1003, 1050, 1047}},
      // Two failing phases: the earlier reports. The caller, the target and its installed identity are
      // checked before the stage is read.
      {"a stage inside the target, sent for another package",
       [&](core::NativeInstallRequestV1& r) {
         // Earlier rows make each of these edits alone, giving kPathsOverlap for the path and
         // kCallerBindingRejected for the package. Together they must give the first.
         r.stage.pathHint = inside.string();
         r.caller.packageId = "com.other.app";
       },
       std::string(protected_authorizer_message::kPathsOverlap),
       {1003, 1048, 1047}},
      {"another marker's proof and a stage of another provenance",
       [](core::NativeInstallRequestV1& r) {
         r.target.identityProofSha256 = std::string(64, '0');
         // The altered provenance does not surface, because the marker mismatch ends the request
         // with 1049 before that.
         r.stage.provenanceSha256 = std::string(64, '0');
       },
       std::string(trust::install_request_message::kMarkerMismatch),
       {1003, 1049, 1047}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row keeps one row's change out of the next, so the rows do not depend
    // on their order.
    core::NativeInstallRequestV1 request = request_;
    row.change(request);
    const Outcome outcome = authorize(request);
    EXPECT_EQ(outcome.error, row.expected);
    EXPECT_EQ(outcome.events, row.events);
  }
}

TEST_F(ProtectedAuthorizerTest, ATestBuildForWindowsTakesTheSameRequestPastTheAuthorizationCore) {
  // Driven as a "windows" build, the signed descriptor passes; the request's executable path (the
  // application's "/" form) is not the descriptor's, so the payload step refuses it.
  const Outcome outcome = authorize(request_, "windows");
  // Event 1051 stands where the linux row has 1050, which marks that this request got past the
  // core and was stopped by the payload step.
  EXPECT_EQ(outcome.error, protected_authorizer_message::kInnoExecutableChanged);
  EXPECT_EQ(outcome.events, (std::vector<std::uint32_t>{1003, 1051, 1047}));

  // The stage and the signed descriptor are still the installer's, so asking for a directory
  // replacement breaks the binding. The core refuses it with 1050, one step earlier than the
  // request above, although the platform is "windows".
  core::NativeInstallRequestV1 zip = request_;
  zip.strategy = "directoryReplace";
  zip.provider = "platformDirectory";
  const Outcome directory = authorize(zip, "windows");
  EXPECT_EQ(directory.error, "stage, descriptor, and request binding mismatch");
  EXPECT_EQ(directory.events, (std::vector<std::uint32_t>{1003, 1050, 1047}));
}

}  // namespace
}  // namespace hoistwarden::recovery
