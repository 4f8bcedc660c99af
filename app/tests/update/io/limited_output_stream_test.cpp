/*
 * Checks the stream that caps how many bytes reach a file, and the buffered file output below it.
 * The first two tests open a real file in a temporary folder, wrap its output in the capped stream
 * and compare what the file holds after close. The last test writes to the buffered output
 * directly, without a cap.
 */
#include "update/io/limited_output_stream.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "download_outcome.h"
#include "update/core/update_error.h"
#include "update/io/zip_messages.h"

namespace glowmere::update::testing {
namespace {

TEST(LimitedOutputStreamTest, RefusesTheWriteThatWouldPassTheLimitBeforeItReachesTheFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("entry"));
  BufferedFileOutput file(openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600), path);
  LimitedOutputStream output(file, 10);

  output.write("123456", 6);
  try {
    output.write("78901", 5);
    ADD_FAILURE() << "the write passed the limit";
  } catch (const UpdateFormatError& error) {
    EXPECT_EQ(error.message(), zip_message::decodedOverLimit(10));
  }
  // The refused write left the count at 6, so 4 more bytes land exactly on the limit of 10, and
  // the single byte after them is refused.
  output.write("7890", 4);
  EXPECT_THROW(output.write("1", 1), UpdateFormatError);
  output.close();

  EXPECT_EQ(output.written(), 10);
  EXPECT_EQ(readFileBytes(path), "1234567890");
}

// A quit stops an extraction at its next write: nothing more reaches the file.
TEST(LimitedOutputStreamTest, RefusesEveryWriteOnceTheStopIsRequested) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("entry"));
  BufferedFileOutput file(openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600), path);
  ExtractionStop stop;
  LimitedOutputStream output(file, 10, &stop);
  output.write("123", 3);
  stop.requestAndWait();
  try {
    // 3 + 3 bytes stay below the limit of 10, so the stop alone can refuse this write.
    output.write("456", 3);
    ADD_FAILURE() << "a write passed the stop";
  } catch (const UpdateStateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The update was cancelled."));
  }
  output.close();
  EXPECT_EQ(readFileBytes(path), "123");
}

TEST(LimitedOutputStreamTest, KeepsOrderAcrossTheBufferAndLargeWrites) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("entry"));
  BufferedFileOutput file(openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600), path);
  const QByteArray small = patternBytes(1000, 1);
  // 17 bytes more than the buffer can hold, written while the 1000 small bytes may still be
  // waiting in it; those must come out first.
  const QByteArray large = patternBytes(BufferedFileOutput::kBufferBytes + 17, 2);

  file.write(small.constData(), small.size());
  file.write(large.constData(), large.size());
  file.write(small.constData(), small.size());
  file.close();

  EXPECT_EQ(readFileBytes(path), small + large + small);
}

}  // namespace
}  // namespace glowmere::update::testing
