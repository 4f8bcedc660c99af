// The plugin in a plain program standing in for the application: the install is handed over, the
// program exits when the plugin asks it to, and only then does the helper commit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "channel/verna_lift_error_code.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/native_install_request_v1.h"
#include "core/native_install_wire_codec.h"
#include "support/channel_value_printer.h"
#include "support/fake_helper_site.h"
#include "support/install_scene.h"
#include "support/plugin_call.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

namespace core = hoistwarden::core;
namespace file = testing::fake_helper_file;
using hoistwarden::AsJsonArray;
using hoistwarden::AsJsonInteger;
using hoistwarden::AsJsonString;
using hoistwarden::JsonValue;
using hoistwarden::RequireJsonMember;
using testing::InstallScene;

// For the records that hold JSON; the authorization and outcome records are compared as plain text
// instead.
JsonValue Record(const testing::FakeHelperSite& site, std::string_view name) {
  return hoistwarden::ParseJson(site.awaitRecord(name));
}

// What the helper was started with: its path, switch, pipe and nonce.
struct StartedHelper {
  // The whole command line, with the program's path first.
  std::vector<std::string> argv;
  // Stays empty when the command line does not have the expected five entries.
  std::string nonce;
};

StartedHelper Started(const testing::FakeHelperSite& site) {
  StartedHelper started;
  const JsonValue record = Record(site, file::kStarted);
  for (const JsonValue& argument : AsJsonArray(RequireJsonMember(record, "argv"))) {
    started.argv.push_back(AsJsonString(argument));
  }
  // The five entries are path, switch, pipe name, "--nonce" and the nonce, so the nonce is at
  // index 4. With another count it is left empty, and the callers' comparison of argv reports the
  // difference instead of an index running past the end.
  if (started.argv.size() == 5) started.nonce = started.argv[4];
  return started;
}

// The expectations that differ between the protected and the same-user install; the rest of the
// request is the same for both.
struct ExpectedCaller {
  // Compared with the process id in the request and with the one in the helper's peer record.
  pid_t pid;
  // Belongs to the request's target, not to its caller section.
  std::string targetClass;
  std::string signer;
};

