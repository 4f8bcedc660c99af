#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_sink.h"

namespace hoistwarden::core {

// One row of the fixed event table: the event id is always 1000 plus the row index.
struct HelperEvent {
  std::uint32_t id;
  platform::EventType type;
  std::string_view text;
};

inline constexpr const char* kHelperEventSource = "VernaLift.InstallHelper.ProtocolV1";
inline constexpr std::size_t kHelperEventCount = 60;

// Every progress and failure report of the helper is one of these rows; an entry carries no
// variable detail. Rows 0-16 are the install steps, 17-46 failures on the portable (per-user) road,
// 47-59 failures on the protected (machine-wide) road.
extern const std::array<HelperEvent, kHelperEventCount> HelperEventTable;

// Rows of the table that the helper's steps report by name (event id minus 1000).
namespace helper_event_row {
inline constexpr std::size_t kHelperScheduled = 0;
inline constexpr std::size_t kBackupStart = 4;
inline constexpr std::size_t kBackupSuccess = 5;
inline constexpr std::size_t kBackupFailure = 6;
inline constexpr std::size_t kMoveStart = 7;
inline constexpr std::size_t kMoveSuccess = 8;
inline constexpr std::size_t kMoveFailure = 9;
inline constexpr std::size_t kRollbackStart = 10;
inline constexpr std::size_t kRollbackSuccess = 11;
inline constexpr std::size_t kRollbackFailure = 12;
inline constexpr std::size_t kCleanupStart = 13;
inline constexpr std::size_t kCleanupSuccess = 14;
inline constexpr std::size_t kCleanupFailure = 15;
inline constexpr std::size_t kPortableRecoveryAuthorityFailure = 20;
inline constexpr std::size_t kStageAuthorizationFailure = 29;
inline constexpr std::size_t kTargetRequestFailure = 30;
inline constexpr std::size_t kParentMutationFailure = 34;
inline constexpr std::size_t kTargetMarkerFailure = 35;
inline constexpr std::size_t kDirectoryHandleFailure = 36;
inline constexpr std::size_t kSecurityDescriptorFailure = 37;
inline constexpr std::size_t kStageProvenanceFailure = 42;
inline constexpr std::size_t kStageManifestFailure = 43;
inline constexpr std::size_t kRequestBindingFailure = 44;
inline constexpr std::size_t kStageRestageFailure = 45;
inline constexpr std::size_t kPayloadIdentityFailure = 46;
}  // namespace helper_event_row

// Reports the row at `index` to the event sink with the row's type. An index above 59 reports nothing.
// Best effort: never fails and never throws, so reporting cannot change the outcome of the reporting
// operation.
void ReportHelperEvent(std::size_t index) noexcept;

// Reports the row at `index` as a progress mark: its id and text with the type information, whatever
// the row's own type. Steps that mark how far they came with rows of the failure range use this, so a
// run where nothing failed logs no error; their failure paths keep ReportHelperEvent.
void ReportHelperProgress(std::size_t index) noexcept;

}  // namespace hoistwarden::core
