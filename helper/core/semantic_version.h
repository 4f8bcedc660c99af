#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoistwarden {

// A version text split into its parts: three numbers, pre-release identifiers after "-", and a build
// number taken from the caller or from numeric build metadata after "+".
struct SemanticVersion {
  std::string text;
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  std::vector<std::string> prerelease;
  std::optional<std::int64_t> buildNumber;
};

// Checks and splits a version text; JsonError with a descriptor_message on refusal. A build number
// given by the caller takes the place of one in the build metadata.
SemanticVersion ParseSemanticVersion(std::string_view text, std::optional<std::int64_t> build_number = {});

// One unsigned decimal number of at least one digit; leading zeros allowed, values beyond INT64_MAX
// read as INT64_MAX. JsonError "Invalid semantic version component." otherwise.
std::int64_t ParseSemanticVersionComponent(std::string_view text);

// Trims exactly space, tab, line feed, vertical tab, form feed and carriage return at both ends.
std::string_view TrimAsciiWhitespace(std::string_view text);

// Every piece between separators, empty pieces included; an empty text gives one empty piece.
std::vector<std::string_view> SplitOnByte(std::string_view text, char separator);

}  // namespace hoistwarden
