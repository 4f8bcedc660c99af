/*
 * Converts the stage marker between its JSON value and a StageProvenance record. Decoding checks
 * the schema and identity first, then takes each entry through DecodeEntry, the sort check and
 * CompleteEntry before storing it. Encoding writes for each kind just the members CompleteEntry
 * demands, so a decoded record can be encoded again and compared with the marker's text. A refusal
 * throws, so no partial record reaches the caller.
 */
#include "core/stage_provenance.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/stage_provenance_messages.h"
#include "core/text_validators.h"

namespace hoistwarden::core {
namespace {

constexpr std::int64_t kSchemaVersion = 1;

[[noreturn]] void RefuseProvenance(std::string_view message) {
  throw std::runtime_error(std::string(message));
}

// The reference points into the JSON value, so it holds only while that value lives; the decoders
// copy it into their own strings.
const std::string& ReadString(const JsonValue& object, std::string_view key) {
  return AsJsonString(RequireJsonMember(object, key));
}

// Reads what the kinds share. The entry is not yet valid: its kind and length are judged in
// CompleteEntry.
StageProvenanceEntry DecodeEntry(const JsonValue& item) {
  StageProvenanceEntry entry;
  entry.path = ReadString(item, "path");
  entry.kind = ReadString(item, "kind");
  entry.length = AsJsonInteger(RequireJsonMember(item, "length"));
  ValidateProvenancePath(entry.path, stage_provenance_message::kPathLabel);
  return entry;
}

// Checks the members that depend on the kind and fills the digest or the target.
void CompleteEntry(const JsonValue& item, StageProvenanceEntry& entry) {
  const bool hasSha256 = FindJsonMember(item, "sha256") != nullptr;
  const bool hasTarget = FindJsonMember(item, "target") != nullptr;
  if (entry.kind == stage_entry_kind::kFile) {
    entry.sha256 = ReadString(item, "sha256");
    if (entry.length < 0 || !IsLowerHexSha256(entry.sha256) || hasTarget) {
      RefuseProvenance(stage_provenance_message::kInvalidFileEntry);
    }
  } else if (entry.kind == stage_entry_kind::kDirectory) {
    // Presence alone is refused, even with an empty value, since the record could not tell an
    // empty member from an absent one.
    if (entry.length != 0 || hasSha256 || hasTarget) {
      RefuseProvenance(stage_provenance_message::kInvalidDirectoryEntry);
    }
  } else if (entry.kind == stage_entry_kind::kSymlink) {
    entry.target = ReadString(item, "target");
    // A target follows the path rules, so one that climbs, such as "../lib", is refused.
    ValidateProvenancePath(entry.target, stage_provenance_message::kTargetLabel);
    if (entry.length != 0 || hasSha256) {
      RefuseProvenance(stage_provenance_message::kInvalidSymlinkEntry);
    }
  } else {
    RefuseProvenance(stage_provenance_message::kUnsupportedEntry);
  }
}

}  // namespace

void ValidateProvenancePath(std::string_view text, std::string_view label) {
  const bool driveRooted = text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':';
  bool valid = !text.empty() && text.front() != '/' && text.back() != '/' &&
               text.find('\\') == std::string_view::npos && !driveRooted;
  // Each pass takes the text up to the next '/', or to the end. For "a/b" start runs 0, 2, 4 and
  // the loop stops. For "a//b" the second pass starts at 2 and finds an empty component, which
  // refuses the path.
  for (std::size_t start = 0; valid && start <= text.size();) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view component = text.substr(start, end - start);
    valid = !component.empty() && component != "." && component != "..";
    start = end + 1;
  }
  if (!valid) {
    throw std::runtime_error("Invalid " + std::string(label) + ".");
  }
}

StageProvenance DecodeStageProvenance(const JsonValue& value) {
  if (AsJsonInteger(RequireJsonMember(value, "schemaVersion")) != kSchemaVersion) {
    RefuseProvenance(stage_provenance_message::kUnsupportedSchema);
  }
  StageProvenance provenance;
  provenance.nonce = ReadString(value, "nonce");
  provenance.packageId = ReadString(value, "packageId");
  provenance.descriptorSha256 = ReadString(value, "descriptorSha256");
  provenance.artifactSha256 = ReadString(value, "artifactSha256");
  // packageId needs only to be non-empty; the other three members have a fixed length and
  // alphabet.
  if (!IsLowercaseUuid4(provenance.nonce) || provenance.packageId.empty() ||
      !IsLowerHexSha256(provenance.descriptorSha256) || !IsLowerHexSha256(provenance.artifactSha256)) {
    RefuseProvenance(stage_provenance_message::kInvalidIdentity);
  }
  const JsonArray& items = AsJsonArray(RequireJsonMember(value, "entries"));
  provenance.entries.reserve(items.size());
  for (const JsonValue& item : items) {
    StageProvenanceEntry entry = DecodeEntry(item);
    // std::string orders as unsigned bytes with a prefix first; strictly greater also means unique.
    if (!provenance.entries.empty() && !(provenance.entries.back().path < entry.path)) {
      RefuseProvenance(stage_provenance_message::kEntriesNotSorted);
    }
    // Runs after the order check, so an entry that is both misplaced and has the wrong members for
    // its kind is reported as unsorted.
    CompleteEntry(item, entry);
    provenance.entries.push_back(std::move(entry));
  }
  return provenance;
}

JsonValue EncodeStageProvenance(const StageProvenance& provenance) {
  JsonArray entries;
  entries.reserve(provenance.entries.size());
  for (const StageProvenanceEntry& entry : provenance.entries) {
    JsonObject object{{"path", MakeJsonString(entry.path)},
                      {"kind", MakeJsonString(entry.kind)},
                      {"length", MakeJsonInteger(entry.length)}};
    // A directory gets neither member, since CompleteEntry refuses either one there.
    if (entry.kind == stage_entry_kind::kFile) {
      object.emplace("sha256", MakeJsonString(entry.sha256));
    } else if (entry.kind == stage_entry_kind::kSymlink) {
      object.emplace("target", MakeJsonString(entry.target));
    }
    entries.push_back(MakeJsonObject(std::move(object)));
  }
  return MakeJsonObject({{"schemaVersion", MakeJsonInteger(kSchemaVersion)},
                         {"nonce", MakeJsonString(provenance.nonce)},
                         {"packageId", MakeJsonString(provenance.packageId)},
                         {"descriptorSha256", MakeJsonString(provenance.descriptorSha256)},
                         {"artifactSha256", MakeJsonString(provenance.artifactSha256)},
                         {"entries", MakeJsonArray(std::move(entries))}});
}

}  // namespace hoistwarden::core
