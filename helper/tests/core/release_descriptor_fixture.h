/*
 * Supplies the descriptor tests with JSON text that differs from one accepted descriptor in a
 * single top-level member. The base members are parsed afresh on each call, so a test can edit its
 * copy without affecting another test. The edited members then go through the canonical writer,
 * which makes the resulting text comparable byte for byte.
 */
#pragma once

#include <string>
#include <string_view>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"

namespace hoistwarden::testing_support {

// Lowercase hex, because the descriptor parser refuses the same length of digest in capitals.
inline const std::string kArtifactSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A valid, already normalized "zip" descriptor for "linux"; tests change one member at a time.
inline JsonObject BaseDescriptorMembers() {
  return AsJsonObject(ParseJson(R"({
    "schemaVersion": 3,
    "packageId": "com.glowmere.app",
    "appName": "Glowmere",
    "version": "1.4.0",
    "platform": "linux",
    "channel": "stable",
    "artifact": {"kind": "zip", "url": "https://updates.glowmere.invalid/1.4.0/glowmere-linux.zip",
                 "sha256": ")" + kArtifactSha256 +
                                R"(", "length": 1048576},
    "install": {"strategy": "directoryReplace"},
    "minimumUpdaterVersion": "3.0.0",
    "generatedAt": "2026-12-01T09:30:00.000Z"
  })"));
}

inline std::string DescriptorText(JsonObject members) {
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

// The base descriptor with `key` set to the JSON text `json`.
inline std::string DescriptorWith(std::string_view key, std::string_view json) {
  JsonObject members = BaseDescriptorMembers();
  // Replaces the member if the base has it and adds it otherwise, as with buildNumber.
  members.insert_or_assign(std::string(key), ParseJson(json));
  return DescriptorText(std::move(members));
}

inline std::string DescriptorWithout(std::string_view key) {
  JsonObject members = BaseDescriptorMembers();
  members.erase(std::string(key));
  return DescriptorText(std::move(members));
}

}  // namespace hoistwarden::testing_support
