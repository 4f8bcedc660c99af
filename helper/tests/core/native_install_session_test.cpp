/*
 * Tests the install session on its own, from reservation to commit, cancel or destruction, with
 * its authorizer, token source, digest and clock replaced by fakes. A session is reserved once;
 * after that a command that repeats the Ready either accepts the commit, which a separate call
 * then runs, or cancels the reservation. The harness holds the values the fakes return and the
 * shared script that records transaction calls, so the record can still be read after the session
 * is gone. The checks centre on the state left by each step and on a prepared transaction being
 * cancelled at most once.
 */
#include "core/native_install_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/native_install_request_fixture.h"
#include "core/native_install_request_v1_error.h"
#include "core/native_install_session_error.h"
#include "core/native_install_session_fakes.h"
#include "core/native_install_wire_error.h"

namespace hoistwarden::core {
namespace {

using testing::CommandFor;
using testing::FakeAuthorizer;
using State = NativeInstallSessionState;

constexpr std::int64_t kSessionLifetime = 300000;
constexpr std::int64_t kSessionStart = 1765720800000;
// 63 + 1 = 64 lower-case hexadecimal characters, the form the wire checks accept for a digest.
const std::string kSessionJournalSha256 = std::string(63, '0') + "d";

// Returns the message of a thrown standard exception, or "no error", so an action that should have
// failed but did not appears as a text mismatch.
std::string WhatOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// The session's dependencies as fakes that each test case arranges.
struct SessionHarness {
  // The lambdas read token, digest and now from the harness when called, so a test may change them
  // after the session is made. The harness has to outlive the session for the same reason.
  std::unique_ptr<NativeInstallSession> MakeSession() {
    return std::make_unique<NativeInstallSession>(
        authorizer, [this] { return token; },
        [this](std::string_view text) {
          // Keeps a copy of the hashed text, since the view need not stay valid after the call.
          hashed.emplace_back(text);
          return digest;
        },
        [this] { return now; }, kSessionLifetime);
  }

  // Stores the issued Ready in the harness, where tests build commands from it. A second call
  // overwrites the first one's Ready.
  std::unique_ptr<NativeInstallSession> ReservedSession() {
    auto session = MakeSession();
    ready = session->reserve(request);
    return session;
  }

  testing::TransactionScript& transaction() { return *authorizer.script; }

