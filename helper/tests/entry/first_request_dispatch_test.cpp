/*
 * Checks how the first request on a pipe is routed: a status query or a resolution after exit is
 * served through FirstRequestServices, a frame without an operation goes to the install session,
 * and other frames are refused. Most tests pass the frame straight to ServeFirstRequest, with a
 * channel and services that record what reached them. Two tests go through DispatchFirstRequest on
 * a socket pair, for the checks made before reading and for the full way from request bytes to
 * answer bytes.
 */
#include "entry/first_request_dispatch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_error.h"
#include "core/native_install_wire_codec.h"
#include "entry/dispatched_one_shot_session.h"
#include "entry/persistent_recovery_request.h"
#include "error_message.h"
#include "pipe_caller.h"
#include "platform/clock.h"
#include "platform/owned_handle.h"
#include "recovery/persistent_records/parked_process.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/pipe_session/named_pipe_transport_error.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"

namespace hoistwarden::entry {
namespace {

using core::NativeInstallTransactionStatusV1;
using recovery::NamedPipeTransportError;
using recovery::WindowsOneShotTransportError;
using testing::ErrorMessage;
using testing::kNoError;

const std::string kTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// 43 characters pass the codec; a row below uses 42 to fail validation.
const std::string kNonce(43, 'n');

// The defaults match the nonce and the policy the tests pass in, so a test can break one binding
// at a time. Values are inserted without JSON escaping and must hold no quotes or backslashes.
std::string Request(std::string_view operation, const std::string& nonce = kNonce,
                    std::string_view policyId = "policy-1", std::string_view packageId = "glowmere") {
  return "{\"operation\":\"" + std::string(operation) + "\",\"packageId\":\"" + std::string(packageId) +
         "\",\"policyId\":\"" + std::string(policyId) + "\",\"protocolVersion\":1,\"requestNonce\":\"" +
         nonce + "\",\"transactionId\":\"" + kTransactionId + "\"}";
}

// Returns the same values on each call, so a test can encode it again to get the exact frame it
// expects.
NativeInstallTransactionStatusV1 SampleStatus() {
  return {1, kTransactionId, "targetActivated", "recoveryRequired", std::string(64, 'a')};
}

// Keeps every frame written; the dispatch reads nothing through it.
class RecordingChannel final : public core::NativeInstallWireChannelV1 {
 public:
  // Throws a type that no test expects, so an unwanted read fails the test instead of blocking it.
  std::string readFrame() override { throw std::logic_error("no frame to read"); }
  std::string readFrame(std::int64_t) override { throw std::logic_error("no frame to read"); }
  void writeFrame(std::string_view payload) override {
    // The resolution test writes on one thread while it polls frames() on another, so both take
    // the lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    frames_.emplace_back(payload);
  }
  // Returns a copy, so the caller can compare it after the lock is released.
  std::vector<std::string> frames() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
};

// Records what the dispatch asked for; the resolution acknowledges the sample status.
class RecordingServices final : public FirstRequestServices {
 public:
  NativeInstallTransactionStatusV1 queryTransaction(std::string_view transactionId) override {
    calls.push_back("query " + std::string(transactionId));
    return SampleStatus();
  }
  // Records one entry before the acknowledgement and one after it, so the calls show whether it
  // returned; if it throws, "resolved" is missing.
  void resolvePendingInstallAfterExit(
      std::string_view transactionId,
      const recovery::PendingRecoveryAcknowledgement& acknowledgement) override {
    calls.push_back("resolve " + std::string(transactionId));
    acknowledgement(SampleStatus());
    calls.push_back("resolved");
  }
  void startInstallSession(std::string firstFrame) override { calls.push_back("session " + firstFrame); }

