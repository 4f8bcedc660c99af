#pragma once

#include <sys/types.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "channel/method_channel_registry.h"
#include "support/fake_helper_site.h"
#include "support/install_scene.h"
#include "support/program_run.h"
#include "update_plugin/verna_lift_runner_plugin.h"

namespace glowmere::runner::testing {

// The signer a same-user request names.
inline constexpr std::string_view kTestCallerSigner = "Brightfold Inc";

// The plugin in this process, over a scene and a fake helper site; the exit hook only counts.
class InProcessPlugin {
 public:
  InProcessPlugin(const InstallScene& scene, const FakeHelperSite& site);

  std::future<MethodResult> call(const std::string& method, const ChannelValue& arguments);
  std::future<MethodResult> query(const ChannelValue& arguments);
  int exitRequests() const { return exitRequests_; }

 private:
  std::atomic<int> exitRequests_ = 0;
  MethodChannelRegistry registry_;
  std::unique_ptr<VernaLiftRunnerPlugin> plugin_;
};

// The answer, once it came; fails the test when it does not come in time.
MethodResult AwaitAnswer(std::future<MethodResult>& answer);
// The PlatformError of an answer, or fails the test.
PlatformError ErrorOf(const MethodResult& result);

// One call made by the fake application program, which exits once it has its answer (and the plugin's
// request to exit, after a handed-over install).
struct FakeAppCall {
  std::string method;
  ChannelValue arguments;
  std::optional<ThrowawayUser> user;
};

struct FakeAppOutcome {
  pid_t pid = -1;
  std::optional<int> exitCode;
  MethodResult result = NotImplemented{};
  bool exitRequested = false;
};

FakeAppOutcome RunFakeApp(const InstallScene& scene, const FakeHelperSite& site, const FakeAppCall& call,
                          const std::filesystem::path& workFolder);

}  // namespace glowmere::runner::testing
