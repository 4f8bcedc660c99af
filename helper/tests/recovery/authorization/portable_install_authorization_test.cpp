/*
 * Drives the authorization of a same-user directory replacement against a real caller process,
 * user and folders, and checks the refusal message together with the event ids it leaves. The
 * fixture prepares a request that fits the portable policy; tests then spoil the request, the
 * endpoint or the folders and call authorize, which folds the error and the recorded events into
 * one string. A second test covers the input checks that the free function and the authorizer's
 * constructor share. The suite exists only in builds with test roots and needs root to run.
 */
#if HOISTWARDEN_TEST_ROOTS

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sid.h"
#include "recording_event_sink.h"
#include "recovery/authorization/portable_install_authorization.h"
#include "recovery/authorization/windows_portable_install_authorizer.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"
#include "trust/install_request_world.h"

namespace hoistwarden::recovery {
namespace {

using testing::InstallRequestWorld;

// A same-user install of the world's application: the portable policy pinning its program, the user's
// stable recovery endpoint in its home and a stage beside the install root.
class PortableInstallAuthorization : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can rely on a
  // ready world and request.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    // The application's stage is a folder of its own user's.
    std::filesystem::create_directories(stage());
    ::chown(stage().c_str(), world_.user().uid(), world_.user().gid());
    request_ = world_.request();
    request_.target.targetClass = "sameUserWritable";
    request_.stage.pathHint = stage().string();
  }

  std::filesystem::path stage() const { return world_.signing().systemRoot() / "stage"; }

  // Takes the helper hash from the policy and the SID from the user, so the endpoint fits
  // world_.policy(true) until a test alters it. Only localAppData varies between calls.
  PortableRecoveryEndpoint endpointIn(const std::filesystem::path& localAppData) const {
    const trust::WindowsHelperPolicy policy = world_.policy(true);
    return BuildPortableRecoveryEndpoint(localAppData.string(), policy, policy.helperSha256(),
                                         std::string(64, 'c'),
                                         *platform::SidToText(platform::SidOfUser(world_.user().uid())));
  }

  // "<message> <events>" of an authorization that must end before anything is prepared.
  std::string authorize(const PortableRecoveryEndpoint& endpoint) const {
    // Has to live through the whole call to receive its events. They are appended below in the
    // order they were written, so a refusal reads as its message followed by, for example, 1026
    // 1024.
    testing::RecordingEventSink sink;
    std::string outcome = "authorized";
    trust::CallerProgramMeasurement callerProgram;
    try {
      AuthorizePortableDirectoryReplacement(
          world_.policy(true), endpoint, world_.caller(), callerProgram, request_,
          [](PortableDirectoryAuthorization&&) {
            // The empty transaction only satisfies the return type; the rows expect a refusal
            // before the callback matters.
            return std::unique_ptr<core::NativeInstallPreparedTransactionV1>();
          });
    } catch (const std::exception& error) {
      outcome = error.what();
    }
    for (const testing::RecordedEvent& event : sink.events) {
      outcome += " " + std::to_string(event.id);
    }
    return outcome;
  }

  // Runs the application directly from the target, as a same-user install requires.
  void runFromTargetRoot() {
    world_.installProgram(world_.target() / "glowmere");
    // The assertion returns from this helper alone, so a failed start is recorded but the calling
    // test goes on.
    ASSERT_TRUE(world_.startCaller(world_.target() / "glowmere"));
    // Taken afresh for the new caller, which drops the earlier edits, so the class, the program
    // path and the stage have to be set again.
    request_ = world_.request();
    request_.target.targetClass = "sameUserWritable";
    request_.target.executableRelativePath = "glowmere";
    request_.stage.pathHint = stage().string();
  }

  InstallRequestWorld world_;
  core::NativeInstallRequestV1 request_;
};

