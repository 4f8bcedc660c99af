/*
 * Checks the SHA-256 hasher against fixed digests, through the one-call form and through a hasher
 * fed in pieces. A hasher serves for one digest: bytes go in through update, finish or finishHex
 * takes the result, and later use raises UpdateStateError.
 */
#include "update/core/sha256_hasher.h"

#include <gtest/gtest.h>

#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

TEST(Sha256HasherTest, KnownDigests) {
  struct Row {
    const char* name;
    QByteArray input;
    QString hex;
  };
  // The 56-byte text leaves no room in its 64-byte block for the padding byte and the 8-byte
  // length, so padding runs into a second block.
  const Row rows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", QByteArray(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Sha256Hasher::hexOf(row.input), row.hex);
    // The same bytes in uneven pieces give the same digest.
    Sha256Hasher hasher;
    // Empty input skips the loop and tests finishing without an update. A million bytes make 1288
    // pieces, the last of 1 byte; 777 is no multiple of 64, so pieces straddle block borders.
    for (qsizetype at = 0; at < row.input.size(); at += 777) {
      hasher.update(row.input.mid(at, 777));
    }
    EXPECT_EQ(hasher.finishHex(), row.hex);
  }
}

TEST(Sha256HasherTest, RawDigestIs32Bytes) {
  Sha256Hasher hasher;
  hasher.update("abc");
  EXPECT_EQ(hasher.finish().toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256HasherTest, RefusesUseAfterTheDigestWasTaken) {
  Sha256Hasher hasher;
  hasher.update("abc");
  hasher.finish();
  EXPECT_THROW(hasher.update("more"), UpdateStateError);
  EXPECT_THROW(hasher.finish(), UpdateStateError);
}

}  // namespace
}  // namespace glowmere::update
