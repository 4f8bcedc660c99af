/*
 * Serves the updater's calls: version questions are answered on the calling thread, while installs
 * and status requests each get a worker thread. A worker holds its answer in a Reply, which turns
 * an exception or a forgotten answer into an error, so the caller hears back. Both operations
 * first gather what they need, such as mode, policy and nonce, then open a HelperLink, converse,
 * answer and settle it. An install that was handed over ends by posting the exit request to the
 * runner's thread. The workers use the plugin's members, so the destructor joins them.
 */
#include "update_plugin/verna_lift_runner_plugin.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "system/current_process_identity.h"
#include "system/pipe_nonce.h"
#include "update_plugin/helper_conversations.h"
#include "update_plugin/helper_link.h"
#include "update_plugin/helper_policy_binding.h"
#include "update_plugin/install_request_builder.h"
#include "update_plugin/install_target.h"
#include "update_plugin/install_update_arguments.h"
#include "update_plugin/native_install_request_text.h"
#include "update_plugin/persistent_recovery_request.h"
#include "update_plugin/staged_release.h"

namespace glowmere::runner {

// Answers one call exactly once: with a value, or with the failure that stopped the operation.
class VernaLiftRunnerPlugin::Reply {
 public:
  explicit Reply(MethodReply reply) : reply_(std::move(reply)) {}
  // Covers an operation that returns without answering; after an answer it does nothing.
  ~Reply() {
    if (!answered_) {
      answer(PlatformError{
          std::string(verna_lift_error_code::kPluginFailure), "The operation ended unanswered.", {}});
    }
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void answer(MethodResult result) {
    // Set before the call: if reply_ itself throws, answerCurrentFailure sees the call as answered
    // and does not answer it a second time.
    answered_ = true;
    reply_(std::move(result));
  }

  // Within a catch block: answers with the exception being handled. A failure after the answer (in
  // the runner's own reply or task poster) cannot be told through it and is let out.
  void answerCurrentFailure() {
    if (answered_) throw;
    try {
      // Rethrows the exception being handled so that the clauses below can sort it by type.
      // PlatformFailure comes first because it carries its own complete error; the others are
      // wrapped as kPluginFailure.
      throw;
    } catch (const PlatformFailure& failure) {
      answer(failure.error());
    } catch (const std::exception& failure) {
      answer(PlatformError{std::string(verna_lift_error_code::kPluginFailure), failure.what(), {}});
    } catch (...) {
      answer(PlatformError{std::string(verna_lift_error_code::kPluginFailure),
                           "An unknown failure stopped the operation.",
                           {}});
    }
  }

 private:
  MethodReply reply_;
  bool answered_ = false;
};

namespace {

// A protected install names the signer given by the helper's policy; a same-user install asks the
// configured source, which may be null and then stops the install here.
std::string CallerSignerIdentity(InstallMode mode, const HelperPolicyBinding& policy,
                                 const std::shared_ptr<CallerSignerSource>& source) {
  if (mode == InstallMode::kProtected) return policy.applicationSignerValue;
  if (!source) {
    throw PlatformFailure(verna_lift_error_code::kCallerIdentityUnavailable,
                          "No source of the application's signer is configured for a same-user install.");
  }
  return source->signerIdentity();
}

}  // namespace

std::string DefaultHelperPath() {
  // The link names the running executable, so the result depends on neither the working directory
  // nor PATH: /opt/app/bin/app gives /opt/app/bin/hoistwarden. read_symlink throws if the link
  // cannot be read.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hoistwarden").string();
}

VernaLiftRunnerPlugin::VernaLiftRunnerPlugin(VernaLiftRunnerConfig config) : config_(std::move(config)) {
  // Refused at construction, because both are first used at the end of an install, when the helper
  // has already been given the request.
  if (!config_.postToRunnerThread || !config_.requestExit) {
    throw std::invalid_argument("The updater plugin needs the runner's task poster and exit hook.");
  }
}

VernaLiftRunnerPlugin::~VernaLiftRunnerPlugin() {
  // Unregistering comes first, so that the channel starts no new worker while the existing ones
  // are being joined. The pointer is null if registerWith was never called.
  if (registry_ != nullptr) registry_->removeHandler(kChannelName);
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(workersMutex_);
    // The list is taken out under the lock and joined without it, so the mutex is not held during
    // a long wait.
    workers.swap(workers_);
  }
  // Workers capture `this` and read config_, so they must end before the members are destroyed.
  for (std::thread& worker : workers) worker.join();
}

void VernaLiftRunnerPlugin::registerWith(MethodChannelRegistry& registry) {
  // Kept for the destructor, which must remove the handler below because it captures `this`.
  registry_ = &registry;
  registry.setHandler(kChannelName,
                      [this](const MethodCall& call, MethodReply reply) { handle(call, std::move(reply)); });
}

void VernaLiftRunnerPlugin::handle(const MethodCall& call, MethodReply reply) {
  if (call.method == "getCurrentVersionInfo") {
    reply(
        ChannelValue(ChannelValue::Map{{"version", config_.version}, {"buildNumber", config_.buildNumber}}));
  } else if (call.method == "getCurrentVersion") {
    reply(ChannelValue(config_.buildNumber));
  } else if (call.method == "installUpdate") {
    // The arguments are copied into the task, since `call` is only a reference and the worker may
    // run after this method has returned.
    startOperation(std::move(reply),
                   [this, arguments = call.arguments](Reply& answer) { installUpdate(arguments, answer); });
  } else if (call.method == "resolvePendingInstallTransactionAfterExit") {
    startOperation(std::move(reply), [this, arguments = call.arguments](Reply& answer) {
      requestStatus(recovery_operation::kResolvePendingInstallAfterExit, arguments, answer);
    });
  } else {
    reply(NotImplemented{});
  }
}

void VernaLiftRunnerPlugin::queryTransaction(const ChannelValue& arguments, MethodReply reply) {
  // Differs from the channel's resolve call only in the operation name sent to the helper;
  // `handle` offers no method that leads here.
  startOperation(std::move(reply), [this, arguments](Reply& answer) {
    requestStatus(recovery_operation::kQueryTransaction, arguments, answer);
  });
}

void VernaLiftRunnerPlugin::startOperation(MethodReply reply, std::function<void(Reply&)> operation) {
  // Guards only the list; the operation itself runs outside the lock, so operations can overlap. A
  // finished thread stays in the list until the destructor joins it.
  const std::lock_guard lock(workersMutex_);
  workers_.emplace_back([reply = std::move(reply), operation = std::move(operation)]() mutable {
    // Declared outside the try block so that it is still alive in the handler, which answers
    // through it.
    Reply answer(std::move(reply));
    try {
      operation(answer);
    } catch (...) {
      answer.answerCurrentFailure();
    }
  });
}

void VernaLiftRunnerPlugin::installUpdate(const ChannelValue& arguments, Reply& reply) {
  // Everything down to the request text is done before a HelperLink exists. An exception from
  // these steps leaves the method and is answered in startOperation, with nothing to settle.
  const InstallUpdateArguments handOff = ReadInstallUpdateArguments(arguments);
  const StagedRelease stage = ReadStagedRelease(handOff);
  const uid_t effectiveUid = ::geteuid();
  const InstallMode mode = ChooseInstallMode(config_.installRoot, effectiveUid);
  const HelperPolicyBinding policy = ReadHelperPolicyBinding(config_.helperPath);
  const CurrentProcessIdentity caller = ReadCurrentProcessIdentity();
  // The same nonce goes into the request and to the helper link, so the two agree; generate it
  // once per operation.
  const std::string nonce = GeneratePipeNonce();
  // `stage` keeps its folder open for the whole method, and the identity proof is read through
  // that borrowed handle. A configured build number that does not parse is sent as 0.
  const std::string requestText = CheckedNativeInstallRequestText(BuildInstallRequest({
      .arguments = handOff,
      .stage = stage,
      .policy = policy,
      .mode = mode,
      .installRoot = config_.installRoot,
      .executableRelativePath = config_.executableRelativePath,
      .identityProofSha256 = ReadInstallIdentityProof(config_.installRoot, stage.folder.get(), mode),
      .runningVersion = config_.version,
      .runningBuildNumber = ParseBuildNumberText(config_.buildNumber).value_or(0),
      .caller = caller,
      .callerSignerIdentity = CallerSignerIdentity(mode, policy, config_.callerSigner),
      .pipeNonce = nonce,
  }));

  HelperLink helper(mode, config_.helperPath, nonce, effectiveUid);
  // Becomes true only after the conversation and the answer have both succeeded, so a failed
  // install leaves the application running.
  bool handedOver = false;
  try {
    helper.connect();
    RunInstallConversation(helper, handOff.transactionId, requestText);
    // Success carries no data: this builds an empty ChannelValue in place, as opposed to an error.
    reply.answer(MethodResult(std::in_place_type<ChannelValue>));
    handedOver = true;
  } catch (...) {
    reply.answerCurrentFailure();
  }
  // Reached after success and after an answered failure alike, and before the exit is requested.
  helper.settle();
  // The helper installs once this process has exited, and must see it exit before the expiry.
  if (handedOver) config_.postToRunnerThread(config_.requestExit);
}

// Shared by both status operations. It needs no stage and no caller identity, and it never asks
// the runner to exit.
void VernaLiftRunnerPlugin::requestStatus(std::string_view operation, const ChannelValue& arguments,
                                          Reply& reply) {
  const std::string transactionId = ReadTransactionIdArgument(arguments);
  const uid_t effectiveUid = ::geteuid();
  const InstallMode mode = ChooseInstallMode(config_.installRoot, effectiveUid);
  const HelperPolicyBinding policy = ReadHelperPolicyBinding(config_.helperPath);
  const std::string nonce = GeneratePipeNonce();
  HelperLink helper(mode, config_.helperPath, nonce, effectiveUid);
  // From here on a failure is answered inside the method, so that settle still runs; earlier
  // exceptions are answered in startOperation.
  try {
    helper.connect();
    reply.answer(RunStatusConversation(
        helper, {operation, policy.policyId, policy.applicationPackageId, transactionId, nonce}));
  } catch (...) {
    reply.answerCurrentFailure();
  }
  helper.settle();
}

}  // namespace glowmere::runner
