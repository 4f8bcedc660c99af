/*
 * Calls the plugin in two ways: inside the test process, or through a separate fake application
 * program. InProcessPlugin configures the plugin from a scene and a site, registers it, and turns
 * each reply into a future that AwaitAnswer() waits on with a limit. RunFakeApp() passes the same
 * configuration through a JSON file, waits for the program to exit and decodes the result file it
 * wrote. Failed expectations are reported without ending the test, so the helpers also return a
 * fallback value.
 */
#include "support/plugin_call.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "support/channel_value_json.h"
#include "support/condition_wait.h"
#include "support/scratch_folder.h"

namespace glowmere::runner::testing {
namespace {

class FixedSigner : public CallerSignerSource {
 public:
  std::string signerIdentity() override { return std::string(kTestCallerSigner); }
};

// The reply shares ownership of the promise, which is move-only, so the promise outlives call() or
// query() for as long as a reply is held. A promise takes one value: replying twice would throw
// std::future_error.
MethodReply Into(std::shared_ptr<std::promise<MethodResult>> promise) {
  return [promise](MethodResult result) { promise->set_value(std::move(result)); };
}

}  // namespace

InProcessPlugin::InProcessPlugin(const InstallScene& scene, const FakeHelperSite& site) {
  // Posted tasks run at once on whichever thread posts them, as there is no runner loop here. The
  // exit hook captures `this` and counts in an atomic; plugin_ is the last member, so it is
  // destroyed before the counter and the registry.
  plugin_ = std::make_unique<VernaLiftRunnerPlugin>(VernaLiftRunnerConfig{
      .version = std::string(InstallScene::kRunningVersion),
      .buildNumber = std::string(InstallScene::kRunningBuild),
      .installRoot = scene.installRoot(),
      .executableRelativePath = std::string(InstallScene::kExecutable),
      .helperPath = site.helperPath(),
      .postToRunnerThread = [](std::function<void()> task) { task(); },
      .requestExit = [this] { ++exitRequests_; },
      .callerSigner = std::make_shared<FixedSigner>(),
  });
  plugin_->registerWith(registry_);
}

std::future<MethodResult> InProcessPlugin::call(const std::string& method, const ChannelValue& arguments) {
  auto promise = std::make_shared<std::promise<MethodResult>>();
  std::future<MethodResult> answer = promise->get_future();
  registry_.invoke(VernaLiftRunnerPlugin::kChannelName, {method, arguments}, Into(promise));
  return answer;
}

// Goes straight to the plugin's queryTransaction(), whereas call() passes through the registry by
// channel and method name.
std::future<MethodResult> InProcessPlugin::query(const ChannelValue& arguments) {
  auto promise = std::make_shared<std::promise<MethodResult>>();
  std::future<MethodResult> answer = promise->get_future();
  plugin_->queryTransaction(arguments, Into(promise));
  return answer;
}

MethodResult AwaitAnswer(std::future<MethodResult>& answer) {
  // On a timeout the future stays valid and can be awaited again. After get() it is spent, so an
  // answer that arrived must not be awaited twice.
  if (answer.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the plugin did not answer in time";
    // NotImplemented can also be a real answer; only the recorded failure tells the two apart.
    return NotImplemented{};
  }
  return answer.get();
}

PlatformError ErrorOf(const MethodResult& result) {
  if (const PlatformError* error = std::get_if<PlatformError>(&result)) return *error;
  ADD_FAILURE() << "the plugin answered without an error";
  return {};
}

FakeAppOutcome RunFakeApp(const InstallScene& scene, const FakeHelperSite& site, const FakeAppCall& call,
                          const std::filesystem::path& workFolder) {
  using hoistwarden::MakeJsonString;
  const std::filesystem::path callFile = workFolder / "call.json";
  const std::filesystem::path resultFile = workFolder / "result.json";
  WriteFileText(callFile,
                hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject({
                    {"method", MakeJsonString(call.method)},
                    {"arguments", ToJson(call.arguments)},
                    {"installRoot", MakeJsonString(scene.installRoot())},
                    {"executableRelativePath", MakeJsonString(std::string(InstallScene::kExecutable))},
                    {"helperPath", MakeJsonString(site.helperPath())},
                    {"version", MakeJsonString(std::string(InstallScene::kRunningVersion))},
                    {"buildNumber", MakeJsonString(std::string(InstallScene::kRunningBuild))},
                    {"signer", MakeJsonString(std::string(kTestCallerSigner))},
                })));
  // Only the folder changes owner, which is enough for creating result.json in it; call.json keeps
  // the owner that wrote it.
  if (call.user) {
    // The program writes its result here as the user.
    if (::chown(workFolder.c_str(), call.user->uid, call.user->gid) != 0)
      ADD_FAILURE() << "cannot hand over " << workFolder;
  }
  // Run from the work folder: a throwaway user may not reach the build tree (a clone under a private folder).
  const std::filesystem::path program = workFolder / "fake-app";
  // Overwriting lets several calls share one work folder.
  std::filesystem::copy_file(RUNNER_FAKE_APP, program, std::filesystem::copy_options::overwrite_existing);
  ProgramRun app({program.string(), callFile.string(), resultFile.string()}, call.user);
  FakeAppOutcome outcome;
  outcome.pid = app.pid();
  outcome.exitCode = app.awaitExit();
  // An empty exitCode, from a timeout, also compares unequal to 0 and lands here. The outcome then
  // keeps its pid and exit code, with the default NotImplemented result.
  if (outcome.exitCode != 0 || !std::filesystem::exists(resultFile)) {
    ADD_FAILURE() << "the fake application failed";
    return outcome;
  }
  const hoistwarden::JsonValue written = hoistwarden::ParseJson(ReadFileText(resultFile));
  outcome.result = ResultFromJson(hoistwarden::RequireJsonMember(written, "result"));
  outcome.exitRequested = hoistwarden::AsJsonBool(hoistwarden::RequireJsonMember(written, "exitRequested"));
  return outcome;
}

}  // namespace glowmere::runner::testing
