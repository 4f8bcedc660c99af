#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace hoistwarden::core {

// The marker the update client writes at the stage root. It never lists itself.
inline constexpr std::string_view kStageProvenanceMarkerName = ".verna_lift_stage_provenance.json";

namespace stage_entry_kind {
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kDirectory = "directory";
inline constexpr std::string_view kSymlink = "symlink";
}  // namespace stage_entry_kind

// One object of a stage: a path relative to the stage root (UTF-8, '/' between components), its
// kind, the byte length of a file (0 otherwise), a file's SHA-256 in lower-case hex and a link's
// relative target (both empty otherwise).
struct StageProvenanceEntry {
  std::string path;
  std::string kind;
  std::int64_t length = 0;
  std::string sha256;
  std::string target;

  bool operator==(const StageProvenanceEntry&) const = default;
};

// The marker's content. The schema version is always 1 and is not kept. Entries are strictly
// ascending by path in unsigned byte order.
struct StageProvenance {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  std::vector<StageProvenanceEntry> entries;
};

// Refuses a path that could leave the stage or name it ambiguously: empty, leading or trailing '/',
// a backslash, a drive prefix ("C:"), an empty, "." or ".." component. std::runtime_error
// "Invalid <label>." otherwise.
void ValidateProvenancePath(std::string_view text, std::string_view label);

// Reads a parsed marker. Refusals are std::runtime_error with a stage_provenance_message; a missing
// member or one of another JSON type raises JsonError. Members it does not read are ignored; the
// marker reader refuses them by comparing the canonical re-encoding with the file's bytes.
StageProvenance DecodeStageProvenance(const JsonValue& value);

// The marker's JSON value; its canonical text is the marker file's content.
JsonValue EncodeStageProvenance(const StageProvenance& provenance);

}  // namespace hoistwarden::core
