/*
 * Checks when a scope object turns a passing exception into a reported event. Each test throws
 * through a scope, or leaves it normally, and then reads the fixture's recording sink through
 * ReportedIds, where a row shows up as 1000 plus its number. The exception itself must still reach
 * its handler unchanged.
 */
#include "core/failure_event_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/helper_event.h"
#include "recording_event_sink.h"

namespace hoistwarden::core {
namespace {

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FailureScopeTest : public ::testing::Test {
 protected:
  std::vector<std::uint32_t> ReportedIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& event : sink_.events) {
      ids.push_back(event.id);
    }
    return ids;
  }

  hoistwarden::testing::RecordingEventSink sink_;
};

TEST_F(FailureScopeTest, ANormalExitReportsNothing) {
  {
    FailureEventScope scope(6);
    PortableRecoveryFailureScope recovery;
  }
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(FailureScopeTest, AnExceptionReportsTheRowHeldAtThatMomentOnceAndPassesUnchanged) {
  try {
    FailureEventScope scope(4);
    scope.row = 6;
    scope.row = 9;
    throw StepFailed("move failed");
  } catch (const StepFailed& error) {
    EXPECT_STREQ(error.what(), "move failed");
  }
  EXPECT_EQ(ReportedIds(), std::vector<std::uint32_t>{1009});
}

// Unwinding destroys the inner scope before the outer one, so 1048 comes before 1047.
TEST_F(FailureScopeTest, NestedScopesEachReportTheirOwnRow) {
  EXPECT_THROW(
      {
        FailureEventScope outer(47);
        FailureEventScope inner(48);
        throw StepFailed("refused");
      },
      StepFailed);
  EXPECT_EQ(ReportedIds(), (std::vector<std::uint32_t>{1048, 1047}));
}

// Opens a scope while an earlier exception unwinds through its destructor.
struct ScopeDuringUnwinding {
  bool inner_throws;
  // The catch has to sit inside the destructor: an exception leaving it during unwinding would end
  // the process through std::terminate.
  ~ScopeDuringUnwinding() {
    try {
      FailureEventScope scope(12);
      if (inner_throws) {
        throw StepFailed("inner");
      }
    } catch (const StepFailed&) {
      // Handled here: the outer exception goes on unwinding.
    }
  }
};

// The scope closes while "outer" is in flight in both halves, yet only the second reports, because
// there "inner" starts after entry. Asking merely whether an exception is in flight would wrongly
// report 1012 in the first half.
TEST_F(FailureScopeTest, AnExceptionAlreadyInFlightAtEntryIsNotReported) {
  try {
    ScopeDuringUnwinding guard{false};
    throw StepFailed("outer");
  } catch (const StepFailed&) {
  }
  EXPECT_TRUE(sink_.events.empty());

  try {
    ScopeDuringUnwinding guard{true};
    throw StepFailed("outer");
  } catch (const StepFailed&) {
  }
  EXPECT_EQ(ReportedIds(), std::vector<std::uint32_t>{1012});
}

// The last two rows use phases outside the four named ones and expect no event, not a fallback
// row.
TEST_F(FailureScopeTest, PortableRecoveryReportsTheRowOfItsPhase) {
  const struct {
    int phase;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {PortableRecoveryFailureScope::kAuthorityPhase, {1020}},
      {PortableRecoveryFailureScope::kSourcePhase, {1021}},
      {PortableRecoveryFailureScope::kStoragePhase, {1022}},
      {PortableRecoveryFailureScope::kArtifactPhase, {1023}},
      {4, {}},
      {-1, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.phase);
    // The sink outlives each row, so ids from earlier phases would otherwise pile up.
    sink_.events.clear();
    try {
      PortableRecoveryFailureScope scope;
      scope.phase = row.phase;
      throw StepFailed("recovery failed");
    } catch (const StepFailed&) {
    }
    EXPECT_EQ(ReportedIds(), row.ids);
  }
  EXPECT_EQ(HelperEventTable[22].text, "portable recovery storage failure");
}

}  // namespace
}  // namespace hoistwarden::core