  FakeAuthorizer authorizer;
  // 4 + 38 + 1 = 43 characters, with '-' and '_' included to show that both are allowed in a
  // token.
  std::string token = "Rdy-" + std::string(38, 't') + "_";
  std::string digest = kSessionJournalSha256;
  std::int64_t now = kSessionStart;
  std::string request = testing::NativeInstallRequestFixture().Text();
  std::vector<std::string> hashed;
  NativeInstallReadyV1 ready;
};

// Single-path tests use the inherited harness; table tests build a local one for each row so that
// rows do not share a script.
class NativeInstallSessionTest : public ::testing::Test, public SessionHarness {};

TEST_F(NativeInstallSessionTest, RefusesMissingDependenciesAndLifetimesBelowOne) {
  // These stubs return values no reservation would accept. That does not matter here, because
  // construction checks whether the functions are present, not what they return.
  const NativeInstallReadyTokenSource token_source = [] { return std::string(); };
  const NativeInstallSha256Function sha256 = [](std::string_view) { return std::string(); };
  const NativeInstallClock clock = [] { return std::int64_t{0}; };
  const struct {
    const char* name;
    // A nullptr in a row becomes an empty std::function, which is how a missing dependency looks
    // to the constructor.
    NativeInstallReadyTokenSource token;
    NativeInstallSha256Function sha256;
    NativeInstallClock clock;
    std::int64_t lifetime;
  } cases[] = {
      {"no token source", nullptr, sha256, clock, kSessionLifetime},
      {"no digest", token_source, nullptr, clock, kSessionLifetime},
      {"no clock", token_source, sha256, nullptr, kSessionLifetime},
      {"lifetime 0", token_source, sha256, clock, 0},
      {"negative lifetime", token_source, sha256, clock, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(
        WhatOf([&] { NativeInstallSession(authorizer, row.token, row.sha256, row.clock, row.lifetime); }),
        session_message::kInvalidDependencies);
  }
  // 1 is the smallest accepted lifetime; 0 and -1 are refused above.
  EXPECT_NO_THROW(NativeInstallSession(authorizer, token_source, sha256, clock, 1));
}

TEST_F(NativeInstallSessionTest, ReadyIsBoundToTheJournalDigestForTheLifetime) {
  auto session = ReservedSession();
  EXPECT_EQ(session->state(), State::kReserved);
  // The expiry is the reservation time plus the lifetime: 1765720800000 + 300000 = 1765721100000.
  EXPECT_EQ(ready, (NativeInstallReadyV1{1, testing::NativeInstallRequestFixture::kTransactionId, token,
                                         kSessionJournalSha256, authorizer.endpoint,
                                         kSessionStart + kSessionLifetime}));
  // The digest was taken exactly once, over the transaction's journal text.
  EXPECT_EQ(hashed, std::vector<std::string>{transaction().journal});
  ASSERT_EQ(authorizer.requests.size(), 1U);
  EXPECT_EQ(authorizer.requests[0].caller.processStartIdentity,
            testing::NativeInstallRequestFixture::kCallerStartIdentity);
  EXPECT_EQ(transaction().calls, std::vector<std::string>{"prepare"});

  // A second reserve leaves the first reservation standing.
  EXPECT_EQ(WhatOf([&] { session->reserve(testing::NativeInstallRequestFixture().Text()); }),
            session_message::kInvalidState);
  // The count is still 1, so the second reserve was refused before the authorizer was asked.
  EXPECT_EQ(authorizer.requests.size(), 1U);
  EXPECT_EQ(session->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, ready)), ready);
}

TEST_F(NativeInstallSessionTest, AFailedReserveRollsBackByHowFarItGot) {
  // The latest start whose expiry still fits in 64 bits: 9223372036854775807 - 300000 =
  // 9223372036854475807.
  const std::int64_t last_start = std::numeric_limits<std::int64_t>::max() - kSessionLifetime;
  const struct {
    const char* name;
    std::function<void(SessionHarness&)> arrange;
    std::string error;
    // kCancelled means that no transaction was obtained or that its cancel succeeded. kFailed
    // means that a transaction was obtained but refused, failed to prepare, or would not cancel.
    State state;
    // "cancel" appears only in rows where prepare succeeded; a transaction that was never prepared
    // is just destroyed.
    std::vector<std::string> calls;
  } cases[] = {
      {"invalid request",
       [](auto& t) { t.request = "{"; },
       std::string(protocol_code::kInvalidJson),
       State::kCancelled,
       {}},
      {"authorizer refuses",
       [](auto& t) { t.authorizer.failAuthorize = true; },
       "authorization denied",
       State::kCancelled,
       {}},
      {"authorizer returns nothing",
       [](auto& t) { t.authorizer.returnNothing = true; },
       std::string(session_message::kAuthorizedBindingMismatch),
       State::kCancelled,
       {}},
      {"transaction id differs in one byte",
       [](auto& t) { t.transaction().transactionId.back() = '8'; },
       std::string(session_message::kAuthorizedBindingMismatch),
       State::kFailed,
       {"destroy"}},
      {"prepare fails",
       [](auto& t) { t.transaction().failPrepare = true; },
       "prepare failed",
       State::kFailed,
       {"prepare", "destroy"}},
      {"42-character token",
       [](auto& t) { t.token.pop_back(); },
       std::string(wire_code::kInvalidReadyToken),
       State::kCancelled,
       {"prepare", "cancel", "destroy"}},
      {"malformed digest",
       [](auto& t) { t.digest = std::string(64, 'D'); },
       std::string(wire_code::kInvalidJournalSha256),
       State::kCancelled,
       {"prepare", "cancel", "destroy"}},
      {"malformed endpoint",
       [](auto& t) { t.authorizer.endpoint.clear(); },
       std::string(wire_code::kInvalidHelperEndpointIdentitySha256),
       State::kCancelled,
       {"prepare", "cancel", "destroy"}},
      {"expiry past the largest time",
       [=](auto& t) { t.now = last_start + 1; },
       std::string(session_message::kExpiryOverflow),
       State::kCancelled,
       {"prepare", "cancel", "destroy"}},
      {"clock before 1970",
       [](auto& t) { t.now = -1; },
       std::string(session_message::kExpiryOverflow),
       State::kCancelled,
       {"prepare", "cancel", "destroy"}},
      {"cancel refused after prepare",
       [](auto& t) {
         // The empty token makes reserve fail after prepare, and the refused cancel then changes
         // the state to kFailed without replacing the token error.
         t.token.clear();
         t.transaction().failCancel = true;
       },
       std::string(wire_code::kInvalidReadyToken),
       State::kFailed,
       {"prepare", "cancel", "destroy"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionHarness t;
    row.arrange(t);
    {
      // The inner scope destroys the session before the calls are compared, so the lists can
      // include "destroy" and would reveal an extra cancel.
      auto session = t.MakeSession();
      EXPECT_EQ(WhatOf([&] { session->reserve(t.request); }), row.error);
      EXPECT_EQ(session->state(), row.state);
      // A failed reserve uses the session up: trying again takes a new session, even when nothing
      // was prepared.
      EXPECT_EQ(WhatOf([&] { session->reserve(t.request); }), session_message::kInvalidState);
    }
    // Destroying a failed or cancelled session cancels nothing more.
    EXPECT_EQ(t.transaction().calls, row.calls);
  }

  SessionHarness t;
  // Here the expiry is exactly the largest 64-bit value and is accepted, while the table row one
  // millisecond later overflows.
  t.now = last_start;
  EXPECT_EQ(t.MakeSession()->reserve(testing::NativeInstallRequestFixture().Text()).expiresAtUnixMilliseconds,
            std::numeric_limits<std::int64_t>::max());
}

TEST_F(NativeInstallSessionTest, CommitAtTheExpiryMillisecondIsAcceptedAndRuns) {
  auto session = ReservedSession();
  // The expiry is inclusive: a command at 1765721100000 is on time, and the next test shows that
  // 1765721100001 is late.
  now = ready.expiresAtUnixMilliseconds;
  EXPECT_EQ(session->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, ready)), ready);
  EXPECT_EQ(session->state(), State::kCommitAccepted);
  // Accepting and running are separate steps, which lets the runner send its acknowledgement and
  // wait for the caller's exit in between.
  const NativeInstallTransactionStatusV1 status = session->executeCommit();
  EXPECT_EQ(status, (NativeInstallTransactionStatusV1{1, ready.transactionId, "completed", "completed",
                                                      kSessionJournalSha256}));
  EXPECT_EQ(session->state(), State::kCommitted);
  session.reset();
  // Destroying a committed session adds "destroy" but no "cancel".
  EXPECT_EQ(transaction().calls,
            (std::vector<std::string>{"prepare", "acceptCommit", "commitAfterExit", "destroy"}));
}

TEST_F(NativeInstallSessionTest, CommitOneMillisecondLateCancelsAndFails) {
  for (const bool cancel_fails : {false, true}) {
    SCOPED_TRACE(cancel_fails ? "cancel refused" : "cancel done");
    SessionHarness t;
    t.transaction().failCancel = cancel_fails;
    auto session = t.ReservedSession();
    t.now = t.ready.expiresAtUnixMilliseconds + 1;
    // The expiry error is reported in both passes; a refused cancel shows in the state alone.
    EXPECT_EQ(
        WhatOf([&] { session->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, t.ready)); }),
        session_message::kExpiredBeforeCommit);
    EXPECT_EQ(session->state(), cancel_fails ? State::kFailed : State::kCancelled);
    EXPECT_EQ(t.transaction().calls, (std::vector<std::string>{"prepare", "cancel"}));
  }
}

