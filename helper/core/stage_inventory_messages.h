/*
 * Holds the fixed texts thrown by the stage walk and the marker checks. Some texts serve several
 * steps, so a message names the kind of refusal and not the exact call that failed.
 */
#pragma once

#include <string_view>

namespace hoistwarden::core {

// Every message the stage inventory scan and its verification raise, shared by the code and its
// tests. All are std::runtime_error except kSha256Required (std::invalid_argument).
namespace stage_inventory_message {
inline constexpr std::string_view kExpectedDigestInvalid = "Expected stage provenance SHA-256 is invalid.";
inline constexpr std::string_view kStageRootNotDirectory = "Stage root must be a real non-reparse directory.";
// Covers a failed status read, an open that reached another object, a file that ended early and a
// failed hash step.
inline constexpr std::string_view kUnreadableFile = "Unable to read staged file.";
inline constexpr std::string_view kMarkerNotBound =
    "Stage provenance marker is not canonical or nonce-bound.";
inline constexpr std::string_view kMarkerDigestChanged = "Stage provenance marker digest changed.";
inline constexpr std::string_view kUnlistableDirectory = "Unable to enumerate staged directory.";
inline constexpr std::string_view kInvalidName = "Invalid UTF-16 staged path.";
inline constexpr std::string_view kReparsePoint = "Staged reparse points are unsafe.";
inline constexpr std::string_view kSpecialFile = "Staged special files are unsafe.";
inline constexpr std::string_view kTooDeep = "Staged directory tree is too deep.";
// Raised when a listing overflows its room and also when the running count has reached the limit.
inline constexpr std::string_view kTooManyEntries = "Staged inventory has too many entries.";
inline constexpr std::string_view kMarkerTooLarge = "Stage provenance marker is too large.";
// Compared against maxTotalBytes, to which the marker's own size is not counted.
inline constexpr std::string_view kTooManyBytes = "Staged inventory is larger than the signed release.";
inline constexpr std::string_view kInventoryChanged = "Staged update inventory changed.";
inline constexpr std::string_view kSha256Required = "Stage SHA-256 is required.";
}  // namespace stage_inventory_message

}  // namespace hoistwarden::core
