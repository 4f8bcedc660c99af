/*
 * Checks the identity record that tells whether two handles reach the same file system object.
 * Tests on real files cover how the identity is read from a handle, when a second hard link makes
 * it refused, and where the volume number comes from. Tests on a fixed sample cover equality, the
 * hexadecimal file id and the JSON form, including which error type each kind of bad input raises.
 */
#include "transactions/file_identity.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "pinned_scratch_directory.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;
using testing::ExpectJournalError;

class FileIdentityTest : public testing::PinnedScratchDirectory {
 protected:
  // Opens relative to the pinned root. The returned handle owns the descriptor, so passing the
  // call straight into a query keeps it open just long enough.
  platform::FileHandle open(std::string_view relative,
                            platform::OpenAccess access = platform::OpenAccess::read) {
    return OpenRelativeNt(root_, relative, RelativeOpenRequest{.access = access});
  }
};

// The directory flag keeps its default, false. The id is given in upper case, so the JSON tests
// also see it normalised to lower case.
FileIdentity SampleFileIdentity() {
  FileIdentity identity;
  identity.volumeSerial = 0xfedcba9876543210ULL;  // above the signed range: a negative JSON integer
  identity.fileId = ParseFileIdHex("00112233445566778899AABBCCDDEEFF");
  identity.attributes = kFileAttributeNormal;
  identity.numberOfLinks = 1;
  return identity;
}

TEST_F(FileIdentityTest, NamesTheObjectWhateverHandleOrNameReachesIt) {
  writeFile("file", "x");
  writeFile("other", "y");
  const FileIdentity first = QueryFileIdentityRejectingLinks(open("file"));
  // A handle opened for metadata alone is enough to get the identity; read access is not needed.
  EXPECT_EQ(QueryFileIdentityRejectingLinks(open("file", platform::OpenAccess::metadata)), first);
  EXPECT_FALSE(first.directory);
  EXPECT_EQ(first.numberOfLinks, 1u);
  EXPECT_EQ(first.attributes, kFileAttributeNormal);
  EXPECT_NE(QueryFileIdentityRejectingLinks(open("other")), first);

  fs::rename(pathOf("file"), pathOf("renamed"));
  // The rename changes the name but not the object, so the identity taken earlier still matches.
  EXPECT_EQ(QueryFileIdentityRejectingLinks(open("renamed")), first);

  const FileIdentity directory = QueryFileIdentityRejectingLinks(root_);
  EXPECT_TRUE(directory.directory);
  EXPECT_EQ(directory.attributes, kFileAttributeDirectory);
}

TEST_F(FileIdentityTest, TheVolumeIsTheFileSystemsIdNotItsDeviceNumber) {
  writeFile("file", "x");
  struct statfs fileSystem {};
  ASSERT_EQ(::statfs(pathOf("file").c_str(), &fileSystem), 0);
  std::uint32_t halves[2] = {};
  // The fields of f_fsid are not portably accessible, so its bytes are copied out as two 32-bit
  // halves.
  std::memcpy(halves, &fileSystem.f_fsid, sizeof halves);
  // The first half becomes the high one: halves 1 and 2 give 0x100000002. The cast must come
  // before the shift, since shifting a 32-bit value by 32 is undefined.
  const std::uint64_t fsid = static_cast<std::uint64_t>(halves[0]) << 32 | halves[1];
  EXPECT_EQ(QueryFileIdentityRejectingLinks(open("file")).volumeSerial, fsid);
  EXPECT_EQ(QueryFileIdentityRejectingLinks(root_).volumeSerial, fsid);
}

TEST_F(FileIdentityTest, AFileIsAcceptedAgainOnceItsSecondLinkIsGone) {
  writeFile("file", "x");
  // The same handle is used before and after the second link exists, which shows that the link
  // count is read afresh on each query.
  const platform::FileHandle file = open("file");
  fs::create_hard_link(pathOf("file"), pathOf("second"));
  ExpectJournalError([&] { QueryFileIdentityRejectingLinks(file); },
                     {journal_message::kHardLinkRejected, Kind::unsafeObject});
  fs::remove(pathOf("second"));
  EXPECT_EQ(QueryFileIdentityRejectingLinks(file).numberOfLinks, 1u);
  // A directory has several links by nature.
  fs::create_directories(pathOf("dir/sub"));
  EXPECT_NO_THROW(QueryFileIdentityRejectingLinks(open("dir")));
}