TEST_F(NativeInstallSessionTest, CommandsMustRepeatTheReservationByteForByte) {
  const struct {
    const char* name;
    // Changes a copy of the issued Ready. Every row but the last keeps the field well formed, so
    // those reach the comparison with the reservation.
    std::function<void(NativeInstallReadyV1&)> mutate;
    std::string_view operation;
    std::string_view error;
  } cases[] = {
      {"one token character", [](auto& r) { r.readyToken[5] = 'u'; }, wire_operation::kCommitAfterExit,
       session_message::kReservationBindingMismatch},
      {"cancel operation for commit", [](auto&) {}, wire_operation::kCancelReservation,
       session_message::kReservationBindingMismatch},
      {"other transaction", [](auto& r) { r.transactionId[0] = 'b'; }, wire_operation::kCommitAfterExit,
       session_message::kReservationBindingMismatch},
      {"other journal", [](auto& r) { r.journalSha256[0] = '1'; }, wire_operation::kCommitAfterExit,
       session_message::kReservationBindingMismatch},
      {"other endpoint", [](auto& r) { r.helperEndpointIdentitySha256[63] = 'f'; },
       wire_operation::kCommitAfterExit, session_message::kReservationBindingMismatch},
      {"malformed token", [](auto& r) { r.readyToken.pop_back(); }, wire_operation::kCommitAfterExit,
       wire_code::kInvalidCommandBinding},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionHarness t;
    auto session = t.ReservedSession();
    NativeInstallReadyV1 command = t.ready;
    row.mutate(command);
    // The last row's 42-character token is refused while the command is decoded, hence the
    // different code.
    EXPECT_EQ(WhatOf([&] { session->commitAfterExit(CommandFor(row.operation, command)); }), row.error);
    // A mismatched command does not use up the reservation at this level. Rolling back after one
    // is the runner's decision.
    EXPECT_EQ(session->state(), State::kReserved);
    EXPECT_EQ(t.transaction().calls, std::vector<std::string>{"prepare"});
  }
  // The opposite mix-up: a commit command handed to the cancel operation is refused too, although
  // every reserved value matches.
  auto session = ReservedSession();
  EXPECT_EQ(WhatOf([&] { session->cancelReservation(CommandFor(wire_operation::kCommitAfterExit, ready)); }),
            session_message::kReservationBindingMismatch);
}