  // Has no lock: the one test that serves on another thread reads it only after get() on the
  // future.
  std::vector<std::string> calls;
};

class FirstRequestDispatchTest : public ::testing::Test {
 protected:
  const trust::WindowsHelperPolicy policy_ = testing::PersistentPolicy();
  testing::ParkedProcess caller_{[] { return 'r'; }};
  RecordingChannel channel_;
  RecordingServices services_;
};

TEST_F(FirstRequestDispatchTest, AnswersAQueryWithOneStatusFrameWithoutWaitingForTheCaller) {
  // Runs on the test's own thread with the caller still alive, so the call can return only if a
  // query does not wait for the exit.
  ServeFirstRequest(channel_, caller_.pidfd(), Request("queryTransaction"), kNonce, policy_, services_);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"query " + kTransactionId});
  EXPECT_EQ(channel_.frames(),
            std::vector<std::string>{core::EncodeNativeInstallTransactionStatusV1(SampleStatus())});
}

TEST_F(FirstRequestDispatchTest, HandsAnythingWithoutAnOperationToTheInstallSessionUnchanged) {
  // Carries no nonce, policy or package and is still handed on, so the binding checks do not apply
  // to it; the recorded text must equal it byte for byte.
  const std::string install = "{\"caller\":{\"processId\":1},\"protocolVersion\":1}";
  ServeFirstRequest(channel_, caller_.pidfd(), install, kNonce, policy_, services_);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"session " + install});
  EXPECT_TRUE(channel_.frames().empty());
}

// Nothing is served and nothing written for a refused first frame.
TEST_F(FirstRequestDispatchTest, RefusesUnboundDirectAndMalformedRequestsWithoutAnswering) {
  struct Row {
    const char* name;
    std::string frame;
    std::string_view expected;
  };
  // The last row is both direct recovery and bound to another package. It gets the binding
  // message, so the binding is checked before the operation is refused.
  const Row rows[] = {
      {"another pipe's nonce", Request("queryTransaction", std::string(43, 'm')),
       core::persistent_recovery_message::kBindingChanged},
      {"another policy", Request("queryTransaction", kNonce, "policy-2"),
       core::persistent_recovery_message::kBindingChanged},
      {"another package", Request("resolvePendingInstallAfterExit", kNonce, "policy-1", "other"),
       core::persistent_recovery_message::kBindingChanged},
      {"direct recovery", Request("recoverPendingInstall"),
       core::persistent_recovery_message::kDirectRecoveryRefused},
      // The codec's checks come before the binding.
      {"invalid and unbound", Request("queryTransaction", std::string(42, 'm')),
       core::persistent_recovery_message::kValidationFailed},
      {"direct recovery of another package", Request("recoverPendingInstall", kNonce, "policy-1", "other"),
       core::persistent_recovery_message::kBindingChanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<NamedPipeTransportError>([&] {
                ServeFirstRequest(channel_, caller_.pidfd(), row.frame, kNonce, policy_, services_);
              }),
              row.expected);
  }
  // The recorders are shared by all rows, so one check after the loop covers each of them.
  EXPECT_TRUE(services_.calls.empty());
  EXPECT_TRUE(channel_.frames().empty());
  // A frame that is no JSON object fails with the JSON layer's own error type, not with the
  // transport error of the rows above.
  EXPECT_EQ(ErrorMessage<JsonError>(
                [&] { ServeFirstRequest(channel_, caller_.pidfd(), "[]", kNonce, policy_, services_); }),
            "Expected JSON object.");
}

