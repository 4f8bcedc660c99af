/*
 * Copies local files through FileUpdateTransport and checks what is left at the destination and at
 * its ".part" neighbour. One test follows a full copy with its progress and digest, one walks a
 * table of refusals, and one makes the progress callback throw. Old files are put in place before
 * each download, so the checks show whether they were replaced, kept or deleted.
 */
#include "update/io/file_update_transport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "download_outcome.h"

namespace glowmere::update::testing {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

class FileUpdateTransportTest : public ::testing::Test {
 protected:
  QUrl sourceUrl(const QByteArray& bytes) {
    writeFileBytes(source_, bytes);
    return QUrl::fromLocalFile(source_);
  }

  QTemporaryDir folder_;
  // The spaces in the folder and file names have to survive the trip through a file URL and back.
  QString source_ = folder_.filePath(QStringLiteral("release files/artifact 1.zip"));
  QString destination_ = folder_.filePath(QStringLiteral("stage/artifact.zip"));
  QString partialPath_ = destination_ + QStringLiteral(".part");
  FileUpdateTransport transport_;

  // Makes the source's folder only; a test that puts files at the destination makes that folder
  // itself.
  void SetUp() override { QDir().mkpath(QFileInfo(source_).path()); }
};

TEST_F(FileUpdateTransportTest, CopiesInChunksWithProgressAndDigest) {
  // Two and a half chunks of 1 MiB: the last report has to carry the odd half, giving 1, 2 and 2.5
  // MiB.
  const QByteArray bytes = patternBytes(2 * kMiB + kMiB / 2);
  const QUrl uri = sourceUrl(bytes);
  QDir().mkpath(QFileInfo(destination_).path());
  writeFileBytes(partialPath_, "left by an earlier copy");
  writeFileBytes(destination_, "old");

  const DownloadOutcome outcome = runDownload(transport_, uri, destination_, bytes.size(), true);

  ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
  EXPECT_EQ(readFileBytes(destination_), bytes);
  EXPECT_FALSE(QFileInfo::exists(partialPath_));
  expectDigestOf(outcome, bytes, destination_);
  // Fatal on purpose of the loop below: a fourth report would index past the end of expected.
  ASSERT_EQ(outcome.progress.size(), 3);
  const qint64 expected[] = {kMiB, 2 * kMiB, bytes.size()};
  for (qsizetype i = 0; i < outcome.progress.size(); ++i) {
    EXPECT_EQ(outcome.progress[i].received, expected[i]);
    EXPECT_EQ(outcome.progress[i].total, bytes.size());
    EXPECT_TRUE(outcome.progress[i].onUiThread);
  }
}

TEST_F(FileUpdateTransportTest, RefusesWhatItCannotCopy) {
  struct Row {
    const char* name;
    // A function, not a URL, because sourceUrl writes the one shared source_ file. Built up front,
    // the one-byte "x" of the last row would overwrite the 101 bytes of the over-cap row.
    std::function<QUrl()> source;
    qint64 maximumBytes;
    std::function<QString()> error;
    // What a refusal leaves of an old destination and partial file.
    bool destinationKept;
  };
  const Row rows[] = {
      {"a missing file", [&] { return QUrl::fromLocalFile(folder_.filePath(QStringLiteral("missing.zip"))); },
       10,
       [&] {
         return QStringLiteral("FileSystemException: Update file not found, path = '%1'")
             .arg(folder_.filePath(QStringLiteral("missing.zip")));
       },
       true},
      {"a folder", [&] { return QUrl::fromLocalFile(folder_.path()); }, 10,
       [&] {
         return QStringLiteral("FileSystemException: Update file not found, path = '%1'").arg(folder_.path());
       },
       true},
      {"a file one byte over the cap, refused before copying", [&] { return sourceUrl(patternBytes(101)); },
       100,
       [&] {
         return QStringLiteral("Update download from %1 exceeds the 100-byte limit (101 bytes).")
             .arg(QUrl::fromLocalFile(source_).toString(QUrl::FullyEncoded));
       },
       false},
      {"another scheme", [] { return QUrl(QStringLiteral("http://127.0.0.1/a.zip")); }, 10,
       [] { return QStringLiteral("Unsupported operation: File transport cannot fetch http."); }, true},
      {"a negative cap", [&] { return sourceUrl("x"); }, -5,
       [] { return QStringLiteral("Invalid argument maximumBytes: Must not be negative (-5)"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDir().mkpath(QFileInfo(destination_).path());
    writeFileBytes(destination_, "old");
    writeFileBytes(partialPath_, "partial");

    const DownloadOutcome outcome = runDownload(transport_, row.source(), destination_, row.maximumBytes);

    // An optional equals a plain string only when it holds one, so a download that succeeds fails
    // here too.
    EXPECT_EQ(outcome.error, row.error());
    EXPECT_TRUE(outcome.progress.isEmpty());
    EXPECT_EQ(QFileInfo::exists(destination_), row.destinationKept);
    // The partial file shares the old destination's fate: the over-cap row loses both, while the
    // other rows lose neither.
    EXPECT_EQ(QFileInfo::exists(partialPath_), row.destinationKept);
  }
}

TEST_F(FileUpdateTransportTest, AFailingProgressCallbackEndsTheCopy) {
  const QUrl uri = sourceUrl(patternBytes(3 * kMiB));
  QDir().mkpath(QFileInfo(destination_).path());
  writeFileBytes(destination_, "old");
  int calls = 0;
  const UpdateProgressCallback failing = [&](qint64, std::optional<qint64>) {
    ++calls;
    throw std::runtime_error("listener gone");
  };

  // Calls the transport directly, since runDownload passes its own callback and turns exceptions
  // into text.
  EXPECT_THROW(waitForTask(transport_.downloadBounded(uri, destination_, 3 * kMiB, failing)),
               std::runtime_error);

  // Three chunks were due, so a single call shows that the copy stopped at the first throw.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readFileBytes(destination_), "old");
  EXPECT_FALSE(QFileInfo::exists(partialPath_));
}

}  // namespace
}  // namespace glowmere::update::testing
