#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel/method_channel.h"
#include "channel/method_channel_registry.h"

namespace glowmere::runner {

// Where a same-user install request takes the caller's signer from: the signer name that the
// running application's code signature carries.
class CallerSignerSource {
 public:
  virtual ~CallerSignerSource() = default;
  virtual std::string signerIdentity() = 0;
};

struct VernaLiftRunnerConfig {
  // The running application's version and build number, as texts.
  std::string version;
  std::string buildNumber;
  // The installed application's folder, and the executable's path relative to it ("bin/app").
  std::string installRoot;
  std::string executableRelativePath;
  // The install helper, an absolute path (DefaultHelperPath in production); never looked up in PATH.
  std::string helperPath;
  // Runs a task on the runner's own thread, in the order posted.
  std::function<void(std::function<void()>)> postToRunnerThread;
  // Asks the runner to exit; run on the runner's thread once an install has been handed to the
  // helper, which installs after this process has exited.
  std::function<void()> requestExit;
  // Needed by same-user installs only.
  std::shared_ptr<CallerSignerSource> callerSigner;
};

// The application's folder and "/hoistwarden".
std::string DefaultHelperPath();

// The updater plugin behind the channel "verna_lift". "getCurrentVersionInfo" and "getCurrentVersion"
// answer at once; "installUpdate" and "resolvePendingInstallTransactionAfterExit" run on a worker
// thread of their own and answer from it; any other method answers NotImplemented.
class VernaLiftRunnerPlugin {
 public:
  static constexpr std::string_view kChannelName = "verna_lift";

  explicit VernaLiftRunnerPlugin(VernaLiftRunnerConfig config);
  // Unregisters, then waits for the operations still running.
  ~VernaLiftRunnerPlugin();
  VernaLiftRunnerPlugin(const VernaLiftRunnerPlugin&) = delete;
  VernaLiftRunnerPlugin& operator=(const VernaLiftRunnerPlugin&) = delete;

  // Serves the channel "verna_lift" of `registry`, which must outlive the plugin.
  void registerWith(MethodChannelRegistry& registry);
  void handle(const MethodCall& call, MethodReply reply);
  // The status of a transaction, answered like "resolvePendingInstallTransactionAfterExit" but
  // without asking the helper to resolve anything: it answers and ends.
  void queryTransaction(const ChannelValue& arguments, MethodReply reply);

 private:
  class Reply;

  void startOperation(MethodReply reply, std::function<void(Reply&)> operation);
  void installUpdate(const ChannelValue& arguments, Reply& reply);
  void requestStatus(std::string_view operation, const ChannelValue& arguments, Reply& reply);

  const VernaLiftRunnerConfig config_;
  MethodChannelRegistry* registry_ = nullptr;
  std::mutex workersMutex_;
  std::vector<std::thread> workers_;
};

}  // namespace glowmere::runner
