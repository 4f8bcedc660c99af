/*
 * Pins the fixed table of helper events and the two functions that write its rows to the event
 * sink. The table tests check ids, types and texts, so that inserting or reordering rows shows up
 * as a failure. The reporting tests create a recording sink first, report by row index, and
 * compare what arrived with the table. ReportHelperEvent keeps the type of the row, while
 * ReportHelperProgress replaces it with information.
 */
#include "core/helper_event.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recording_event_sink.h"

namespace hoistwarden::core {
namespace {

using platform::EventType;

TEST(HelperEventTable, IdsRunFrom1000To1059InRowOrderWithDistinctTexts) {
  // A set drops repeated texts, so its final size equals the table's size only when all texts
  // differ.
  std::set<std::string_view> texts;
  for (std::size_t row = 0; row < HelperEventTable.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(HelperEventTable[row].id, 1000 + row);
    EXPECT_FALSE(HelperEventTable[row].text.empty());
    texts.insert(HelperEventTable[row].text);
  }
  EXPECT_EQ(HelperEventTable.size(), 60u);
  EXPECT_EQ(texts.size(), HelperEventTable.size());
}

TEST(HelperEventTable, OnlyTheProgressStepsAreInformation) {
  // Up to 1016 the ids left out are 1006, 1009, 1012 and 1015, the failures of the steps; from
  // 1017 on each row must be an error.
  const std::set<std::uint32_t> information{1000, 1001, 1002, 1003, 1004, 1005, 1007,
                                            1008, 1010, 1011, 1013, 1014, 1016};
  for (const HelperEvent& event : HelperEventTable) {
    SCOPED_TRACE(event.id);
    EXPECT_EQ(event.type, information.count(event.id) ? EventType::information : EventType::error);
  }
}

// Literal row numbers are used here on purpose beside the named constants below: a row inserted in
// the middle moves the later texts and breaks these checks.
TEST(HelperEventTable, RowsAtTheGroupEdgesHoldTheirTexts) {
  const struct {
    std::size_t row;
    const char* text;
  } cases[] = {
      {0, "helper scheduled"},
      {6, "backup failure"},
      {16, "relaunch attempt"},
      {17, "portable bootstrap failure"},
      {31, "portable target executable identity failure"},
      {41, "portable directory access denied"},
      {46, "portable stage payload identity failure"},
      {47, "protected authorization failure"},
      {59, "protected activation failure"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.row);
    EXPECT_EQ(HelperEventTable[row.row].text, row.text);
  }
}

// Callers report by these constants, so a constant that drifts from its row would log a different
// message under a valid id.
TEST(HelperEventTable, NamedRowsHoldTheTextsTheirNamesSay) {
  const struct {
    std::size_t row;
    const char* text;
  } cases[] = {
      {helper_event_row::kBackupStart, "backup start"},
      {helper_event_row::kBackupSuccess, "backup success"},
      {helper_event_row::kBackupFailure, "backup failure"},
      {helper_event_row::kMoveStart, "move start"},
      {helper_event_row::kMoveSuccess, "move success"},
      {helper_event_row::kMoveFailure, "move failure"},
      {helper_event_row::kRollbackStart, "rollback start"},
      {helper_event_row::kRollbackSuccess, "rollback success"},
      {helper_event_row::kRollbackFailure, "rollback failure"},
      {helper_event_row::kCleanupStart, "cleanup start"},
      {helper_event_row::kCleanupSuccess, "cleanup success"},
      {helper_event_row::kCleanupFailure, "cleanup failure"},
      {helper_event_row::kPortableRecoveryAuthorityFailure, "portable recovery authority failure"},
      {helper_event_row::kStageAuthorizationFailure, "portable stage authorization failure"},
      {helper_event_row::kTargetRequestFailure, "portable target request failure"},
      {helper_event_row::kParentMutationFailure, "portable parent mutation authority failure"},
      {helper_event_row::kTargetMarkerFailure, "portable target marker failure"},
      {helper_event_row::kDirectoryHandleFailure, "portable directory handle failure"},
      {helper_event_row::kSecurityDescriptorFailure, "portable security descriptor failure"},
      {helper_event_row::kStageProvenanceFailure, "portable stage provenance failure"},
      {helper_event_row::kStageManifestFailure, "portable stage manifest failure"},
      {helper_event_row::kRequestBindingFailure, "portable stage request binding failure"},
      {helper_event_row::kPayloadIdentityFailure, "portable stage payload identity failure"},
  };
  for (const auto& named : cases) {
    SCOPED_TRACE(named.text);
    EXPECT_EQ(HelperEventTable[named.row].text, named.text);
  }
}

// Row 9 becomes id 1009 as an error and row 16 becomes id 1016 as information, in the order of the
// calls.
TEST(ReportHelperEvent, WritesTheRowUnderTheHelperSource) {
  hoistwarden::testing::RecordingEventSink sink;
  ReportHelperEvent(9);
  ReportHelperEvent(16);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].source, "VernaLift.InstallHelper.ProtocolV1");
  EXPECT_EQ(sink.events[0].id, 1009u);
  EXPECT_EQ(sink.events[0].type, EventType::error);
  EXPECT_EQ(sink.events[0].text, "move failure");
  EXPECT_EQ(sink.events[1].id, 1016u);
  EXPECT_EQ(sink.events[1].type, EventType::information);
}

// With 60 rows, index 60 is the first one past the end. The largest size_t also catches a bounds
// check that adds one to the index, since that sum would wrap to 0.
TEST(ReportHelperEvent, AnIndexPastTheTableReportsNothing) {
  hoistwarden::testing::RecordingEventSink sink;
  ReportHelperEvent(60);
  ReportHelperEvent(static_cast<std::size_t>(-1));
  EXPECT_TRUE(sink.events.empty());
}

TEST(ReportHelperProgress, MarksAFailureRowAsInformationWithItsIdAndText) {
  hoistwarden::testing::RecordingEventSink sink;
  // Rows 24 and 46 are errors in the table, so they show the type being replaced; row 1 is
  // information already and stays so.
  const std::size_t rows[] = {24, 46, 1};
  for (const std::size_t row : rows) {
    ReportHelperProgress(row);
  }
  // Past the end, so it must add nothing: the count below stays at three.
  ReportHelperProgress(60);
  // Stops the test on a wrong count, because the loop uses the sink's index to read rows as well.
  ASSERT_EQ(sink.events.size(), std::size(rows));
  for (std::size_t index = 0; index < sink.events.size(); ++index) {
    SCOPED_TRACE(rows[index]);
    EXPECT_EQ(sink.events[index].source, kHelperEventSource);
    EXPECT_EQ(sink.events[index].id, HelperEventTable[rows[index]].id);
    EXPECT_EQ(sink.events[index].type, EventType::information);
    EXPECT_EQ(sink.events[index].text, HelperEventTable[rows[index]].text);
  }
}

}  // namespace
}  // namespace hoistwarden::core
