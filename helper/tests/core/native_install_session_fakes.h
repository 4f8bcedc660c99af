/*
 * Replaces the collaborators of an install session with in-memory fakes that record calls and fail
 * on request. The authorizer hands out transactions and the factory hands out monitors, each tied
 * to a script that the test shares, so results stay readable after the session has destroyed the
 * object. The channel plays queued frames and keeps what was written. Calls are recorded before a
 * requested failure is thrown, except for channel writes, which keep only frames that succeed.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/native_install_request_fixture.h"
#include "core/native_install_session_interfaces.h"
#include "core/native_install_wire_records.h"

namespace hoistwarden::core::testing {

// The error every fake raises when told to fail; its message names the operation.
class FakeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a fake transaction does and what was done to it; it outlives the transaction, which the
// session owns and destroys.
struct TransactionScript {
  std::string transactionId = NativeInstallRequestFixture::kTransactionId;
  std::string journal = "{\"journalVersion\":1,\"state\":\"prepared\"}";
  // The flags are read when the operation runs, so a test may set them after the transaction has
  // been created.
  bool failPrepare = false;
  bool failAcceptCommit = false;
  bool failCommit = false;
  bool failCancel = false;
  std::vector<std::string> calls;

  // Counts exact matches, including "destroy", which the destructor adds; a failed operation
  // counts as well.
  int count(std::string_view call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

class FakeTransaction : public NativeInstallPreparedTransactionV1 {
 public:
  explicit FakeTransaction(std::shared_ptr<TransactionScript> script) : script_(std::move(script)) {}
  // The shared pointer is a member and is released only after this body, so the script still
  // exists here.
  ~FakeTransaction() override { script_->calls.emplace_back("destroy"); }

  const std::string& transactionId() const override { return script_->transactionId; }
  std::string prepare() override {
    step("prepare", script_->failPrepare);
    return script_->journal;
  }
  void acceptCommit() override { step("acceptCommit", script_->failAcceptCommit); }
  void commitAfterExit() override { step("commitAfterExit", script_->failCommit); }
  void cancel() override { step("cancel", script_->failCancel); }

 private:
  // Recording comes before the throw so that a test can see that a failing step was attempted.
  void step(const char* name, bool fail) {
    script_->calls.emplace_back(name);
    if (fail) throw FakeFailure(std::string(name) + " failed");
  }

  std::shared_ptr<TransactionScript> script_;
};

class FakeAuthorizer : public NativeInstallRequestAuthorizerV1 {
 public:
  // Transactions from one authorizer share this script, so their calls land in a single list in
  // the order they happen.
  std::shared_ptr<TransactionScript> script = std::make_shared<TransactionScript>();
  std::string endpoint = std::string(64, 'e');
  bool failAuthorize = false;
  bool returnNothing = false;
  std::vector<NativeInstallRequestV1> requests;

  const std::string& helperEndpointIdentitySha256() const override { return endpoint; }
  std::unique_ptr<NativeInstallPreparedTransactionV1> authorize(
      const NativeInstallRequestV1& request) override {
    requests.push_back(request);
    // A denial takes precedence if both flags are set; the request has been recorded either way.
    if (failAuthorize) throw FakeFailure("authorization denied");
    if (returnNothing) return nullptr;
    return std::make_unique<FakeTransaction>(script);
  }
};

class FakeChannel : public NativeInstallWireChannelV1 {
 public:
  std::deque<std::string> incoming;
  std::vector<std::string> written;
  std::vector<std::int64_t> readDeadlines;
  // Index of the write that fails, if any.
  std::optional<std::size_t> failingWrite;
  // Runs as a frame is read, as time passing while the caller answers.
  std::function<void()> beforeRead;

  // Throws on every call, so a session that reads without a deadline fails its test.
  std::string readFrame() override { throw FakeFailure("the session reads with a deadline"); }
  std::string readFrame(std::int64_t deadlineUnixMilliseconds) override {
    readDeadlines.push_back(deadlineUnixMilliseconds);
    // Runs before the queue is checked, so the callback can still supply the frame that this read
    // returns.
    if (beforeRead) beforeRead();
    // An empty queue acts as an expired deadline at once, without any waiting.
    if (incoming.empty()) throw FakeFailure("pipe read deadline passed");
    std::string frame = std::move(incoming.front());
    incoming.pop_front();
    return frame;
  }
  void writeFrame(std::string_view payload) override {
    // An empty optional equals no number, so by default nothing fails. A failed frame is not
    // stored, so the count stays put and later writes fail too: with 1, the first write succeeds
    // and the second and third throw.
    if (failingWrite == written.size()) throw FakeFailure("pipe write failed");
    written.emplace_back(payload);
  }
};

struct MonitorScript {
  bool failWait = false;
  std::vector<std::int64_t> waitDeadlines;
};

class FakeMonitor : public NativeInstallCallerExitMonitorV1 {
 public:
  explicit FakeMonitor(std::shared_ptr<MonitorScript> script) : script_(std::move(script)) {}
  void waitForExit(std::int64_t deadlineUnixMilliseconds) override {
    // Returns at once, as if the caller had exited, unless failWait is set.
    script_->waitDeadlines.push_back(deadlineUnixMilliseconds);
    if (script_->failWait) throw FakeFailure("caller did not exit before the deadline");
  }

 private:
  std::shared_ptr<MonitorScript> script_;
};

class FakeMonitorFactory : public NativeInstallCallerExitMonitorFactoryV1 {
 public:
  std::shared_ptr<MonitorScript> script = std::make_shared<MonitorScript>();
  bool failCreate = false;
  bool returnNothing = false;
  std::vector<NativeInstallCallerV1> callers;

  std::unique_ptr<NativeInstallCallerExitMonitorV1> create(const NativeInstallCallerV1& caller) override {
    callers.push_back(caller);
    // Failing to create a monitor and returning none are separate cases for the session; the
    // failure wins if both are set.
    if (failCreate) throw FakeFailure("caller cannot be opened");
    if (returnNothing) return nullptr;
    return std::make_unique<FakeMonitor>(script);
  }
};

// The canonical text of a command that names `ready`'s binding.
inline std::string CommandFor(std::string_view operation, const NativeInstallReadyV1& ready) {
  // Everything but the operation is copied from ready, so a test gets a mismatched command by
  // altering a copy of ready first.
  JsonObject members;
  members["operation"] = MakeJsonString(std::string(operation));
  members["protocolVersion"] = MakeJsonInteger(ready.protocolVersion);
  members["transactionId"] = MakeJsonString(ready.transactionId);
  members["readyToken"] = MakeJsonString(ready.readyToken);
  members["journalSha256"] = MakeJsonString(ready.journalSha256);
  members["helperEndpointIdentitySha256"] = MakeJsonString(ready.helperEndpointIdentitySha256);
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

}  // namespace hoistwarden::core::testing