TEST(FileIdentityEqualityTest, ComparesVolumeIdAndDirectoryFlagOnly) {
  const FileIdentity base = SampleFileIdentity();
  FileIdentity changed = base;
  changed.attributes = kFileAttributeDirectory | kFileAttributeReparsePoint;
  // Attributes and link count can change while the object stays the same, so they must not affect
  // equality.
  changed.numberOfLinks = 7;
  EXPECT_EQ(changed, base);

  // Resets to the base before each change, so that exactly one field differs in each comparison.
  changed = base;
  changed.directory = true;
  EXPECT_NE(changed, base);
  changed = base;
  changed.volumeSerial ^= 1;
  EXPECT_NE(changed, base);
  changed = base;
  // Flips a bit in the last of the 16 bytes, so a comparison that stopped early would be noticed.
  changed.fileId[15] ^= 1;
  EXPECT_NE(changed, base);
}

TEST(FileIdHexTest, WritesLowerCaseAndReadsEitherCase) {
  const FileId id = ParseFileIdHex("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(FormatFileIdHex(id), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(ParseFileIdHex("00112233445566778899aabbccddeeff"), id);
  // Covers an empty text, 31 and 33 digits, and three texts of the right length with a character
  // that is not a hex digit. Lenient number parsers accept a leading space or "0x", so those are
  // refused explicitly.
  for (const std::string_view text :
       {"", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0",
        "00112233445566778899aabbccddeefg", " 0112233445566778899aabbccddeeff",
        "0x112233445566778899aabbccddeeff"}) {
    SCOPED_TRACE(text);
    ExpectJournalError([&] { ParseFileIdHex(text); }, {journal_message::kInvalidFileId, Kind::invalid});
  }
}

TEST(FileIdentityJsonTest, RoundTripsEveryFieldInCanonicalForm) {
  FileIdentity identity = SampleFileIdentity();
  identity.numberOfLinks = 3;
  const std::string text = SerializeCanonicalJson(SerializeFileIdentity(identity));
  // Keys are in sorted order without spaces. The volume is written as a signed 64-bit number:
  // 0xfedcba9876543210 minus 2^64 is -81985529216486896.
  EXPECT_EQ(text,
            "{\"attributes\":128,\"directory\":false,\"fileId\":\"00112233445566778899aabbccddeeff\","
            "\"numberOfLinks\":3,\"volumeSerial\":-81985529216486896}");
  const FileIdentity parsed = ParseFileIdentity(ParseJson(text));
  EXPECT_EQ(parsed, identity);
  // Equality ignores attributes and link count, so the fields are compared one by one to show that
  // nothing was lost.
  EXPECT_EQ(parsed.volumeSerial, identity.volumeSerial);
  EXPECT_EQ(parsed.attributes, identity.attributes);
  EXPECT_EQ(parsed.numberOfLinks, identity.numberOfLinks);
}

TEST(FileIdentityJsonTest, RefusesOtherKeySetsAndTypes) {
  const std::string valid = SerializeCanonicalJson(SerializeFileIdentity(SampleFileIdentity()));
  // One key missing, one key too many, and no keys at all: the set must match exactly.
  for (const std::string& text :
       {std::string("{\"attributes\":128,\"directory\":false,\"fileId\":\"00112233445566778899aabbccddeeff\","
                    "\"numberOfLinks\":1}"),
        valid.substr(0, valid.size() - 1) + ",\"extra\":0}", std::string("{}")}) {
    SCOPED_TRACE(text);
    ExpectJournalError([&] { ParseFileIdentity(ParseJson(text)); },
                       {journal_message::kUnknownOrMissingFields, Kind::invalid});
  }
  // A value of the wrong JSON type raises JsonError, while a wrong key set raises a journal error.
  EXPECT_THROW(ParseFileIdentity(ParseJson("[]")), JsonError);
  std::string wrongType = valid;
  // Swaps the directory flag for a number and leaves the keys intact, so the key check passes and
  // the type check has to catch it.
  wrongType.replace(wrongType.find("false"), 5, "0");
  EXPECT_THROW(ParseFileIdentity(ParseJson(wrongType)), JsonError);
}

// Larger or negative counts are narrowed, not refused: 4294967312 is 2^32 + 16 and becomes 0x10,
// and -1 becomes 0xffffffff.
TEST(FileIdentityJsonTest, KeepsTheLow32BitsOfTheCounts) {
  const JsonValue value = ParseJson(
      "{\"attributes\":4294967312,\"directory\":true,\"fileId\":\"00000000000000000000000000000001\","
      "\"numberOfLinks\":-1,\"volumeSerial\":5}");
  const FileIdentity identity = ParseFileIdentity(value);
  EXPECT_EQ(identity.attributes, 0x10u);
  EXPECT_EQ(identity.numberOfLinks, 0xffffffffu);
  EXPECT_TRUE(identity.directory);
}

}  // namespace
}  // namespace hoistwarden::transactions
