/*
 * Splits a version text into three numbers, pre-release identifiers and an optional build number;
 * it does not order versions. The text is trimmed, cut at "+", then at the first "-", then at
 * dots. The trimming and splitting helpers return views into their input, which must outlive them,
 * while the finished SemanticVersion owns copies.
 */
#include "core/semantic_version.h"

#include <limits>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"

namespace hoistwarden {

namespace {

bool IsDecimalDigits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (const char byte : text) {
    if (byte < '0' || byte > '9') {
      return false;
    }
  }
  return true;
}

bool IsAsciiWhitespace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

}  // namespace

std::string_view TrimAsciiWhitespace(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsAsciiWhitespace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string_view> SplitOnByte(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // Runs even when nothing follows the last separator, so "1.2." gives a third, empty piece that
  // callers can refuse.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::int64_t ParseSemanticVersionComponent(std::string_view text) {
  if (!IsDecimalDigits(text)) {
    throw JsonError(descriptor_message::kVersionComponent);
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char byte : text) {
    const int digit = byte - '0';
    // Tests before multiplying, so the sum cannot overflow. With 922337203685477580 read so far, a
    // next digit 7 gives exactly INT64_MAX, while 8 lowers the limit to 922337203685477579 and
    // returns the clamp.
    if (value > (kMax - digit) / 10) {
      return kMax;
    }
    value = value * 10 + digit;
  }
  return value;
}

SemanticVersion ParseSemanticVersion(std::string_view text, std::optional<std::int64_t> build_number) {
  const std::string_view trimmed = TrimAsciiWhitespace(text);
  if (trimmed.empty()) {
    throw JsonError(descriptor_message::kVersionEmpty);
  }
  const std::vector<std::string_view> halves = SplitOnByte(trimmed, '+');
  if (halves.size() > 2) {
    throw JsonError(descriptor_message::kVersionBuildMetadata);
  }

  const std::string_view head = halves.front();
  // Searching only before the "+" keeps a dash in the metadata, as in "1.2.3+4-5", from starting a
  // pre-release. Later dashes stay inside an identifier: "1.2.3-a-b" gives "a-b".
  const std::size_t dash = head.find('-');
  const std::string_view core = head.substr(0, dash);
  const std::vector<std::string_view> numbers = SplitOnByte(core, '.');
  if (numbers.size() != 3) {
    throw JsonError(descriptor_message::kVersionComponents);
  }

  SemanticVersion version;
  version.text = std::string(trimmed);
  version.major = ParseSemanticVersionComponent(numbers[0]);
  version.minor = ParseSemanticVersionComponent(numbers[1]);
  version.patch = ParseSemanticVersionComponent(numbers[2]);

  if (dash != std::string_view::npos) {
    for (const std::string_view identifier : SplitOnByte(head.substr(dash + 1), '.')) {
      if (identifier.empty()) {
        throw JsonError(descriptor_message::kEmptyPrerelease);
      }
      version.prerelease.emplace_back(identifier);
    }
  }

  if (build_number.has_value()) {
    version.buildNumber = build_number;
  } else if (halves.size() == 2) {
    // Only the first metadata piece counts: "+45.abc" gives 45, while "+abc.45" gives no build
    // number and no error.
    const std::string_view first = SplitOnByte(halves[1], '.').front();
    if (IsDecimalDigits(first)) {
      version.buildNumber = ParseSemanticVersionComponent(first);
    }
  }
  if (version.buildNumber.has_value() && *version.buildNumber < 0) {
    throw JsonError(descriptor_message::kNegativeBuildNumber);
  }
  return version;
}

}  // namespace hoistwarden
