/*
 * Checks the digest code against known SHA-256 values, both in one call and in pieces, and checks
 * that a stream refuses work when it has not been started. An empty optional means success, hence
 * the EXPECT_FALSE on calls that should work.
 */
#include "sha256/sha256_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace shared {
namespace {

// Writes the high four bits first, so the byte 0xe3 becomes "e3".
std::string HexOf(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

TEST(Sha256Stream, GivesTheKnownDigestsWholeAndInPieces) {
  struct Row {
    const char* name;
    std::string input;
    const char* hex;
  };
  const Row rows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Sha256Digest whole{};
    EXPECT_FALSE(Sha256OfBytes(row.input, whole));
    EXPECT_EQ(HexOf(whole), row.hex);
    Sha256Stream stream;
    ASSERT_FALSE(stream.start());
    // 777 is no multiple of SHA-256's 64-byte block, so pieces end inside blocks. The million
    // bytes take 1287 full pieces and a last one of a single byte; the empty input takes no update
    // at all.
    for (std::size_t at = 0; at < row.input.size(); at += 777) {
      ASSERT_FALSE(stream.update(std::string_view(row.input).substr(at, 777)));
    }
    Sha256Digest pieces{};
    EXPECT_FALSE(stream.finish(pieces));
    EXPECT_EQ(HexOf(pieces), row.hex);
  }
}

TEST(Sha256Stream, RefusesAnUpdateOrFinishWithoutAStart) {
  Sha256Stream stream;
  Sha256Digest digest{};
  EXPECT_EQ(stream.update("abc"), Sha256Step::update);
  EXPECT_EQ(stream.finish(digest), Sha256Step::finalization);
  ASSERT_FALSE(stream.start());
  // A finish straight after a start is valid and gives the digest of the empty text.
  ASSERT_FALSE(stream.finish(digest));
  const Sha256Digest taken = digest;
  EXPECT_EQ(stream.update("more"), Sha256Step::update);
  EXPECT_EQ(stream.finish(digest), Sha256Step::finalization);
  // The refused finish must leave the earlier digest untouched.
  EXPECT_EQ(digest, taken);
}

}  // namespace
}  // namespace shared
