/*
 * Turns the untyped argument maps of the plugin's calls into checked values. Both readers first
 * run RequireExactKeys and only then the per-field helpers, which look keys up without testing for
 * absence. Failed checks go through Invalid, which raises kInvalidArguments with the key's name,
 * so the first fault ends the reading.
 */
#include "update_plugin/install_update_arguments.h"

#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "core/native_install_authorization.h"
#include "core/text_validators.h"

namespace glowmere::runner {
namespace {

using hoistwarden::core::IsLowercaseUuid4;
using hoistwarden::core::IsLowerHexSha256;

// The order shows in the error report: the first missing key in this list is the one named. A key
// added here also needs a read in ReadInstallUpdateArguments, or it is demanded and then ignored.
constexpr std::array<std::string_view, 9> kInstallKeys = {
    "stagingPath",           "expectedPackageId", "expectedArtifactSha256",
    "stageProvenanceSha256", "transactionId",     "updateVersion",
    "updateBuildNumber",     "platform",          "channel"};

[[noreturn]] void Invalid(std::string_view key, std::string_view problem) {
  throw PlatformFailure(verna_lift_error_code::kInvalidArguments,
                        "The argument \"" + std::string(key) + "\" " + std::string(problem) + ".");
}

void RequireExactKeys(const ChannelValue& arguments, std::span<const std::string_view> keys) {
  const ChannelValue::Map* map = arguments.asMap();
  if (map == nullptr) Invalid("arguments", "must be a map");
  // Missing keys are looked for before unexpected ones, so a misspelt "chanel" is reported as
  // "channel" missing.
  for (const std::string_view key : keys) {
    if (arguments.find(key) == nullptr) Invalid(key, "is missing");
  }
  for (const auto& [key, value] : *map) {
    bool known = false;
    for (const std::string_view expected : keys) known = known || key == expected;
    if (!known) Invalid(key, "is not expected");
  }
}

// Needs RequireExactKeys to have run, since the result of find is dereferenced untested. The
// reference points to text held by `arguments`, so the readers copy it into their results.
const std::string& RequireText(const ChannelValue& arguments, std::string_view key) {
  const std::string* text = arguments.find(key)->asString();
  if (text == nullptr) Invalid(key, "must be a text");
  if (text->empty()) Invalid(key, "must not be empty");
  return *text;
}

const std::string& RequireDigest(const ChannelValue& arguments, std::string_view key) {
  const std::string& text = RequireText(arguments, key);
  if (!IsLowerHexSha256(text)) Invalid(key, "must be 64 lower-case hex digits");
  return text;
}

const std::string& RequireTransactionId(const ChannelValue& arguments) {
  const std::string& text = RequireText(arguments, "transactionId");
  if (!IsLowercaseUuid4(text)) Invalid("transactionId", "must be a lower-case version 4 UUID");
  return text;
}

std::optional<std::int64_t> ReadBuildNumber(const ChannelValue& arguments) {
  // The key must be there even when the update has no build number: null says so, while an omitted
  // key has already been refused.
  const ChannelValue& value = *arguments.find("updateBuildNumber");
  if (value.isNull()) return std::nullopt;
  const std::string* text = value.asString();
  if (text == nullptr) Invalid("updateBuildNumber", "must be decimal text or null");
  const std::optional<std::int64_t> number = ParseBuildNumberText(*text);
  // Tests for a missing result, not for zero, so "0" is accepted.
  if (!number) Invalid("updateBuildNumber", "must be decimal text of a number from 0 to 9223372036854775807");
  return number;
}

}  // namespace

std::optional<std::int64_t> ParseBuildNumberText(std::string_view text) {
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars takes no plus sign or leading space but does take a minus, so "-0" is caught by the
  // test of the first character. "12a" stops before the end, and "9223372036854775808" gives a
  // range error. Leading zeros pass: "007" is 7. The empty test has to come before front().
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

InstallUpdateArguments ReadInstallUpdateArguments(const ChannelValue& arguments) {
  RequireExactKeys(arguments, kInstallKeys);
  InstallUpdateArguments read;
  read.stagingPath = RequireText(arguments, "stagingPath");
  // front() relies on RequireText having refused an empty text.
  if (read.stagingPath.front() != '/') Invalid("stagingPath", "must be an absolute path");
  read.expectedPackageId = RequireText(arguments, "expectedPackageId");
  read.expectedArtifactSha256 = RequireDigest(arguments, "expectedArtifactSha256");
  read.stageProvenanceSha256 = RequireDigest(arguments, "stageProvenanceSha256");
  read.transactionId = RequireTransactionId(arguments);
  read.updateVersion = RequireText(arguments, "updateVersion");
  read.updateBuildNumber = ReadBuildNumber(arguments);
  read.platform = RequireText(arguments, "platform");
  if (read.platform != hoistwarden::core::kNativeInstallPlatform) Invalid("platform", "must be \"linux\"");
  read.channel = RequireText(arguments, "channel");
  return read;
}

std::string ReadTransactionIdArgument(const ChannelValue& arguments) {
  constexpr std::array<std::string_view, 1> kKeys = {"transactionId"};
  RequireExactKeys(arguments, kKeys);
  return RequireTransactionId(arguments);
}

}  // namespace glowmere::runner
