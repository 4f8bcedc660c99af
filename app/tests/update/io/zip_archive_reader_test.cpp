/*
 * Tests the ZIP reader on archives built in memory, some of them patched so that their headers
 * disagree with their data. The fixture saves the archive, reads it through a descriptor and
 * decodes the first entry into a second file, so a test can compare what the reader reports with
 * the bytes on disk.
 */
#include "update/io/zip_archive_reader.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "download_outcome.h"
#include "update/io/limited_output_stream.h"
#include "zip_fixture.h"

namespace glowmere::update::testing {
namespace {

class ZipArchiveReaderTest : public ::testing::Test {
 protected:
  // Decodes entry 0 of `archive` into a file; gives the decoding and what is on disk afterwards.
  std::pair<ZipEntryDecoding, QByteArray> decodeFirst(const QByteArray& archive) {
    writeFileBytes(archivePath_, archive);
    const FileDescriptor file = openFile(archivePath_, O_RDONLY);
    ZipArchiveReader reader(file, archivePath_);
    const std::vector<ZipArchiveEntry> entries = reader.entries();
    BufferedFileOutput out(openFile(outputPath_, O_WRONLY | O_CREAT | O_TRUNC, 0600), outputPath_);
    // 4 GiB is far beyond any entry here, so a stop at the declared size has to come from the
    // reader.
    LimitedOutputStream limited(out, qint64{1} << 32);
    const ZipEntryDecoding decoding = reader.extract(entries.at(0), limited);
    // Closed before the file is read back, so that no output is still waiting in a buffer.
    limited.close();
    return {decoding, readFileBytes(outputPath_)};
  }

  // Declared first because the two paths below are initialised from it.
  QTemporaryDir folder_;
  QString archivePath_ = folder_.filePath(QStringLiteral("a.zip"));
  QString outputPath_ = folder_.filePath(QStringLiteral("entry"));
};

TEST_F(ZipArchiveReaderTest, ListsNamesSizesKindsAndModes) {
  QByteArray archive = writeZipFixture(
      {{"dir/", ""}, {QByteArray(600, 'n'), "long name"}, {"caf\xc3\xa9", "x"}, {"link", "target"}});
  const ZipFixtureLayout layout = layoutOf(archive);
  // Marks entry 3 as made on Unix (host 3); the 0120000 part of the mode is the type of a symbolic
  // link.
  madeOn(archive, layout, 3, 3, 0120777);
  writeFileBytes(archivePath_, archive);
  const FileDescriptor file = openFile(archivePath_, O_RDONLY);
  ZipArchiveReader reader(file, archivePath_);

  const std::vector<ZipArchiveEntry> entries = reader.entries();

  ASSERT_EQ(entries.size(), 4U);
  EXPECT_TRUE(entries[0].directory);
  EXPECT_EQ(entries[1].name, QString(600, QLatin1Char('n')));
  EXPECT_EQ(entries[1].uncompressedSize, 9);
  EXPECT_EQ(entries[2].name, QString::fromUtf8("café"));
  EXPECT_FALSE(entries[2].symbolicLink);
  EXPECT_TRUE(entries[3].symbolicLink);
  EXPECT_EQ(entries[3].unixMode, 0120777U);
}

TEST_F(ZipArchiveReaderTest, HandsOverNoMoreThanTheDeclaredSize) {
  QByteArray archive = writeZipFixture({{"bomb", QByteArray(1024 * 1024, 'a'), true}});
  // The data still inflates to 1,048,576 bytes while the headers promise 10.
  declareUncompressedSize(archive, 0, 10);

  const auto [decoding, onDisk] = decodeFirst(archive);

  EXPECT_TRUE(decoding.overran);
  // The reader may stop before the full 10 bytes, but what it reports as written must match the
  // file.
  EXPECT_LE(onDisk.size(), 10);
  EXPECT_EQ(decoding.written, onDisk.size());
}

TEST_F(ZipArchiveReaderTest, ReportsAShortDecodingWithoutRaising) {
  QByteArray archive = writeZipFixture({{"short", "123456789", true}});
  // Nine bytes declared as ten: the shortfall shows only in `written`, which a caller has to
  // compare with the declared size.
  declareUncompressedSize(archive, 0, 10);

  const auto [decoding, onDisk] = decodeFirst(archive);

  EXPECT_FALSE(decoding.overran);
  EXPECT_EQ(decoding.written, 9);
  EXPECT_EQ(onDisk, "123456789");
}

}  // namespace
}  // namespace glowmere::update::testing
