#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/method_channel.h"

namespace glowmere::update::testing_support {

// Serves the process's channel "verna_lift" from a script while it lives: each method answers with
// its scripted result (methods without one answer NotImplemented), from a thread of its own when
// asked to. Records every call.
class ScriptedChannelHandler {
 public:
  explicit ScriptedChannelHandler(bool answerFromOwnThread = false);
  ~ScriptedChannelHandler();
  ScriptedChannelHandler(const ScriptedChannelHandler&) = delete;
  ScriptedChannelHandler& operator=(const ScriptedChannelHandler&) = delete;

  void answer(const std::string& method, runner::MethodResult result);
  // Computes the answer from the call, on the answering thread.
  void answerWith(const std::string& method,
                  std::function<runner::MethodResult(const runner::MethodCall&)> answer);
  // The method answers NotImplemented again.
  void forget(const std::string& method);
  std::vector<runner::MethodCall> calls() const;
  std::vector<runner::MethodCall> callsOf(const std::string& method) const;

 private:
  void handle(const runner::MethodCall& call, runner::MethodReply reply);

  const bool answerFromOwnThread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::function<runner::MethodResult(const runner::MethodCall&)>> answers_;
  std::vector<runner::MethodCall> calls_;
  std::vector<std::thread> threads_;
};

}  // namespace glowmere::update::testing_support
