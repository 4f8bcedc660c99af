/*
 * Checks the unpadded base64url encoder against fixed rows, then that generated nonces are well
 * formed, differ from each other and give the pipe its name.
 */
#include "system/pipe_nonce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_validators.h"

namespace glowmere::runner {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(PipeNonce, Base64UrlFollowsTheStandardWithoutPadding) {
  // The last row covers the two characters that differ from plain base64: fb ff bf splits into the
  // six-bit values 62, 63, 62, 63, hence "-_-_".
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
  // 43 characters are what 32 bytes take: 256 bits at six per character, rounded up.
  EXPECT_TRUE(hoistwarden::core::IsBase64UrlNonce(first)) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(PipeNameForNonce(first), "verna-lift-" + first);
}

}  // namespace
}  // namespace glowmere::runner
