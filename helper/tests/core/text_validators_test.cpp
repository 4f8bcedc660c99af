#include "core/text_validators.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hoistwarden::core {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  bool accepted;
};

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kValidNonce = "AZaz09-_AZaz09-_AZaz09-_AZaz09-_AZaz09-_AZa";
const std::string kUuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";

TEST(EncodeHexLower, WritesTwoLowerCaseDigitsPerByteHighHalfFirst) {
  EXPECT_EQ(EncodeHexLower(std::string("\x00\x01\x7f\x80\xab\xff", 6)), "00017f80abff");
  EXPECT_EQ(EncodeHexLower(""), "");
}

TEST(DecodeHex, ReadsExactlyTwoDigitsPerByteInTheLettersAllowed) {
  struct DecodeCase {
    const char* name;
    std::string text;
    HexLetters letters;
    bool accepted;
  };
  const std::vector<DecodeCase> cases{
      {"lower case", "00017fab", HexLetters::lowerOnly, true},
      {"upper case where either is allowed", "00017FAB", HexLetters::eitherCase, true},
      {"upper case where only lower is", "00017FAB", HexLetters::lowerOnly, false},
      {"one digit short", "00017fa", HexLetters::eitherCase, false},
      {"one digit more", "00017fab0", HexLetters::eitherCase, false},
      {"letter beyond f", "00017fag", HexLetters::eitherCase, false},
  };
  for (const DecodeCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::array<std::uint8_t, 4> bytes{};
    ASSERT_EQ(DecodeHex(row.text, bytes, row.letters), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x00, 0x01, 0x7f, 0xab}));
    }
  }
}

TEST(IsLowerHexSha256, AcceptsOnlySixtyFourLowerCaseHexDigits) {
  const std::vector<TextCase> cases{
      {"digest", kDigest, true},
      {"upper case A-F", "0123456789ABCDEF" + kDigest.substr(16), false},
      {"63 digits", kDigest.substr(1), false},
      {"65 digits", kDigest + "0", false},
      {"letter beyond f", "g" + kDigest.substr(1), false},
      {"trailing newline", kDigest.substr(1) + "\n", false},
      {"empty", "", false},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsLowerHexSha256(row.text), row.accepted);
  }
}

TEST(IsBase64UrlNonce, AcceptsOnlyFortyThreeBase64UrlCharacters) {
  const std::vector<TextCase> cases{
      {"every class of character", kValidNonce, true},
      {"43 minus signs", std::string(43, '-'), true},
      {"42 characters", kValidNonce.substr(1), false},
      {"44 characters", kValidNonce + "A", false},
      {"plus sign", "+" + kValidNonce.substr(1), false},
      {"slash", "/" + kValidNonce.substr(1), false},
      {"padding", kValidNonce.substr(1) + "=", false},
      {"space", " " + kValidNonce.substr(1), false},
      {"empty", "", false},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsBase64UrlNonce(row.text), row.accepted);
  }
}

TEST(IsLowercaseUuid4, AcceptsOnlyTheWholeLowerCaseVersionFourForm) {
  const std::vector<TextCase> cases{
      {"version 4, variant 8", kUuid, true},
      {"variant 9", "0f1e2d3c-4b5a-4978-9a6b-5c4d3e2f1a0b", true},
      {"variant a", "0f1e2d3c-4b5a-4978-aa6b-5c4d3e2f1a0b", true},
      {"variant b", "0f1e2d3c-4b5a-4978-ba6b-5c4d3e2f1a0b", true},
      {"upper-case hex", "0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B", false},
      {"version 1", "0f1e2d3c-4b5a-1978-8a6b-5c4d3e2f1a0b", false},
      {"variant c", "0f1e2d3c-4b5a-4978-ca6b-5c4d3e2f1a0b", false},
      {"variant 7", "0f1e2d3c-4b5a-4978-7a6b-5c4d3e2f1a0b", false},
      {"no hyphens", "0f1e2d3c4b5a49788a6b5c4d3e2f1a0b", false},
      {"braces", "{" + kUuid + "}", false},
      {"trailing newline", kUuid + "\n", false},
      {"leading text", "x" + kUuid, false},
      {"empty", "", false},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsLowercaseUuid4(row.text), row.accepted);
  }
}

}  // namespace
}  // namespace hoistwarden::core
