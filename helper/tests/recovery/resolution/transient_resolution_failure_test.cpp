/*
 * Checks which failures count as transient, and the text form of a transaction's count of
 * transient failure runs. The first test throws each component's own error through a small lambda,
 * catches it as std::exception and compares the classifier's answer with a table of errno codes.
 * The second pins the exact text that the encoder writes, reads it back, and then hands the
 * decoder near misses of that text, which it must refuse with one and the same message.
 */
#include "recovery/resolution/transient_resolution_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_message.h"
#include "recovery/persistent_records/transient_failure_runs.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {
namespace {

bool TransientWhenRaised(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const std::exception& failure) {
    return IsTransientResolutionFailure(failure);
  }
  // Without this recorded failure, a row that expects false would pass although its lambda threw
  // nothing; the return value after it only completes the function.
  ADD_FAILURE() << "nothing was raised";
  return false;
}

TEST(TransientResolutionFailureTest, OnlyFailedCallsThatMayPassByThemselvesAreTransient) {
  struct Failure {
    const char* name;
    std::function<void(int)> raise;
  };
  const std::vector<Failure> failures = {
      {"a record or lock of the index",
       [](int code) { throw WindowsPersistentRecoveryError(persistent_message::kRecordFlushFailed, code); }},
      {"a file step",
       [](int code) {
         transactions::RaiseJournalError(transactions::WindowsTransactionJournalErrorKind::ioFailure,
                                         transactions::journal_message::kFlushFailed, code);
       }},
      {"a file of the user's store",
       [](int code) { ThrowPortableIndexError(portable_index_message::kDurableWriteFailed, code); }},
  };
  struct Code {
    const char* name;
    int code;
    bool transient;
  };
  const std::vector<Code> codes = {
      {"interrupted", EINTR, true},
      {"would block", EAGAIN, true},
      {"disk full", ENOSPC, true},
      {"I/O error", EIO, true},
      {"lock wait timed out", ETIMEDOUT, true},
      {"access refused", EACCES, false},
      {"gone", ENOENT, false},
      {"a check, no call", 0, false},
  };
  // Three sources times eight codes give 24 checks, so a code must get the same answer whichever
  // component raised it.
  for (const Failure& failure : failures) {
    for (const Code& code : codes) {
      SCOPED_TRACE(std::string(failure.name) + ", " + code.name);
      EXPECT_EQ(TransientWhenRaised([&] { failure.raise(code.code); }), code.transient);
    }
  }
  SCOPED_TRACE("a refusal of the store's rules");
  EXPECT_FALSE(
      TransientWhenRaised([] { ThrowPortableIndexError(portable_index_message::kUpdateNotForward); }));
  // A plain std::runtime_error carries no error code, so there is nothing in it by which it could
  // count as transient.
  SCOPED_TRACE("an error of another component");
  EXPECT_FALSE(TransientWhenRaised([] { throw std::runtime_error("payload verification failed"); }));
}

TEST(TransientFailureRunsTest, ReadsOnlyTheCountItWritesForTheTransaction) {
  constexpr std::string_view kId = "3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f";
  const std::string three = EncodeTransientFailureRuns(kId, 3);
  EXPECT_EQ(
      three,
      R"({"schemaVersion":1,"transactionId":"3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f","transientFailureRuns":3})");
  EXPECT_EQ(DecodeTransientFailureRuns(kId, three), 3);
  struct Row {
    const char* name;
    std::string text;
  };
  // The first six rows each depart from the accepted text in one respect, so a refusal can be put
  // down to that. JSON allows a leading space, so that row shows that the decoder takes only the
  // form the encoder writes, not just equivalent JSON.
  const std::vector<Row> refused = {
      {"another transaction's", EncodeTransientFailureRuns("11111111-2222-4333-8444-555555555555", 3)},
      {"a count of 0",
       R"({"schemaVersion":1,"transactionId":"3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f","transientFailureRuns":0})"},
      {"a count as a string",
       R"({"schemaVersion":1,"transactionId":"3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f","transientFailureRuns":"3"})"},
      {"another schema",
       R"({"schemaVersion":2,"transactionId":"3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f","transientFailureRuns":3})"},
      {"one more member",
       R"({"extra":1,"schemaVersion":1,"transactionId":"3f2b8c1e-5d4a-4b6c-9e8f-1a2b3c4d5e6f","transientFailureRuns":3})"},
      {"one space", " " + three},
      {"not JSON", "3"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(testing::ErrorMessage<WindowsPersistentRecoveryError>(
                  [&] { DecodeTransientFailureRuns(kId, row.text); }),
              persistent_message::kTransientFailureRunsInvalid);
  }
  // The encoder refuses 0 just as the decoder does, so a count that could not be read back is not
  // written in the first place.
  EXPECT_EQ(
      testing::ErrorMessage<WindowsPersistentRecoveryError>([&] { EncodeTransientFailureRuns(kId, 0); }),
      persistent_message::kTransientFailureRunsInvalid);
}

}  // namespace
}  // namespace hoistwarden::recovery
