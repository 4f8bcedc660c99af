#include "core/helper_event.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recording_event_sink.h"

namespace hoistwarden::core {
namespace {

using platform::EventType;

TEST(HelperEventTable, IdsRunFrom1000To1059InRowOrderWithDistinctTexts) {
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
  const std::set<std::uint32_t> information{1000, 1001, 1002, 1003, 1004, 1005, 1007,
                                            1008, 1010, 1011, 1013, 1014, 1016};
  for (const HelperEvent& event : HelperEventTable) {
    SCOPED_TRACE(event.id);
    EXPECT_EQ(event.type, information.count(event.id) ? EventType::information : EventType::error);
  }
}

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

TEST(HelperEventTable, NamedRowsHoldTheTextsTheirNamesSay) {
  namespace row = helper_event_row;
  const struct {
    std::size_t row;
    const char* text;
  } cases[] = {
      {row::kBackupStart, "backup start"},
      {row::kBackupSuccess, "backup success"},
      {row::kBackupFailure, "backup failure"},
      {row::kMoveStart, "move start"},
      {row::kMoveSuccess, "move success"},
      {row::kMoveFailure, "move failure"},
      {row::kRollbackStart, "rollback start"},
      {row::kRollbackSuccess, "rollback success"},
      {row::kRollbackFailure, "rollback failure"},
      {row::kCleanupStart, "cleanup start"},
      {row::kCleanupSuccess, "cleanup success"},
      {row::kCleanupFailure, "cleanup failure"},
      {row::kPortableRecoveryAuthorityFailure, "portable recovery authority failure"},
      {row::kStageAuthorizationFailure, "portable stage authorization failure"},
      {row::kTargetRequestFailure, "portable target request failure"},
      {row::kParentMutationFailure, "portable parent mutation authority failure"},
      {row::kTargetMarkerFailure, "portable target marker failure"},
      {row::kDirectoryHandleFailure, "portable directory handle failure"},
      {row::kSecurityDescriptorFailure, "portable security descriptor failure"},
      {row::kStageProvenanceFailure, "portable stage provenance failure"},
      {row::kStageManifestFailure, "portable stage manifest failure"},
      {row::kRequestBindingFailure, "portable stage request binding failure"},
      {row::kPayloadIdentityFailure, "portable stage payload identity failure"},
  };
  for (const auto& named : cases) {
    SCOPED_TRACE(named.text);
    EXPECT_EQ(HelperEventTable[named.row].text, named.text);
  }
}

TEST(ReportHelperEvent, WritesTheRowUnderTheHelperSource) {
  testing::RecordingEventSink sink;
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

TEST(ReportHelperEvent, AnIndexPastTheTableReportsNothing) {
  testing::RecordingEventSink sink;
  ReportHelperEvent(60);
  ReportHelperEvent(static_cast<std::size_t>(-1));
  EXPECT_TRUE(sink.events.empty());
}

TEST(ReportHelperProgress, MarksAFailureRowAsInformationWithItsIdAndText) {
  testing::RecordingEventSink sink;
  const std::size_t rows[] = {24, 46, 1};
  for (const std::size_t row : rows) {
    ReportHelperProgress(row);
  }
  ReportHelperProgress(60);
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
