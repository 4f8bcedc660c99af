/*
 * Answers an install request as the script asks, by stalling, by sending a Ready for the wrong
 * transaction, or by running the install session with test doubles around it. In a session,
 * FakeChannel carries the frames, CheckingAuthorizer judges the request and hands out a
 * RecordingTransaction, and the exit monitor watches the caller. The doubles share one
 * FakeHelperContext by reference, so it must outlive them, and its caller fields must be filled in
 * before a request is served. Their results go to record files in the context's folder. The file
 * also holds the deadline, exit-wait and file-reading functions used by other parts of the fake
 * helper.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/helper_outcome_table.h"
#include "core/helper_policy.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/native_install_authorization.h"
#include "core/native_install_authorization_error.h"
#include "core/native_install_request_v1.h"
#include "core/native_install_session.h"
#include "core/native_install_session_runner.h"
#include "core/native_install_wire_codec.h"
#include "core/stage_inventory.h"
#include "fake_helper/fake_helper_context.h"
#include "platform/file_handle.h"
#include "platform/file_system_calls.h"
#include "platform/owned_handle.h"
#include "system/pipe_nonce.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner::testing {
namespace {

namespace core = hoistwarden::core;
using hoistwarden::MakeJsonBool;
using hoistwarden::platform::OwnedHandle;

// The helper's reservation lifetime.
constexpr std::int64_t kReadyLifetimeMs = 300000;
// A clock this far behind makes every Ready expire before it is sent.
constexpr std::int64_t kExpiredClockOffsetMs = kReadyLifetimeMs + 60000;
// What a test stage may hold in all; every stage the tests write is far smaller.
constexpr std::uint64_t kStagedBytesBound = 1 << 20;

std::int64_t NowUnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Carries a wall clock deadline over to the steady clock by the time that is left: a deadline of
// 1000500 read at 1000000 becomes 500 ms from now. Later changes of the system time do not move
// the result, and a deadline already past stays in the past.
SteadyDeadline SteadyDeadlineFromUnix(std::int64_t deadlineUnixMs) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineUnixMs - NowUnixMilliseconds());
}

// The pipe as the session sees it; the frames after the request are recorded as the command.
class FakeChannel : public core::NativeInstallWireChannelV1 {
 public:
  FakeChannel(FrameConnection& connection, const FakeHelperContext& context)
      : connection_(connection), context_(context) {}

  std::string readFrame() override { return readFrame(NowUnixMilliseconds() + 30000); }
  std::string readFrame(std::int64_t deadlineUnixMilliseconds) override {
    std::optional<std::string> frame =
        connection_.readFrame(SteadyDeadlineFromUnix(deadlineUnixMilliseconds));
    // No frame means that no command will come, so it is raised as the caller's exit rather than
    // returned as an empty string.
    if (!frame) throw std::runtime_error(std::string(core::one_shot_transport_message::kCallerExited));
    // Recorded before anyone decodes it, so a command that cannot be decoded is kept as well.
    WriteRecordFile(context_.folder, fake_helper_file::kCommand, *frame);
    return std::move(*frame);
  }
  void writeFrame(std::string_view payload) override {
    if (!connection_.writeFrame(payload)) {
      throw std::runtime_error(std::string(core::one_shot_transport_message::kWriteFailed));
    }
  }

 private:
  FrameConnection& connection_;
  const FakeHelperContext& context_;
};

// Hands the session's Unix deadline to WaitForCallerExit as a steady one; a timeout or a failed
// wait leaves as an exception.
class CallerExitMonitor : public core::NativeInstallCallerExitMonitorV1 {
 public:
  explicit CallerExitMonitor(const FakeHelperContext& context) : context_(context) {}
  void waitForExit(std::int64_t deadlineUnixMilliseconds) override {
    WaitForCallerExit(context_, SteadyDeadlineFromUnix(deadlineUnixMilliseconds));
  }

 private:
  const FakeHelperContext& context_;
};

// The caller named in the request is ignored. The monitors watch the pidfd taken from the socket's
// peer, so a wrong processId in a request cannot make them wait for another process.
class CallerExitMonitorFactory : public core::NativeInstallCallerExitMonitorFactoryV1 {
 public:
  explicit CallerExitMonitorFactory(const FakeHelperContext& context) : context_(context) {}
  std::unique_ptr<core::NativeInstallCallerExitMonitorV1> create(
      const core::NativeInstallCallerV1&) override {
    return std::make_unique<CallerExitMonitor>(context_);
  }

 private:
  const FakeHelperContext& context_;
};

// Installs nothing: commitAfterExit and cancel each write the outcome file, and prepare and
// acceptCommit leave no trace. An outcome of "committed" therefore shows that the session went as
// far as the step after the caller's exit.
class RecordingTransaction : public core::NativeInstallPreparedTransactionV1 {
 public:
  RecordingTransaction(const FakeHelperContext& context, std::string transactionId)
      : context_(context), transactionId_(std::move(transactionId)) {}

  const std::string& transactionId() const override { return transactionId_; }
  // A constant text, so whatever is computed from the journal is the same in each run.
  std::string prepare() override { return "{\"journalVersion\":1,\"state\":\"prepared\"}"; }
  void acceptCommit() override {}
  void commitAfterExit() override {
    WriteRecordFile(context_.folder, fake_helper_file::kOutcome, "committed");
  }
  void cancel() override { WriteRecordFile(context_.folder, fake_helper_file::kOutcome, "cancelled"); }

 private:
  const FakeHelperContext& context_;
  std::string transactionId_;
};

// Checks the request's caller against the process serving the pipe, optionally authorizes it as the
// helper's core does, and returns a transaction that records what happens to it.
class CheckingAuthorizer : public core::NativeInstallRequestAuthorizerV1 {
 public:
  explicit CheckingAuthorizer(const FakeHelperContext& context) : context_(context) {}

  const std::string& helperEndpointIdentitySha256() const override { return endpoint_; }

  std::unique_ptr<core::NativeInstallPreparedTransactionV1> authorize(
      const core::NativeInstallRequestV1& request) override {
    // Comes first so that the comparison is on record even when the request is refused below. A
    // mismatch is only recorded and does not itself refuse the request.
    recordCallerCheck(request.caller);
    if (context_.script.installAnswer == fake_install_answer::kRefuse) {
      throw std::runtime_error(std::string(core::authorization_message::kPolicyDenied));
    }
    // Without this script flag the request gets its transaction with no look at stage, manifest or
    // policy.
    if (context_.script.authorize) authorizeAsHelper(request);
    return std::make_unique<RecordingTransaction>(context_, request.transactionId);
  }

 private:
  void recordCallerCheck(const core::NativeInstallCallerV1& caller) const {
    // Reading through /proc gives the image the caller is running, even if the file at its path
    // has since been replaced. The caller must still be alive here, or the read throws.
    const std::string image = ReadWholeFile("/proc/" + std::to_string(context_.callerPid) + "/exe");
    WriteRecordFile(
        context_.folder, fake_helper_file::kCallerCheck,
        hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject({
            {"processId", MakeJsonBool(caller.processId == context_.callerPid)},
            {"startIdentity", MakeJsonBool(caller.processStartIdentity == context_.callerStartIdentity)},
            {"executableSha256", MakeJsonBool(caller.executableSha256 == RunnerSha256Hex(image))},
        })));
  }

  // Leaves either "authorized" or the text of the first failure in the authorization file. The
  // failure is thrown on, so no transaction is made for a request that did not pass.
  void authorizeAsHelper(const core::NativeInstallRequestV1& request) const {
    try {
      const std::filesystem::path stage(request.stage.pathHint);
      // The stage is opened in two steps, first its parent and then the last name beneath it: for
      // /a/b/stage the parent is /a/b and the name is "stage".
      OwnedHandle parent(::open(stage.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      OwnedHandle folder;
      if (hoistwarden::platform::OpenBeneath(
              parent.get(), stage.filename().string(), hoistwarden::platform::OpenAccess::read,
              hoistwarden::platform::OpenKind::directory, false, 0, folder) != 0) {
        throw std::runtime_error(
            std::string(hoistwarden::core::stage_refusal_message::kNotCanonicalDirectory));
      }
      // The parent handle may move only now, as OpenBeneath above still needed its descriptor.
      const hoistwarden::platform::FileHandle pinned(
          std::move(folder), hoistwarden::platform::FileHandle(std::move(parent)), stage.filename().string());
      const core::StageProvenance provenance = core::VerifyStagedUpdateProvenance(
          pinned, request.stage.provenanceSha256, core::StageSha256, kStagedBytesBound);
      const std::string manifest = ReadWholeFile(stage / core::kReleaseManifestName);
      // The package id to expect is read from the same policy text, so a test that uses another
      // package changes only the policy file.
      const std::string packageId = hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(
          hoistwarden::ParseJson(context_.policyText), "applicationPackageId"));
      const core::HelperPolicy policy = core::ParseHelperPolicy(context_.policyText, packageId, 1);
      core::AuthorizeNativeInstall(
          request,
          {policy.policyId, policy.applicationPackageId, policy.allowedTargetClasses,
           policy.releaseRootPublicKeys, policy.allowedStrategies, policy.minimumHelperProtocolVersion},
          core::kNativeInstallPlatform, manifest, provenance, request.stage.provenanceSha256,
          RunnerSha256Hex);
    } catch (const std::exception& error) {
      // Written here because the exception goes on into the session, and this file keeps the
      // authorizer's own reason apart from what the session makes of it.
      WriteRecordFile(context_.folder, fake_helper_file::kAuthorization, error.what());
      throw;
    }
    WriteRecordFile(context_.folder, fake_helper_file::kAuthorization, "authorized");
  }

  const FakeHelperContext& context_;
  // The same value that AnswerWrongEcho puts into its Ready, so the two kinds of answer do not
  // differ in the endpoint identity.
  std::string endpoint_ = std::string(64, 'e');
};

// The offset sets the session's clock back. With 360000 ms and a lifetime of 300000 ms, a Ready
// made now expires at now - 360000 + 300000, one minute ago; with 0 it has its full five minutes.
void RunSession(FakeHelperContext& context, FrameConnection& connection, const std::string& request,
                std::int64_t clockOffsetMs) {
  CheckingAuthorizer authorizer(context);
  CallerExitMonitorFactory monitors(context);
  core::NativeInstallSession session(
      authorizer, GeneratePipeNonce, RunnerSha256Hex,
      [clockOffsetMs] { return NowUnixMilliseconds() - clockOffsetMs; }, kReadyLifetimeMs);
  FakeChannel channel(connection, context);
  core::NativeInstallSessionRunner(session, monitors).run(channel, request);
}

// A Ready for another transaction, outside any session, then the command it drew.
void AnswerWrongEcho(const FakeHelperContext& context, FrameConnection& connection,
                     const std::string& request) {
  core::NativeInstallReadyV1 ready;
  ready.protocolVersion = core::kNativeInstallProtocolVersion;
  ready.transactionId = core::DecodeNativeInstallRequestV1(request).transactionId;
  // Changes the last character to a different one that is still a hex digit: "...a0" becomes
  // "...a1", and "...a7" becomes "...a0". The id keeps its form, so only the comparison with the
  // request can reveal it.
  ready.transactionId.back() = ready.transactionId.back() == '0' ? '1' : '0';
  ready.readyToken = GeneratePipeNonce();
  ready.journalSha256 = std::string(64, 'b');
  ready.helperEndpointIdentitySha256 = std::string(64, 'e');
  ready.expiresAtUnixMilliseconds = NowUnixMilliseconds() + kReadyLifetimeMs;
  FakeChannel channel(connection, context);
  channel.writeFrame(core::EncodeNativeInstallReadyV1(ready));
  // Reading through the channel also records the command, and throws if the caller leaves without
  // sending one.
  const core::NativeInstallCommandV1 command = core::DecodeNativeInstallCommandV1(channel.readFrame());
  WriteRecordFile(
      context.folder, fake_helper_file::kOutcome,
      command.operation == core::wire_operation::kCancelReservation ? "cancelled" : command.operation);
}

}  // namespace

// The same limits as the default connect timeouts, but counted from this call, so time spent
// connecting does not shorten the wait for the request.
SteadyDeadline FirstFrameDeadline(const FakeHelperContext& context) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(context.sameUser ? 90000 : 30000);
}

// A pidfd becomes readable when its process ends, so poll serves as the wait. After a timeout or a
// signal the loop works out the time left again, and it is this check that throws kTimedOut.
void WaitForCallerExit(const FakeHelperContext& context, SteadyDeadline deadline) {
  for (;;) {
    // Rounded up, so that 0.4 ms left polls for 1 ms; rounding down would give 0 and report a
    // timeout before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error(std::string(core::caller_exit_message::kTimedOut));
    pollfd entry{context.callerPidfd.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) {
      throw std::runtime_error(std::string(core::caller_exit_message::kWaitFailed));
    }
  }
}

// Stalling and the wrong echo are handled here, outside any session. The other answers run one,
// including kRefuse, which takes effect in CheckingAuthorizer::authorize.
void ServeInstallRequest(FakeHelperContext& context, FrameConnection& connection,
                         const std::string& request) {
  const std::string& answer = context.script.installAnswer;
  if (answer == fake_install_answer::kStall) {
    // Never answers: reads until the caller closes the pipe or exits.
    while (connection.readFrame()) {
    }
    // Reaches main as a failure, so a stalled run ends in kModeFailed with this text on record.
    throw std::runtime_error("the caller left while the helper stalled");
  }
  if (answer == fake_install_answer::kWrongEcho) {
    AnswerWrongEcho(context, connection, request);
    return;
  }
  RunSession(context, connection, request,
             answer == fake_install_answer::kExpiredReady ? kExpiredClockOffsetMs : 0);
}

// Reads in binary mode so that hashes and comparisons see the exact bytes. An empty file gives an
// empty string, and one that cannot be opened throws.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace glowmere::runner::testing
