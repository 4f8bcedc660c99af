#include "system/pipe_nonce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_validators.h"
#include "system/process_start_identity_text.h"

namespace glowmere::runner {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(PipeNonce, Base64UrlFollowsTheStandardWithoutPadding) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [bytes, text] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EncodeBase64UrlUnpadded(Bytes(bytes)), text);
  }
}

TEST(PipeNonce, ANonceIs43Base64UrlCharactersAndNamesThePipe) {
  const std::string first = GeneratePipeNonce();
  const std::string second = GeneratePipeNonce();
  EXPECT_TRUE(hoistwarden::core::IsBase64UrlNonce(first)) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(PipeNameForNonce(first), "verna-lift-" + first);
}

TEST(ProcessStartIdentityText, SixteenLowerCaseHexDigitsWithLeadingZeros) {
  EXPECT_EQ(FormatProcessStartIdentity(0x01da2b3c4d5e6f70ULL), "linux:01da2b3c4d5e6f70");
  EXPECT_EQ(FormatProcessStartIdentity(0xABCULL), "linux:0000000000000abc");
  EXPECT_EQ(FormatProcessStartIdentity(0x7fffffffffffffffULL), "linux:7fffffffffffffff");
}

}  // namespace
}  // namespace glowmere::runner