TEST_F(FirstRequestDispatchTest, ResolvesOnlyAfterTheCallerThatReadTheStatusHasExited) {
  // Served on a second thread, because the call blocks until the caller exits and the test has to
  // end the caller meanwhile.
  std::future<void> served = std::async(std::launch::async, [&] {
    ServeFirstRequest(channel_, caller_.pidfd(), Request("resolvePendingInstallAfterExit"), kNonce, policy_,
                      services_);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls until the status frame appears; after 30 seconds the loop gives up and the comparison
  // below fails instead of the test hanging.
  while (channel_.frames().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // EXPECT and not ASSERT: an early return would destroy the future, whose destructor waits for
  // the served call, while the caller is still alive.
  EXPECT_EQ(channel_.frames(),
            std::vector<std::string>{core::EncodeNativeInstallTransactionStatusV1(SampleStatus())});
  // The caller is alive: the acknowledgement has not returned.
  EXPECT_EQ(served.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  caller_.kill();
  // Rethrows whatever the served call threw, and makes its entries in calls visible to this
  // thread.
  served.get();
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"resolve " + kTransactionId, "resolved"}));
}

TEST_F(FirstRequestDispatchTest, AnAcknowledgementWithoutACallerToWaitForFails) {
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { ReplyStatusThenAwaitCallerExit(channel_, -1, SampleStatus()); }),
            dispatch_message::kCallerExitWaitFailed);
  // The missing caller is noticed before the status is written, so no frame goes out.
  EXPECT_TRUE(channel_.frames().empty());
}

TEST_F(FirstRequestDispatchTest, RefusesMissingTimingAnOverflowingDeadlineAndNoCallerBeforeReading) {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  struct Row {
    const char* name;
    core::NativeInstallClock clock;
    std::int64_t timeout;
    bool withCaller;
    std::string_view expected;
  };
  // In the fourth row the deadline is one past the range: (kLatest - 29999) + 30000 = kLatest + 1.
  // A clock of -1 is refused although -1 + 30000 = 29999 would fit. The last row has valid timing,
  // 1000 + 30000 = 31000, so only the caller is at fault.
  const Row rows[] = {
      {"no clock", nullptr, 30000, true, dispatch_message::kInvalidTiming},
      {"no timeout", [] { return std::int64_t{1000}; }, 0, true, dispatch_message::kInvalidTiming},
      {"a time before 1970", [] { return std::int64_t{-1}; }, 30000, true,
       dispatch_message::kDeadlineOverflow},
      {"a deadline past the range", [] { return kLatest - 29999; }, 30000, true,
       dispatch_message::kDeadlineOverflow},
      {"no caller", [] { return std::int64_t{1000}; }, 30000, false,
       core::dispatched_session_message::kCallerNotRetained},
  };
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const platform::OwnedHandle helperEnd(ends[0]);
  // Stays open and silent: no frame is ever sent, so these refusals cannot depend on reading one.
  // That also lets one socket pair serve all rows.
  const platform::OwnedHandle callerEnd(ends[1]);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] {
                DispatchFirstRequest(helperEnd.get(), row.withCaller ? caller_.pidfd() : -1, kNonce, policy_,
                                     row.clock, row.timeout, services_);
              }),
              row.expected);
  }
  EXPECT_TRUE(services_.calls.empty());
}

TEST_F(FirstRequestDispatchTest, ReadsTheFirstFrameFromThePipeAndAnswersOnIt) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const platform::OwnedHandle helperEnd(ends[0]);
  platform::OwnedHandle callerEnd(ends[1]);
  const std::string request = Request("queryTransaction");
  // The request is sent before the dispatch starts, on the same thread; it is small enough to wait
  // in the socket's buffer.
  ASSERT_TRUE(testing::SendAll(callerEnd.get(), testing::FrameBytes(request.size(), request)));
  DispatchFirstRequest(
      helperEnd.get(), caller_.pidfd(), kNonce, policy_,
      [] { return platform::SystemClock().unixMilliseconds(); }, 30000, services_);
  // Ends the helper's sending side; without it ReceiveToEnd would see no end of stream, as
  // helperEnd is still open.
  ASSERT_EQ(::shutdown(helperEnd.get(), SHUT_WR), 0);
  const std::string answer = core::EncodeNativeInstallTransactionStatusV1(SampleStatus());
  // Reading to the end and comparing everything shows that exactly one frame was sent.
  EXPECT_EQ(testing::ReceiveToEnd(callerEnd.get()), testing::FrameBytes(answer.size(), answer));
}

}  // namespace
}  // namespace hoistwarden::entry
