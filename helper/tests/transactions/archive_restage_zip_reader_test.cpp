/*
 * Checks how RestageZipReader and ExtractEntryToFile treat good and damaged archives. Each test
 * builds a zip in memory, writes it to a scratch folder and gives the reader an open descriptor
 * with the archive's size; entries are then extracted by index into a new output file. A good
 * entry yields the SHA-256 of its bytes, a bad entry yields no value, and an archive that cannot
 * be opened makes the constructor throw.
 */
#include "transactions/archive_restage_zip_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_directory.h"
#include "transactions/windows_archive_restage_error.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

using testing::BuildZipFixture;
using testing::ZipFixtureEntry;

class RestageZipReaderTest : public ::testing::Test {
 protected:
  platform::FileHandle writeArchive(const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading.
    std::ofstream(scratch_ / "archive.zip", std::ios::binary) << bytes;
    return platform::FileHandle(platform::OwnedHandle(::open((scratch_ / "archive.zip").c_str(), O_RDONLY)));
  }

  // O_EXCL makes the open fail if `out` already exists, so a test that extracts more than once has
  // to remove the file in between.
  platform::FileHandle createOutput() {
    return platform::FileHandle(
        platform::OwnedHandle(::open((scratch_ / "out").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)));
  }

  std::uintmax_t outputSize() const { return std::filesystem::file_size(scratch_.path() / "out"); }

  testing::ScratchDirectory scratch_;
};

TEST_F(RestageZipReaderTest, ExtractsStoredAndDeflatedEntriesThroughTheHeldDescriptor) {
  const std::string text(200000, 'q');
  const platform::FileHandle archive =
      writeArchive(BuildZipFixture({{"stored", "plain bytes"}, {"deflated", text, MZ_DEFLATED}}));
  RestageZipReader reader(archive, std::filesystem::file_size(scratch_.path() / "archive.zip"));

  const platform::FileHandle output = createOutput();
  // Index 1 is the second entry, the deflated one; its 200000 bytes are expected back in full.
  const std::optional<std::string> digest = ExtractEntryToFile(reader, 1, output, text.size());
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, RestageSha256Hex(text));
  EXPECT_EQ(outputSize(), text.size());
  reader.end();
  // Ending the reader twice must be harmless.
  reader.end();
}

TEST_F(RestageZipReaderTest, RefusesInflatedBytesBeyondTheDeclaredSizeAsTheyArrive) {
  // 1 MiB of zeros deflates to about a KiB; the headers claim 10 bytes.
  const std::string bomb(1U << 20, '\0');
  const platform::FileHandle archive =
      writeArchive(BuildZipFixture({{"bomb", bomb, MZ_DEFLATED, 0, 0, std::uint64_t{10}}}));
  RestageZipReader reader(archive, std::filesystem::file_size(scratch_.path() / "archive.zip"));

  const platform::FileHandle output = createOutput();
  EXPECT_FALSE(ExtractEntryToFile(reader, 0, output, 10).has_value());
  // The size on disk shows that the excess was stopped while inflating: of the 1 MiB, no more than
  // the 10 declared bytes may have been written.
  EXPECT_LE(outputSize(), 10U);
}

TEST_F(RestageZipReaderTest, RefusesAnEntryWhoseBytesDoNotMatchItsCrc) {
  const std::string text(300000, 'c');
  // Runs once stored and once deflated, as both methods have to check the CRC.
  for (const std::uint16_t method : {std::uint16_t{0}, std::uint16_t{MZ_DEFLATED}}) {
    SCOPED_TRACE(method);
    ZipFixtureEntry entry("wrong crc", text, method);
    // Flipping the lowest bit of the real CRC gives a value that is certain to differ, while data
    // and sizes stay right.
    entry.claimedCrc = static_cast<std::uint32_t>(
        mz_crc32(MZ_CRC32_INIT, reinterpret_cast<const unsigned char*>(text.data()), text.size()) ^ 1U);
    const std::string bytes = BuildZipFixture({entry});
    const platform::FileHandle archive = writeArchive(bytes);
    RestageZipReader reader(archive, bytes.size());

    const platform::FileHandle output = createOutput();
    EXPECT_FALSE(ExtractEntryToFile(reader, 0, output, text.size()).has_value());
    reader.end();
    std::filesystem::remove(scratch_.path() / "archive.zip");
    std::filesystem::remove(scratch_.path() / "out");
  }
}

TEST_F(RestageZipReaderTest, RefusesArchivesMinizCannotOpen) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  // A stored entry is not compressed, so both its sizes must be equal; here 10 bytes of data are
  // declared as 4. Both rows must fail in the constructor, before any entry is read.
  const Row rows[] = {
      {"not an archive", std::string(4096, 'x')},
      {"stored entry whose sizes disagree",
       BuildZipFixture({{"f", "0123456789", 0, 0, 0, std::uint64_t{4}}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FileHandle archive = writeArchive(row.bytes);
    try {
      RestageZipReader reader(archive, row.bytes.size());
      ADD_FAILURE() << "reader accepted the archive";
    } catch (const WindowsArchiveRestageError& error) {
      EXPECT_EQ(error.what(), restage_message::kReaderInitFailed);
    }
    std::filesystem::remove(scratch_.path() / "archive.zip");
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
