// A plain program in the application's place: it serves the plugin from its main thread (the runner's
// thread), makes one call through the channel registry, writes the answer and exits as soon as the
// plugin asks it to. Its exit is what the helper waits for before it commits.
//   runner_fake_app <call.json> <result.json>
// call.json: {"method", "arguments", "installRoot", "executableRelativePath", "helperPath", "version",
//             "buildNumber"[, "signer"]}
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>

#include "channel/method_channel_registry.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "support/channel_value_json.h"
#include "support/fake_helper_script.h"
#include "update_plugin/verna_lift_runner_plugin.h"

namespace glowmere::runner::testing {
namespace {

using hoistwarden::AsJsonString;
using hoistwarden::JsonValue;
using hoistwarden::RequireJsonMember;

// The runner's thread: tasks posted from any thread run here in order.
class RunnerThread {
 public:
  void post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_one();
  }

  void runUntil(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

class FixedSigner : public CallerSignerSource {
 public:
  explicit FixedSigner(std::string name) : name_(std::move(name)) {}
  std::string signerIdentity() override { return name_; }

 private:
  std::string name_;
};

int Run(const std::filesystem::path& callPath, const std::filesystem::path& resultPath) {
  std::ifstream in(callPath, std::ios::binary);
  const JsonValue call = hoistwarden::ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string method = AsJsonString(RequireJsonMember(call, "method"));

  RunnerThread runnerThread;
  bool exitRequested = false;
  std::optional<MethodResult> result;
  VernaLiftRunnerConfig config{
      .version = AsJsonString(RequireJsonMember(call, "version")),
      .buildNumber = AsJsonString(RequireJsonMember(call, "buildNumber")),
      .installRoot = AsJsonString(RequireJsonMember(call, "installRoot")),
      .executableRelativePath = AsJsonString(RequireJsonMember(call, "executableRelativePath")),
      .helperPath = AsJsonString(RequireJsonMember(call, "helperPath")),
      .postToRunnerThread = [&](std::function<void()> task) { runnerThread.post(std::move(task)); },
      .requestExit = [&] { exitRequested = true; },
      .callerSigner = nullptr,
  };
  if (const JsonValue* signer = hoistwarden::FindJsonMember(call, "signer")) {
    config.callerSigner = std::make_shared<FixedSigner>(AsJsonString(*signer));
  }

  MethodChannelRegistry registry;
  VernaLiftRunnerPlugin plugin(std::move(config));
  plugin.registerWith(registry);
  const ChannelValue arguments = FromJson(RequireJsonMember(call, "arguments"));
  MethodReply reply = [&](MethodResult answer) {
    runnerThread.post([&result, answer = std::move(answer)] { result = answer; });
  };
  if (method == "queryTransaction") {
    plugin.queryTransaction(arguments, std::move(reply));
  } else {
    registry.invoke(VernaLiftRunnerPlugin::kChannelName, {method, arguments}, std::move(reply));
  }
  runnerThread.runUntil([&] { return result.has_value(); });
  // A handed-over install is followed by the plugin's request to exit.
  const bool handedOver = method == "installUpdate" && std::holds_alternative<ChannelValue>(*result);
  if (handedOver) runnerThread.runUntil([&] { return exitRequested; });

  WriteRecordFile(
      resultPath.parent_path(), resultPath.filename().string(),
      hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject(
          {{"result", ResultToJson(*result)}, {"exitRequested", hoistwarden::MakeJsonBool(exitRequested)}})));
  return 0;
}

}  // namespace
}  // namespace glowmere::runner::testing

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: runner_fake_app <call.json> <result.json>\n";
    return 2;
  }
  try {
    return glowmere::runner::testing::Run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "runner_fake_app: " << error.what() << '\n';
    return 1;
  }
}