// Every field of the request the helper received, against values worked out here from the scene, the
// committed vectors and the fake application.
void ExpectInstallRequest(const testing::FakeHelperSite& site, const InstallScene& scene,
                          const ExpectedCaller& caller) {
  const core::NativeInstallRequestV1 request =
      core::DecodeNativeInstallRequestV1(site.awaitRecord(file::kRequest));
  // One digest serves both as the target's identity proof and as the current package identity. It
  // also holds for an installed copy without a marker, because the proof then comes from the
  // stage's marker.
  const std::string identityProof = RunnerSha256Hex(scene.identityMarkerText());
  const std::string manifestSha256 = testing::ReadReleaseVector("zip-minimal/release.sha256");
  // Ties the scene's manifest to the committed digest first, so that a scene that has drifted from
  // the vectors fails here. The same digest is expected below as the desired package identity and
  // as the descriptor's canonical digest.
  EXPECT_EQ(RunnerSha256Hex(scene.manifestText()), manifestSha256);

  EXPECT_EQ(request.schemaVersion, 1);
  EXPECT_EQ(request.protocolVersion, 1);
  EXPECT_EQ(request.transactionId, InstallScene::kTransactionId);
  EXPECT_EQ(request.policyId, testing::kTestPolicyId);
  EXPECT_EQ(request.packageId, testing::kTestPackageId);
  EXPECT_EQ(request.strategy, "directoryReplace");
  EXPECT_EQ(request.provider, "platformDirectory");

  EXPECT_EQ(request.target.targetClass, caller.targetClass);
  EXPECT_EQ(request.target.pathHint, scene.installRoot());
  EXPECT_EQ(request.target.targetNameHint, "glowmere");
  EXPECT_EQ(request.target.executableRelativePath, InstallScene::kExecutable);
  EXPECT_EQ(request.target.identityProofSha256, identityProof);

  EXPECT_EQ(request.currentIdentity.version, InstallScene::kRunningVersion);
  EXPECT_EQ(request.currentIdentity.buildNumber, 11);
  EXPECT_EQ(request.currentIdentity.packageIdentitySha256, identityProof);
  EXPECT_EQ(request.desiredIdentity.version, "1.4.0");
  EXPECT_EQ(request.desiredIdentity.buildNumber, 0);
  EXPECT_EQ(request.desiredIdentity.packageIdentitySha256, manifestSha256);

  EXPECT_EQ(request.stage.pathHint, scene.stagePath().string());
  // The request carries the SHA-256 of the stage's nonce, not the nonce itself.
  EXPECT_EQ(request.stage.ownershipNonce, RunnerSha256Hex(InstallScene::kStageNonce));
  EXPECT_EQ(request.stage.provenanceSha256, RunnerSha256Hex(scene.provenanceMarkerText()));
  EXPECT_EQ(request.stage.artifactSha256, "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7");
  EXPECT_EQ(request.stage.artifactLength, 1048576);

  EXPECT_EQ(request.signedDescriptor.canonicalSha256, manifestSha256);
  EXPECT_EQ(request.signedDescriptor.signatureAlgorithm, "ed25519");
  EXPECT_EQ(request.signedDescriptor.keyId, "release-ecb9e935f082a387db063fd8");
  // The signature is expected exactly as committed: the plugin passes it on in base64.
  EXPECT_EQ(request.signedDescriptor.signatureBase64,
            testing::ReadReleaseVector("zip-minimal/signature.b64"));

  const JsonValue peer = Record(site, file::kPeer);
  // The process id is checked from two sides: what the plugin wrote into the request and what the
  // helper recorded about its peer. Both must name the program that was run.
  EXPECT_EQ(request.caller.processId, caller.pid);
  EXPECT_EQ(AsJsonInteger(RequireJsonMember(peer, "pid")), caller.pid);
  const std::string& startIdentity = request.caller.processStartIdentity;
  // "linux:" takes 6 characters and 16 lower-case hexadecimal digits follow, which makes 22. The
  // search starts at index 6 because the prefix itself holds letters outside that set.
  EXPECT_TRUE(startIdentity.size() == 22 && startIdentity.starts_with("linux:") &&
              startIdentity.find_first_not_of("0123456789abcdef", 6) == std::string::npos)
      << startIdentity;
  // The form alone would let a wrong value through, so it must also equal the start identity in
  // the helper's own record of its peer.
  EXPECT_EQ(request.caller.processStartIdentity, AsJsonString(RequireJsonMember(peer, "startIdentity")));
  // Hashed here from the program's file, independently of the value the plugin worked out.
  EXPECT_EQ(request.caller.executableSha256, RunnerSha256Hex(testing::ReadFileText(RUNNER_FAKE_APP)));
  EXPECT_EQ(request.caller.packageId, testing::kTestPackageId);
  EXPECT_EQ(request.caller.signerIdentity, caller.signer);

  // The nonce inside the request must be the one from the command line, which binds this request
  // to this start of the helper.
  EXPECT_EQ(request.requestNonce, Started(site).nonce);
  EXPECT_FALSE(request.diagnosticsDestination.present);

  // The live checks the fake made while the application still ran.
  const JsonValue checked = Record(site, file::kCallerCheck);
  // Each field is a separate verdict, so a mismatch is reported under the name of the value that
  // did not hold.
  for (const char* field : {"processId", "startIdentity", "executableSha256"}) {
    EXPECT_TRUE(hoistwarden::AsJsonBool(RequireJsonMember(checked, field))) << field;
  }
}

// The fake application's answer to a handed-over install, and what the helper did afterwards.
void ExpectHandedOver(const testing::FakeAppOutcome& outcome, const testing::FakeHelperSite& site) {
  // A failed ASSERT leaves only this function; the calling test goes on with its own checks. The
  // message therefore carries the plugin's error, which would otherwise be lost.
  ASSERT_TRUE(std::holds_alternative<ChannelValue>(outcome.result))
      << testing::ErrorOf(outcome.result).message;
  // A handed-over install has nothing to report yet, so success is a null reply together with the
  // request to exit.
  EXPECT_TRUE(std::get<ChannelValue>(outcome.result).isNull());
  EXPECT_TRUE(outcome.exitRequested);
  // The records are awaited in the order of the exchange: authorization, then the command, then
  // the outcome.
  EXPECT_EQ(site.awaitRecord(file::kAuthorization), "authorized");
  const core::NativeInstallCommandV1 command =
      core::DecodeNativeInstallCommandV1(site.awaitRecord(file::kCommand));
  // The command names the moment of the commit: the helper must wait for the application to go,
  // and the outcome below shows that it did.
  EXPECT_EQ(command.operation, "commitAfterExit");
  EXPECT_EQ(command.transactionId, InstallScene::kTransactionId);
  // Written by the helper only once its caller has exited.
  EXPECT_EQ(site.awaitRecord(file::kOutcome), "committed");
}

