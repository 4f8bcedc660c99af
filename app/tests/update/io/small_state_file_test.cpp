/*
 * Reads whatever stands at a state file's path and checks that content comes back only from a
 * regular file within the bound. The table pairs a planting step with the outcome and bytes
 * expected from readSmallStateFile, and the loop runs each row in a temporary folder of its own.
 */
#include "update/io/small_state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace glowmere::update::testing {
namespace {

// Each row plants something at the state file's place; reading it must neither block nor follow a
// link, and must not read past the bound.
TEST(SmallStateFile, ReadsOnlyARegularFileWithinTheBound) {
  // `plant` gets the folder as well as the path, since the link row needs a second name for its
  // target.
  struct Row {
    const char* name;
    std::function<void(const QString& path, const QString& folder)> plant;
    SmallStateFileOutcome outcome;
    QByteArray bytes;
  };
  // The inner lambda holds its own copy of the bytes, because it runs in the loop, long after the
  // argument is gone.
  const auto writeBytes = [](const QByteArray& bytes) {
    return [bytes](const QString& path, const QString&) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(bytes), bytes.size());
    };
  };
  // The bound is inclusive: 16 bytes are read whole, 17 give tooLarge and no bytes at all rather
  // than the first 16. An empty file counts as read, not as missing.
  const Row rows[] = {
      {"nothing", [](const QString&, const QString&) {}, SmallStateFileOutcome::missing, {}},
      {"a file of exactly the bound", writeBytes(QByteArray(16, 'x')), SmallStateFileOutcome::read,
       QByteArray(16, 'x')},
      {"an empty file", writeBytes({}), SmallStateFileOutcome::read, {}},
      {"a file one byte past the bound",
       writeBytes(QByteArray(17, 'x')),
       SmallStateFileOutcome::tooLarge,
       {}},
      {"a FIFO",
       [](const QString& path, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
       SmallStateFileOutcome::notARegularFile,
       {}},
      {"a folder",
       [](const QString& path, const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(path), 0700), 0); },
       SmallStateFileOutcome::notARegularFile,
       {}},
      {"a link to a good file",
       [](const QString& path, const QString& folder) {
         // The target is a regular file of 2 bytes, well within the bound, so only the link itself
         // can be the reason for the refusal.
         const QString target = folder + QStringLiteral("/target");
         QFile file(target);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         ASSERT_EQ(file.write("{}"), 2);
         file.close();
         ASSERT_EQ(::symlink(QFile::encodeName(target), QFile::encodeName(path)), 0);
       },
       SmallStateFileOutcome::notARegularFile,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + QStringLiteral("/state.json");
    row.plant(path, folder.path());
    // The bound of 16 belongs to the sizes 16 and 17 in the rows; change them together.
    const SmallStateFileContent content = readSmallStateFile(path, 16);
    EXPECT_EQ(content.outcome, row.outcome);
    EXPECT_EQ(content.bytes, row.bytes);
  }
}

}  // namespace
}  // namespace glowmere::update::testing
