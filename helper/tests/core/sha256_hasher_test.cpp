/*
 * Checks that the in-memory, incremental and file-based SHA-256 routines agree with published
 * digests, with each other and with the openssl command. The routines take the error type and the
 * message for each step from the caller, so the tests pass their own type and distinct texts and
 * can tell from a caught error which step failed. File tests write one payload into a scratch
 * directory and hash it through the open handle.
 */
#include "core/sha256_hasher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/owned_handle.h"
#include "scratch_directory.h"

namespace hoistwarden::core {
namespace {

// A type of its own, so the catch clauses below prove that the hasher throws the caller's type and
// not merely some std::runtime_error.
class DigestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The six texts all differ, which lets a test identify the failing step by its message alone.
constexpr Sha256FailureMessages kMessages{"creation failed", "seek failed",         "read failed",
                                          "update failed",   "finalization failed", "finalized twice"};

struct Vector {
  const char* name;
  std::string message;
  const char* hex;
};

// FIPS 180-4 example messages.
const std::vector<Vector>& Fips180Vectors() {
  // Built once and kept for the whole run, so the references that tests take into it stay valid.
  // Tests also use fixed positions: 0 is the empty text, 1 is "abc" and 3 is the million letters,
  // so new rows belong at the end.
  static const std::vector<Vector> vectors{
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"one million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return vectors;
}

TEST(Sha256, MemoryDigestsMatchThePublishedVectors) {
  for (const Vector& vector : Fips180Vectors()) {
    SCOPED_TRACE(vector.name);
    EXPECT_EQ(Sha256Hex<DigestError>(vector.message, kMessages), vector.hex);
    // The raw digest, turned into hex separately, must give the same text as the direct route.
    EXPECT_EQ(Sha256DigestHex(Sha256Bytes<DigestError>(vector.message, kMessages)), vector.hex);
  }
}

TEST(Sha256, IncrementalDigestEqualsTheOneShotDigestWhateverThePieces) {
  const std::string& message = Fips180Vectors()[3].message;
  // SHA-256 works on 64-byte blocks, so these sizes cover single bytes, one byte short of a block,
  // exactly one block, and pieces that span many blocks and end inside one.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65537}}) {
    SCOPED_TRACE(piece);
    Sha256Hasher<DigestError> hasher(kMessages);
    for (std::size_t offset = 0; offset < message.size(); offset += piece) {
      // substr shortens the last piece: with 65537 bytes a piece, the sixteenth holds only the
      // remaining 16945 of the million.
      hasher.update(std::string_view(message).substr(offset, piece));
    }
    EXPECT_EQ(hasher.finishHex(), Fips180Vectors()[3].hex);
  }
}

TEST(Sha256, TheHasherRefusesASecondFinishAndAnUpdateAfterFinishing) {
  Sha256Hasher<DigestError> hasher(kMessages);
  hasher.update("abc");
  EXPECT_EQ(hasher.finishHex(), Fips180Vectors()[1].hex);
  try {
    hasher.finishHex();
    // FAIL records the failure and returns from the test; it does not throw, so the catch clause
    // below cannot swallow it.
    FAIL() << "a second finish was accepted";
  } catch (const DigestError& error) {
    EXPECT_STREQ(error.what(), "finalized twice");
  }
  try {
    // Finishing is final for updates as well, and the refusal carries the update message, not the
    // one for a second finish.
    hasher.update("more");
    FAIL() << "an update after finishing was accepted";
  } catch (const DigestError& error) {
    EXPECT_STREQ(error.what(), "update failed");
  }
}

class Sha256FileTest : public ::testing::Test {
 protected:
  // Creates or overwrites the payload and returns the handle still open for reading and writing,
  // with its offset after the last byte written. The caller owns the handle.
  platform::OwnedHandle WriteFile(const std::string& content) {
    const std::string path = dir_ / "payload.bin";
    platform::OwnedHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_TRUE(file.valid());
    EXPECT_EQ(::write(file.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return file;
  }

  hoistwarden::testing::ScratchDirectory dir_;
};

TEST_F(Sha256FileTest, AFileOfSeveralChunksHashesFromItsStartAndIsLeftAtItsEnd) {
  // Two whole chunks and a partial third, so chunk boundaries and the short last read both count.
  std::string content(2 * platform::kSha256FileChunkBytes + 12345, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    // The term i * 131 alone would repeat every 256 bytes; adding i / 7 shifts the pattern, so
    // chunks hashed twice or in the wrong order can show up in the digest.
    content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  }
  platform::OwnedHandle file = WriteFile(content);
  // The write left the offset at the end; the digest must still cover the whole file.
  EXPECT_EQ(Sha256FileHex<DigestError>(file, kMessages), Sha256Hex<DigestError>(content, kMessages));
  // A seek of zero from the current position only reports the offset.
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(content.size()));
}

// The digest `openssl dgst -sha256` prints for the file, or an empty text when it cannot run.
std::string OpensslDigestOf(const std::string& path) {
  // The -r option prints the digest before the file name, so the first 64 characters are all that
  // is needed.
  const std::string command = "openssl dgst -sha256 -r '" + path + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> output(::popen(command.c_str(), "r"), ::pclose);
  if (!output) {
    return {};
  }
  std::string hex(64, '\0');
  // popen starts a shell and can succeed even when openssl is absent; the missing output then
  // shows up here as a short read.
  if (std::fread(hex.data(), 1, hex.size(), output.get()) != hex.size()) {
    return {};
  }
  return hex;
}

TEST_F(Sha256FileTest, LargeFileDigestsAgreeAcrossPathsAndWithOpenssl) {
  // 64 MiB that repeats no block, hashed through memory, the file and odd-sized incremental pieces.
  std::string content(64u << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    // The shift binds tighter than the exclusive or, so bits of the product are mixed with the
    // number of the 64 KiB stretch, and the cast keeps the low byte.
    content[i] = static_cast<char>((i * 2654435761u) >> 24 ^ (i >> 16));
  }
  platform::OwnedHandle file = WriteFile(content);
  const std::string expected = OpensslDigestOf(dir_ / "payload.bin");
  // Without a working openssl this test fails instead of being skipped.
  ASSERT_TRUE(IsLowerHexSha256(expected)) << "openssl dgst gave no digest";

  EXPECT_EQ(Sha256Hex<DigestError>(content, kMessages), expected);
  EXPECT_EQ(Sha256FileHex<DigestError>(file, kMessages), expected);
  Sha256Hasher<DigestError> hasher(kMessages);
  // The 7 extra bytes move each later piece to a different position within a 64-byte block.
  constexpr std::size_t kPiece = (1u << 20) + 7;
  for (std::size_t offset = 0; offset < content.size(); offset += kPiece) {
    hasher.update(std::string_view(content).substr(offset, kPiece));
  }
  EXPECT_EQ(hasher.finishHex(), expected);
}

TEST_F(Sha256FileTest, AnEmptyFileGivesTheDigestOfTheEmptyString) {
  platform::OwnedHandle file = WriteFile("");
  EXPECT_EQ(Sha256FileHex<DigestError>(file, kMessages), Fips180Vectors()[0].hex);
}

TEST_F(Sha256FileTest, FailuresRaiseTheCallersErrorWithItsWordsForTheStep) {
  // A pipe cannot be positioned; a directory opens but cannot be read.
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  // The handles take over both pipe ends at once, so they are closed however the test ends.
  platform::OwnedHandle pipe_read(pipe_ends[0]);
  platform::OwnedHandle pipe_write(pipe_ends[1]);
  platform::OwnedHandle directory(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rows refer to the handles instead of owning them, so the handles must outlive the table.
  const struct {
    const char* name;
    const platform::OwnedHandle& handle;
    const char* message;
  } cases[] = {
      {"pipe", pipe_read, "seek failed"},
      {"directory", directory, "read failed"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      Sha256FileHex<DigestError>(row.handle, kMessages);
      ADD_FAILURE() << "no error";
    } catch (const DigestError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
  try {
    // With one text for all steps, the check does not depend on which step notices the empty
    // handle.
    Sha256FileHex<DigestError>(platform::OwnedHandle(), Sha256FailureMessages::Uniform("one message"));
    ADD_FAILURE() << "an empty handle was hashed";
  } catch (const DigestError& error) {
    EXPECT_STREQ(error.what(), "one message");
  }
}

}  // namespace
}  // namespace hoistwarden::core