// Authorization has to be switched on in the script. The other fields keep their defaults, as the
// install tests need no special status.
testing::FakeHelperScript Authorizing() {
  testing::FakeHelperScript script;
  script.authorize = true;
  return script;
}

TEST(HandedOverInstall, AProtectedInstallCommitsOnceTheApplicationHasExited) {
  if (::geteuid() != 0) {
    GTEST_SKIP()
        << "the protected road runs the helper as root: without root the plugin would start it through "
           "pkexec, which the tests never run";
  }
  testing::ScratchFolder scratch;
  const InstallScene scene(scratch.path());
  const testing::FakeHelperSite site(scratch.path() / "helper");
  // The script has to be in place before the application runs, since the helper is started during
  // that run.
  site.setScript(Authorizing());

  const testing::FakeAppOutcome outcome =
      testing::RunFakeApp(scene, site, {"installUpdate", scene.arguments(), std::nullopt}, scratch.path());
  ExpectHandedOver(outcome, site);
  const StartedHelper started = Started(site);
  // The pipe name is rebuilt from the recorded nonce, so this also proves that both arguments
  // carry the same nonce, and that nothing such as pkexec stands before the helper's path.
  EXPECT_EQ(started.argv,
            (std::vector<std::string>{site.helperPath(), "--pipe", "verna-lift-" + started.nonce, "--nonce",
                                      started.nonce}));
  // The peer is the application, which runs as root on this road.
  EXPECT_EQ(AsJsonInteger(RequireJsonMember(Record(site, file::kPeer), "uid")), 0);
  ExpectInstallRequest(site, scene,
                       {outcome.pid, "applicationDirectory", std::string(testing::kTestApplicationSigner)});
}

TEST(HandedOverInstall, ASameUserInstallRunsTheHelperAsTheUserAndCommitsOnceTheApplicationHasExited) {
  // As root the road is walked by a throwaway user; otherwise by the user running the tests.
  const std::optional<testing::ThrowawayUser> user = testing::FindThrowawayUser();
  // Only root depends on finding a free user id; anyone else walks the road as themself.
  if (::geteuid() == 0 && !user) GTEST_SKIP() << "no free user id for a throwaway user";
  testing::ScratchFolder scratch;
  // An installed copy without its identity marker: the helper adopts the stage's.
  const InstallScene scene(scratch.path(), false);
  const testing::FakeHelperSite site(scratch.path() / "helper");
  site.setScript(Authorizing());
  // Ownership is handed over last: what root creates after this would not belong to the throwaway
  // user. It must also precede the run, since who owns the install folder decides the install
  // mode.
  if (user) scratch.giveTo(user->uid, user->gid);

  const testing::FakeAppOutcome outcome =
      testing::RunFakeApp(scene, site, {"installUpdate", scene.arguments(), user}, scratch.path());
  ExpectHandedOver(outcome, site);
  const StartedHelper started = Started(site);
  EXPECT_EQ(started.argv,
            (std::vector<std::string>{site.helperPath(), "--portable-pipe", "verna-lift-" + started.nonce,
                                      "--nonce", started.nonce}));
  // Shows that the application really ran as the chosen user and not as the root that may be
  // running the tests.
  EXPECT_EQ(AsJsonInteger(RequireJsonMember(Record(site, file::kPeer), "uid")),
            user ? user->uid : ::geteuid());
  // Target class and signer both change with the mode; the process id again comes from the run
  // itself.
  ExpectInstallRequest(site, scene,
                       {outcome.pid, "sameUserWritable", std::string(testing::kTestCallerSigner)});
}