TEST_F(NativeInstallSessionTest, CancelReservationRollsBackToTheOldTarget) {
  auto session = ReservedSession();
  const NativeInstallRecoveryResultV1 result =
      session->cancelReservation(CommandFor(wire_operation::kCancelReservation, ready));
  EXPECT_EQ(result, (NativeInstallRecoveryResultV1{1, ready.transactionId, "rolledBack", "oldTarget",
                                                   kSessionJournalSha256}));
  EXPECT_EQ(session->state(), State::kCancelled);
  session.reset();
  // The explicit cancel is the only one; destruction finds nothing left to roll back.
  EXPECT_EQ(transaction().calls, (std::vector<std::string>{"prepare", "cancel", "destroy"}));
}

TEST_F(NativeInstallSessionTest, ARefusedCancelLeavesTheSessionFailed) {
  transaction().failCancel = true;
  auto session = ReservedSession();
  // Here the transaction's own error reaches the caller, unlike a refused cancel inside reserve or
  // the destructor.
  EXPECT_EQ(WhatOf([&] { session->cancelReserved(); }), "cancel failed");
  EXPECT_EQ(session->state(), State::kFailed);
  // kFailed is final for this operation: a refused cancel cannot be tried again on the same
  // session.
  EXPECT_EQ(WhatOf([&] { session->cancelReserved(); }), session_message::kInvalidState);
}