TEST_F(PortableInstallAuthorization, RefusesEachRowWithItsEvents) {
  // The rows run in order on shared state: edits to request_ and to ownership on disk carry over
  // to later rows, so moving a row changes what it tests.
  const PortableRecoveryEndpoint endpoint = endpointIn(world_.user().home() / ".local/share");
  {
    SCOPED_TRACE("another provider, even one the policy would allow");
    request_.provider = "platformFile";
    EXPECT_EQ(authorize(endpoint),
              "portable Windows provider exceeds same-user directory authority 1026 1024");
    // Put back so that the next row fails on the overlap and not on the provider.
    request_.provider = "platformDirectory";
  }
  {
    SCOPED_TRACE("the stable host inside the target");
    // Only the endpoint differs here: its data folder lies under the very target that the install
    // would replace.
    EXPECT_EQ(authorize(endpointIn(world_.target() / "data")),
              "portable recovery host overlaps a mutation root 1003 1026 1024");
  }
  {
    SCOPED_TRACE("a caller that runs from target/bin");
    EXPECT_EQ(authorize(endpoint),
              "portable target is not the exact writable caller application root 1003 1032 1028 1024");
  }
  runFromTargetRoot();
  {
    SCOPED_TRACE("no write access to the target's parent");
    // The message is the same as in the previous row, so only the events tell the two apart: 1041
    // and 1034 stand where 1032 stood.
    EXPECT_EQ(authorize(endpoint),
              "portable target is not the exact writable caller application root 1003 1041 1034 1028 1024");
  }
  {
    SCOPED_TRACE("a writable parent, a stage without provenance");
    ::chown(world_.installRoot().c_str(), world_.user().uid(), world_.user().gid());
    // With the user owning the parent, the refusal of the previous row no longer applies and the
    // check reaches the stage. Only the event ids are compared, since the message is not what this
    // row fixes.
    const std::string outcome = authorize(endpoint);
    EXPECT_TRUE(outcome.ends_with(" 1003 1042 1029 1024")) << outcome;
  }
  // Two failing phases: the earlier reports. Unlike a protected install, the target's identity is proven
  // only after the stage's signature, since a target without a marker adopts the stage's.
  {
    SCOPED_TRACE("another marker's proof and a stage without provenance");
    // The events stay those of the row before, which shows that the stage is judged ahead of the
    // proof. The wrong proof remains set for the next row.
    request_.target.identityProofSha256 = std::string(64, '0');
    const std::string outcome = authorize(endpoint);
    EXPECT_TRUE(outcome.ends_with(" 1003 1042 1029 1024")) << outcome;
  }
  {
    SCOPED_TRACE("a stage inside the target, sent for another package");
    const std::filesystem::path inside = world_.target() / "stage-inside";
    std::filesystem::create_directory(inside);
    // The folder really exists, so the overlap is what gets reported, ahead of the foreign package
    // and of the wrong proof left from the previous row.
    request_.stage.pathHint = inside.string();
    request_.caller.packageId = "com.other.app";
    EXPECT_EQ(authorize(endpoint), "stage and target paths overlap 1003 1026 1024");
  }
}

TEST_F(PortableInstallAuthorization, RequiresAPortablePolicyOfTheEndpointsHelper) {
  const PortableRecoveryEndpoint endpoint = endpointIn(world_.user().home() / ".local/share");
  // The accepted combination comes first; each refusal below changes one input of it: the policy,
  // the caller or the endpoint's helper hash.
  EXPECT_NO_THROW(RequirePortableAuthorizerInputs(world_.policy(true), endpoint, world_.caller()));
  const std::string invalid = "portable named-pipe caller or policy is invalid";
  const auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(
      message([&] { RequirePortableAuthorizerInputs(world_.policy(false), endpoint, world_.caller()); }),
      invalid);
  EXPECT_EQ(message([&] { RequirePortableAuthorizerInputs(world_.policy(true), endpoint, -1); }), invalid);
  PortableRecoveryEndpoint otherHelper = endpoint;
  // Has the usual 64 hex digits, so it is refused for differing from the policy's hash and not for
  // its form.
  otherHelper.helperSha256 = std::string(64, 'd');
  EXPECT_EQ(
      message([&] { RequirePortableAuthorizerInputs(world_.policy(true), otherHelper, world_.caller()); }),
      invalid);

  SCOPED_TRACE("the authorizer checks the same at construction and reports the policy's helper");
  trust::CallerProgramMeasurement callerProgram;
  // Constructing the authorizer is enough to throw; no request is passed to it.
  EXPECT_EQ(message([&] {
              WindowsPortableInstallAuthorizer(world_.policy(true), otherHelper, world_.caller(),
                                               callerProgram);
            }),
            invalid);
  const WindowsPortableInstallAuthorizer authorizer(world_.policy(true), endpoint, world_.caller(),
                                                    callerProgram);
  EXPECT_EQ(authorizer.helperEndpointIdentitySha256(), world_.policy(true).helperSha256());
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
