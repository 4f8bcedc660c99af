/*
 * Runs mergeExtractedTree on real folders under a temporary root: a test fills the extracted tree
 * and the stage through file(), calls merge(), then reads the stage back. SetUp makes both roots
 * first, so a test writes just the entries it is about. One test sets new entries against existing
 * ones of the same name; the other expects a symbolic link in the extracted tree to be refused.
 */
#include "update/io/extracted_tree_merge.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "download_outcome.h"
#include "update/core/update_error.h"
#include "update/io/zip_messages.h"

namespace glowmere::update::testing {
namespace {

class ExtractedTreeMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(source_);
    QDir().mkpath(target_);
  }

  void file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    writeFileBytes(path, bytes);
  }

  void merge() { mergeExtractedTree(source_.toStdString(), target_.toStdString()); }

  // Must stay ahead of the two paths: members are initialized in declaration order, and both
  // initializers call root_.filePath.
  QTemporaryDir root_;
  QString source_ = root_.filePath(QStringLiteral("extracted"));
  QString target_ = root_.filePath(QStringLiteral("stage"));
};

TEST_F(ExtractedTreeMergeTest, MovesFoldersAndFilesOverWhatIsThere) {
  file(source_ + "/new/one", "new one");
  file(source_ + "/shared/two", "new two");
  file(target_ + "/shared/old", "kept");
  // Here a folder meets a plain file of the same name, and the folder is expected to win.
  file(source_ + "/was_file/three", "new three");
  file(target_ + "/was_file", "a file in the way");
  file(source_ + "/replaced", "new");
  file(target_ + "/replaced", "old");
  file(source_ + "/over_link", "new");
  // A merge that wrote through the link would change this file, so its bytes are checked again at
  // the end.
  file(root_.filePath("outside"), "outside");
  ASSERT_EQ(::symlink(QFile::encodeName(root_.filePath("outside")).constData(),
                      QFile::encodeName(target_ + "/over_link").constData()),
            0);

  merge();

  EXPECT_EQ(readFileBytes(target_ + "/new/one"), "new one");
  EXPECT_EQ(readFileBytes(target_ + "/shared/two"), "new two");
  EXPECT_EQ(readFileBytes(target_ + "/shared/old"), "kept");
  EXPECT_EQ(readFileBytes(target_ + "/was_file/three"), "new three");
  EXPECT_EQ(readFileBytes(target_ + "/replaced"), "new");
  EXPECT_FALSE(QFileInfo(target_ + "/over_link").isSymLink());
  EXPECT_EQ(readFileBytes(target_ + "/over_link"), "new");
  EXPECT_EQ(readFileBytes(root_.filePath("outside")), "outside");
}

// The listing meets the link where a folder is merged into one already in the stage.
TEST_F(ExtractedTreeMergeTest, RefusesALinkInTheExtractedTree) {
  const QString link = source_ + "/sub/link";
  QDir().mkpath(source_ + "/sub");
  QDir().mkpath(target_ + "/sub");
  ASSERT_EQ(::symlink("/etc", QFile::encodeName(link).constData()), 0);
  try {
    merge();
    ADD_FAILURE() << "a link was merged";
  } catch (const UpdateFormatError& error) {
    // The message names the link by its path in the extracted tree, not in the stage.
    EXPECT_EQ(error.message(), zip_message::unsupportedEntity("Link: '" + link + "'"));
  }
  EXPECT_FALSE(QFileInfo(target_ + "/sub/link").isSymLink());
}

}  // namespace
}  // namespace glowmere::update::testing