TEST_F(NativeInstallSessionTest, EachOperationRefusesEveryStateButItsOwn) {
  auto fresh = MakeSession();
  // Text that cannot be decoded shows the order of checks: if decoding came first, the error would
  // be about JSON and not about the state.
  const std::string any_command = "not even JSON";
  EXPECT_EQ(WhatOf([&] { fresh->commitAfterExit(any_command); }), session_message::kInvalidState);
  // The state is checked before the command is decoded.
  EXPECT_EQ(WhatOf([&] { fresh->cancelReservation(any_command); }), session_message::kInvalidState);
  EXPECT_EQ(WhatOf([&] { fresh->executeCommit(); }), session_message::kInvalidState);
  EXPECT_EQ(WhatOf([&] { fresh->cancelReserved(); }), session_message::kInvalidState);
  EXPECT_EQ(WhatOf([&] { fresh->cancelCommitAccepted(); }), session_message::kInvalidState);

  // Shares the authorizer and script with the fresh session, which never reserved and so adds no
  // calls of its own.
  auto reserved = ReservedSession();
  EXPECT_EQ(WhatOf([&] { reserved->executeCommit(); }), session_message::kInvalidState);
  EXPECT_EQ(WhatOf([&] { reserved->cancelCommitAccepted(); }), session_message::kInvalidState);

  reserved->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, ready));
  EXPECT_EQ(WhatOf([&] { reserved->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, ready)); }),
            session_message::kInvalidState);
  // The two cancels are not interchangeable: cancelReserved works before the commit is accepted,
  // cancelCommitAccepted after it and before it runs.
  EXPECT_EQ(WhatOf([&] { reserved->cancelReserved(); }), session_message::kInvalidState);
  EXPECT_EQ(reserved->cancelCommitAccepted().resultCode, wire_result_code::kRolledBack);
  EXPECT_EQ(WhatOf([&] { reserved->executeCommit(); }), session_message::kInvalidState);
}

TEST_F(NativeInstallSessionTest, AFailedCommitStaysCommittingAndIsNotCancelled) {
  transaction().failCommit = true;
  auto session = ReservedSession();
  session->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, ready));
  EXPECT_EQ(WhatOf([&] { session->executeCommit(); }), "commitAfterExit failed");
  // A failed commit is reported neither as kCancelled nor as kFailed, and the state does not
  // return to one that could be cancelled.
  EXPECT_EQ(session->state(), State::kCommitting);
  // Destruction must respect that as well: the list below has no "cancel" after the failed commit.
  session.reset();
  EXPECT_EQ(transaction().calls,
            (std::vector<std::string>{"prepare", "acceptCommit", "commitAfterExit", "destroy"}));
}

TEST_F(NativeInstallSessionTest, DestructionCancelsAPreparedTransactionOnce) {
  const struct {
    const char* name;
    bool acceptCommit;
    bool cancelFails;
  } cases[] = {{"reserved", false, false}, {"commit accepted", true, false}, {"cancel refused", false, true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SessionHarness t;
    t.transaction().failCancel = row.cancelFails;
    auto session = t.ReservedSession();
    if (row.acceptCommit) session->commitAfterExit(CommandFor(wire_operation::kCommitAfterExit, t.ready));
    // Destructors are noexcept by default, so an error escaping from the refused cancel would end
    // the process. It has to be swallowed inside.
    EXPECT_NO_THROW(session.reset());
    // Exactly one attempt, even when it is refused.
    EXPECT_EQ(t.transaction().count("cancel"), 1);
    // The cancel has to come before the transaction is destroyed, so "destroy" is the final entry.
    EXPECT_EQ(t.transaction().calls.back(), "destroy");
  }
}

}  // namespace
}  // namespace hoistwarden::core