TEST(HandedOverInstall, AResolutionIsAnsweredAndTheHelperResolvesOnceTheApplicationHasExited) {
  struct Row {
    const char* name;
    // Makes the helper answer with the status of a transaction that was not asked about.
    bool wrongEcho;
  };
  for (const Row& row :
       {Row{"status of this transaction", false}, Row{"status of another transaction", true}}) {
    SCOPED_TRACE(row.name);
    // Each row gets its own folder, so a record left by the first row cannot satisfy a check in
    // the second.
    testing::ScratchFolder scratch;
    const InstallScene scene(scratch.path());
    const testing::FakeHelperSite site(scratch.path() / "helper");
    testing::FakeHelperScript script;
    // A state short of completion, so that the reply can be told apart from the helper's default
    // answer.
    script.state = "targetActivated";
    script.resultCode = "recoveryRequired";
    script.wrongStatusEcho = row.wrongEcho;
    site.setScript(script);

    const testing::FakeAppOutcome outcome = testing::RunFakeApp(
        scene, site,
        {"resolvePendingInstallTransactionAfterExit",
         ChannelValue::Map{{"transactionId", std::string(InstallScene::kTransactionId)}}, std::nullopt},
        scratch.path());
    // Only an install makes the plugin ask for the exit; here the program ends by itself after it
    // has its answer.
    EXPECT_FALSE(outcome.exitRequested);
    if (row.wrongEcho) {
      // The answer is refused although the helper did reply, because its status is about another
      // transaction.
      EXPECT_EQ(testing::ErrorOf(outcome.result).code, verna_lift_error_code::kInvalidHelperStatus);
    } else {
      ASSERT_TRUE(std::holds_alternative<ChannelValue>(outcome.result))
          << testing::ErrorOf(outcome.result).message;
      const ChannelValue& reply = std::get<ChannelValue>(outcome.result);
      // The plugin translates the helper's state: "targetActivated" with "recoveryRequired" is
      // given to the application as "prepared". The detail keeps the helper's own pair, written as
      // state/resultCode.
      EXPECT_EQ(*reply.find("state"), ChannelValue("prepared"));
      EXPECT_EQ(*reply.find("resultCode"), ChannelValue("recoveryRequired"));
      EXPECT_EQ(*reply.find("detail"), ChannelValue("targetActivated/recoveryRequired"));
    }
    // Parsed as plain JSON, because a resolution is a different message from the install request
    // that ExpectInstallRequest decodes. Both rows must have sent it.
    const JsonValue request = hoistwarden::ParseJson(site.awaitRecord(file::kRequest));
    EXPECT_EQ(AsJsonString(RequireJsonMember(request, "operation")), "resolvePendingInstallAfterExit");
    // The helper stays after answering and goes on only once the application has gone.
    EXPECT_EQ(site.awaitRecord(file::kOutcome), "resolved");
  }
}

TEST(HandedOverInstall, EveryOtherOperationWorksFromAPlainProgram) {
  testing::ScratchFolder scratch;
  const InstallScene scene(scratch.path());
  // No script is set, so the status row below relies on the default answer, "completed/completed".
  const testing::FakeHelperSite site(scratch.path() / "helper");
  const ChannelValue transaction =
      ChannelValue::Map{{"transactionId", std::string(InstallScene::kTransactionId)}};
  struct Row {
    const char* method;
    ChannelValue arguments;
    // For a status this is only the detail text; for the version calls it is the complete reply.
    ChannelValue reply;
  };
  const Row rows[] = {
      // The program passes maps on in key order.
      {"getCurrentVersionInfo", {}, ChannelValue::Map{{"buildNumber", "11"}, {"version", "1.3.0"}}},
      {"getCurrentVersion", {}, "11"},
      {"queryTransaction", transaction, "completed/completed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // All rows share one scene and one helper site, so what an earlier run leaves there is still
    // present for the later ones.
    const testing::FakeAppOutcome outcome =
        testing::RunFakeApp(scene, site, {row.method, row.arguments, std::nullopt}, scratch.path());
    ASSERT_TRUE(std::holds_alternative<ChannelValue>(outcome.result))
        << testing::ErrorOf(outcome.result).message;
    const ChannelValue& reply = std::get<ChannelValue>(outcome.result);
    // A status answer is checked by its detail, the rest whole.
    EXPECT_EQ(reply.find("detail") != nullptr ? *reply.find("detail") : reply, row.reply);
    EXPECT_FALSE(outcome.exitRequested);
  }
  // Awaited after the loop, once the status query has run. The helper ends with "answered", having
  // neither committed nor resolved anything.
  EXPECT_EQ(site.awaitRecord(file::kOutcome), "answered");
}

}  // namespace
}  // namespace glowmere::runner
