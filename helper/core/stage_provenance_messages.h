#pragma once

#include <string_view>

namespace hoistwarden::core {

// Every message the stage provenance codec raises, shared by the code and its tests.
namespace stage_provenance_message {
inline constexpr std::string_view kUnsupportedSchema = "Unsupported stage provenance schema.";
inline constexpr std::string_view kInvalidIdentity = "Stage provenance identity is invalid.";
inline constexpr std::string_view kEntriesNotSorted = "Stage provenance entries are not unique and sorted.";
inline constexpr std::string_view kInvalidFileEntry = "Stage provenance file entry is invalid.";
inline constexpr std::string_view kInvalidDirectoryEntry = "Stage provenance directory entry is invalid.";
inline constexpr std::string_view kInvalidSymlinkEntry = "Stage provenance symlink entry is invalid.";
inline constexpr std::string_view kUnsupportedEntry = "Unsupported stage provenance entry.";
// Path refusals read "Invalid " + label + "." with one of the two labels.
inline constexpr std::string_view kPathLabel = "provenance path";
inline constexpr std::string_view kTargetLabel = "symlink target";
}  // namespace stage_provenance_message

}  // namespace hoistwarden::core
