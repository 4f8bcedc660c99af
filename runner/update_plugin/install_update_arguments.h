#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "channel/channel_value.h"

namespace glowmere::runner {

// The nine values the application hands over with "installUpdate".
struct InstallUpdateArguments {
  std::string stagingPath;
  std::string expectedPackageId;
  std::string expectedArtifactSha256;
  std::string stageProvenanceSha256;
  std::string transactionId;
  std::string updateVersion;
  std::optional<std::int64_t> updateBuildNumber;
  std::string platform;
  std::string channel;
};

// Reads the argument map of "installUpdate": exactly the nine keys, texts except the build number,
// which is decimal text or null; digests of 64 lower-case hex digits, a lower-case version 4
// transaction id, an absolute staging path and the platform "linux". Raises a PlatformFailure
// "invalidArguments" that names the first key at fault.
InstallUpdateArguments ReadInstallUpdateArguments(const ChannelValue& arguments);

// A build number's decimal text: digits only, from 0 to 9223372036854775807; nothing otherwise.
std::optional<std::int64_t> ParseBuildNumberText(std::string_view text);

// Reads the argument map of a status request: exactly the key "transactionId", a lower-case version
// 4 UUID. Raises "invalidArguments".
std::string ReadTransactionIdArgument(const ChannelValue& arguments);

}  // namespace glowmere::runner
