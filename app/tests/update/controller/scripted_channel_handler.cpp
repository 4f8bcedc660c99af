/*
 * Registers itself as the handler of one method channel for as long as it lives and answers
 * incoming calls from a table of functions keyed by method name. A call is recorded first, then
 * its answer is looked up and run, either on the calling thread or on a new one. One mutex guards
 * the table, the record and the list of threads.
 */
#include "scripted_channel_handler.h"

#include <utility>

#include "update/channel/verna_lift_method_channel.h"

namespace glowmere::update::testing_support {

ScriptedChannelHandler::ScriptedChannelHandler(bool answerFromOwnThread)
    : answerFromOwnThread_(answerFromOwnThread) {
  processMethodChannels().setHandler(
      "verna_lift",
      [this](const runner::MethodCall& call, runner::MethodReply reply) { handle(call, std::move(reply)); });
}

ScriptedChannelHandler::~ScriptedChannelHandler() {
  processMethodChannels().removeHandler("verna_lift");
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // Joined after the lock is released, since an answer still running may itself call calls() or
  // answerWith() and would otherwise deadlock.
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void ScriptedChannelHandler::answer(const std::string& method, runner::MethodResult result) {
  answerWith(method, [result](const runner::MethodCall&) { return result; });
}

void ScriptedChannelHandler::answerWith(
    const std::string& method, std::function<runner::MethodResult(const runner::MethodCall&)> answer) {
  const std::lock_guard lock(mutex_);
  answers_[method] = std::move(answer);
}

void ScriptedChannelHandler::forget(const std::string& method) {
  const std::lock_guard lock(mutex_);
  answers_.erase(method);
}

std::vector<runner::MethodCall> ScriptedChannelHandler::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<runner::MethodCall> ScriptedChannelHandler::callsOf(const std::string& method) const {
  std::vector<runner::MethodCall> matching;
  // calls() returns a copy, so moving entries out leaves the record intact.
  for (runner::MethodCall& call : calls()) {
    if (call.method == method) {
      matching.push_back(std::move(call));
    }
  }
  return matching;
}

void ScriptedChannelHandler::handle(const runner::MethodCall& call, runner::MethodReply reply) {
  std::function<runner::MethodResult(const runner::MethodCall&)> answer;
  {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (const auto found = answers_.find(call.method); found != answers_.end()) {
      // Copied so that the answer can run without the lock, and a later forget() does not affect
      // this call.
      answer = found->second;
    }
  }
  auto respond = [answer = std::move(answer), call, reply = std::move(reply)] {
    reply(answer ? answer(call) : runner::MethodResult(runner::NotImplemented{}));
  };
  if (!answerFromOwnThread_) {
    respond();
    return;
  }
  const std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(respond));
}

}  // namespace glowmere::update::testing_support
