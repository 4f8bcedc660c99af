/*
 * Runs the extractor against small ZIP archives built in memory, some of them patched so that
 * their headers disagree with their data. The archive is written into a stage folder, extracted by
 * a task that the test waits for, and the stage is then listed or read back. A refused archive
 * must leave the stage as it was, and the tests also look beside the stage for a work tree that
 * was not removed.
 */
#include "update/io/safe_zip_extractor.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "download_outcome.h"
#include "update/core/update_error.h"
#include "update/io/zip_messages.h"
#include "wait_for_task.h"
#include "zip_fixture.h"

namespace glowmere::update::testing {
namespace {

const QString kArchiveName = QStringLiteral(".verna_lift_artifact.zip");

// Takes the archive by value, so the patch touches a copy and a call can wrap a freshly built
// archive. The index counts entries from 0.
QByteArray declaring(QByteArray archive, int index, std::uint64_t size) {
  declareUncompressedSize(archive, index, size);
  return archive;
}

// Every path below `root`, folders with a trailing slash, sorted.
QStringList treeOf(const QString& root) {
  QStringList paths;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QString relative = QDir(root).relativeFilePath(it.filePath());
    // isDir follows links, so without the second check a link to a folder would be listed as a
    // folder.
    paths.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + QLatin1Char('/')
                                                                     : relative);
  }
  paths.sort();
  return paths;
}

// Holds a temporary root with the stage inside it. The stage folder does not exist until a test or
// extract makes it, so a test can fill it beforehand.
class SafeZipExtractorTest : public ::testing::Test {
 protected:
  // Puts the archive into the stage as the update client does and extracts it there.
  std::optional<QString> extract(const QByteArray& archive,
                                 const QString& platform = QStringLiteral("windows")) {
    QDir().mkpath(stage_);
    writeFileBytes(archivePath_, archive);
    try {
      waitForTask(extractor_.extract(archivePath_, stage_, platform));
      // No value means success; a failure comes back as text with the kind of error in front.
      return std::nullopt;
    } catch (const std::exception& error) {
      return describeUpdateError(error);
    }
  }

  // The work tree's name starts with a dot, so the Hidden filter is needed to see it. It is looked
  // for in the root, next to the stage.
  QStringList leftovers() const {
    return QDir(root_.path())
        .entryList({QStringLiteral(".verna_lift_extract_*")}, QDir::AllEntries | QDir::Hidden);
  }

  QTemporaryDir root_;
  QString stage_ = root_.filePath(QStringLiteral("verna_lift_stage_0f8fad5b"));
  QString archivePath_ = stage_ + QLatin1Char('/') + kArchiveName;
  SafeZipExtractor extractor_;
};

TEST_F(SafeZipExtractorTest, WritesEveryEntryBelowTheStage) {
  // Covers names that need care: ./ adds nothing, a backslash separates folders, the reserved
  // marker name is allowed below a subfolder, and of two entries with one name the later wins.
  QByteArray archive = writeZipFixture({
      {"readme.txt", "hello"},
      {"bin/", ""},
      {"bin/tool", QByteArray(200000, 'q'), true},
      {"./", ""},
      {"folder\\file", "backslashed"},
      {"empty/", ""},
      {"sub/.VERNA_LIFT_STAGE_PROVENANCE.JSON", "not the stage's"},
      {"dup.txt", "first"},
      {"dup.txt", "second"},
      {"run.sh", "#!/bin/sh"},
  });
  const ZipFixtureLayout layout = layoutOf(archive);
  // Made on Unix as an executable: the mode is not applied.
  madeOn(archive, layout, 9, 3, 0100755);

  ASSERT_EQ(extract(archive), std::nullopt);

  EXPECT_EQ(treeOf(stage_),
            (QStringList{kArchiveName, "bin/", "bin/tool", "dup.txt", "empty/", "folder/", "folder/file",
                         "readme.txt", "run.sh", "sub/", "sub/.VERNA_LIFT_STAGE_PROVENANCE.JSON"}));
  EXPECT_EQ(readFileBytes(stage_ + "/readme.txt"), "hello");
  EXPECT_EQ(readFileBytes(stage_ + "/bin/tool"), QByteArray(200000, 'q'));
  EXPECT_EQ(readFileBytes(stage_ + "/folder/file"), "backslashed");
  EXPECT_EQ(readFileBytes(stage_ + "/dup.txt"), "second");
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(stage_ + "/run.sh").constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SafeZipExtractorTest, RefusesAndLeavesTheStageAsItWas) {
  // a.txt also exists in the stage and b/ does not, so if these two entries were merged before a
  // later one is refused, the checks at the end of the row would show it.
  const QList<ZipFixtureEntry> valid = {{"a.txt", "first"}, {"b/c.txt", "second"}};
  struct Row {
    const char* name;
    std::function<QByteArray()> archive;
    QString error;
    // The damaged row passes {} here, an empty platform, which the extractor treats as windows.
    QString platform = QStringLiteral("windows");
    bool errorIsPrefix = false;
  };
  // Appends one entry to the two valid ones, so the added entry has index 2 in the calls below.
  const auto withEntry = [valid](ZipFixtureEntry entry) {
    QList<ZipFixtureEntry> entries = valid;
    entries.append(std::move(entry));
    return writeZipFixture(entries);
  };
  const Row rows[] = {
      {"the artifact's name at the root",
       [&] {
         return withEntry({".VERNA_LIFT_ARTIFACT.ZIP", "x"});
       },
       "FormatException: " + zip_message::reservedControlFile(".VERNA_LIFT_ARTIFACT.ZIP")},
      {"the provenance marker's name at the root, through a dot folder",
       [&] {
         return withEntry({"./.Verna_Lift_Stage_Provenance.json", "x"});
       },
       "FormatException: " + zip_message::reservedControlFile("./.Verna_Lift_Stage_Provenance.json")},
      {"the manifest's name at the root",
       [&] {
         return withEntry({".verna_lift_release_manifest.json", "x"});
       },
       "FormatException: " + zip_message::reservedControlFile(".verna_lift_release_manifest.json")},
      {"a symbolic link",
       [&] {
         QByteArray archive = withEntry({"link", "a.txt"});
         const ZipFixtureLayout layout = layoutOf(archive);
         // 0120000 in the mode marks a symbolic link; the entry's data is then the link's target.
         madeOn(archive, layout, 2, 3, 0120777);
         return archive;
       },
       "FormatException: " + zip_message::symbolicLink("link")},
      {"a third entry declaring 10 bytes that decodes to 9",
       [&] {
         // The data has 9 bytes and the header says 10; the next two rows go the other way, with
         // 11 against 10.
         return declaring(withEntry({"nine", "123456789", true}), 2, 10);
       },
       "FormatException: " + zip_message::decodedSizeDiffers("nine")},
      {"a third entry declaring 10 bytes that decodes to 11",
       [&] {
         return declaring(withEntry({"eleven", "12345678901", true}), 2, 10);
       },
       "FormatException: " + zip_message::decodedSizeDiffers("eleven")},
      {"a stored entry with one byte more than declared",
       [&] {
         return declaring(withEntry({"stored", "12345678901"}), 2, 10);
       },
       "FormatException: " + zip_message::decodedSizeDiffers("stored")},
      {"a damaged stream",
       [&] {
         QByteArray archive = withEntry({"damaged", QByteArray(5000, 'z'), true});
         const ZipFixtureLayout layout = layoutOf(archive);
         // Bytes 16 to 19 of a central header and 14 to 17 of a local one hold the CRC-32. Both
         // get the same wrong value, so the headers agree with each other and only the decoded
         // data can show the difference.
         patchField(archive, layout.central[2] + 16, 0x12345678, 4);
         patchField(archive, localOf(archive, layout, 2) + 14, 0x12345678, 4);
         return archive;
       },
       "FormatException: ZIP entry cannot be decoded: damaged (",
       {},
       true},
      {"an archive the preflight refuses", [&] { return writeZipFixture(valid) + "tail"; },
       "FormatException: " + zip_message::kEndMalformed},
      {"a macOS release", [&] { return writeZipFixture(valid); },
       "Unsupported operation: " + zip_message::kMacosArchive, QStringLiteral("macos")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDir(stage_).removeRecursively();
    QDir().mkpath(stage_ + "/kept");
    writeFileBytes(stage_ + "/a.txt", "already here");

    const std::optional<QString> error = extract(row.archive(), row.platform);

    ASSERT_TRUE(error);
    if (row.errorIsPrefix) {
      EXPECT_TRUE(error->startsWith(row.error)) << error->toStdString();
    } else {
      EXPECT_EQ(*error, row.error);
    }
    // The archive itself stays, and there is no b/ from the valid entries.
    EXPECT_EQ(treeOf(stage_), (QStringList{kArchiveName, "a.txt", "kept/"}));
    EXPECT_EQ(readFileBytes(stage_ + "/a.txt"), "already here");
    EXPECT_TRUE(leftovers().isEmpty());
  }
}

TEST_F(SafeZipExtractorTest, AnEmptyPlatformIsWindows) {
  EXPECT_EQ(extract(writeZipFixture({{"a.txt", "x"}}), QString()), std::nullopt);
  EXPECT_EQ(readFileBytes(stage_ + "/a.txt"), "x");
}

TEST_F(SafeZipExtractorTest, AFolderWhereAFileGoesFailsTheMergeAndRemovesTheTree) {
  // A folder with the file's name is in the way. The entry itself is fine, so the failure comes
  // only when the extracted file is renamed into the stage.
  QDir().mkpath(stage_ + "/a.txt");
  const std::optional<QString> error = extract(writeZipFixture({{"a.txt", "x"}}));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->startsWith("FileSystemException: Cannot rename file to '" + stage_ + "/a.txt'"))
      << error->toStdString();
  EXPECT_TRUE(QFileInfo(stage_ + "/a.txt").isDir());
  EXPECT_TRUE(leftovers().isEmpty());
}

// An entry longer than its metadata says: once its bytes pass the limit it gets the limit's own
// refusal, within the limit the size mismatch.
TEST_F(SafeZipExtractorTest, AnEntryLongerThanDeclaredIsRefusedByTheLimitOncePastIt) {
  // The last argument, 100, is the limit on decoded bytes that these rows meet. Data of 150 bytes
  // passes it and gets the limit's refusal; 90 bytes against a declared 80 stay within it, so the
  // size mismatch is reported instead.
  const SafeZipExtractor small(10, 1000, 100);
  struct Row {
    const char* name;
    QByteArray data;
    bool deflate;
    std::uint64_t declared;
    QString error;
  };
  const Row rows[] = {
      {"stored, past the limit", QByteArray(150, 'x'), false, 100, zip_message::decodedOverLimit(100)},
      {"deflated, past the limit", QByteArray(150, 'x'), true, 100, zip_message::decodedOverLimit(100)},
      {"deflated, within the limit", QByteArray(90, 'x'), true, 80, zip_message::decodedSizeDiffers("long")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDir(stage_).removeRecursively();
    QDir().mkpath(stage_);
    writeFileBytes(archivePath_,
                   declaring(writeZipFixture({{"long", row.data, row.deflate}}), 0, row.declared));
    try {
      // Called directly, because the extract helper uses extractor_ with its default limits.
      waitForTask(small.extract(archivePath_, stage_, QStringLiteral("windows")));
      ADD_FAILURE() << "the long entry was extracted";
    } catch (const UpdateFormatError& error) {
      EXPECT_EQ(error.message(), row.error);
    }
    EXPECT_EQ(treeOf(stage_), QStringList{kArchiveName});
    EXPECT_TRUE(leftovers().isEmpty());
  }
}

// A stop requested before the extraction (a quit while the artifact was verified) ends it before it
// makes anything.
TEST_F(SafeZipExtractorTest, AStoppedExtractionMakesNothing) {
  const auto stop = std::make_shared<ExtractionStop>();
  stop->requestAndWait();
  QDir().mkpath(stage_);
  // The archive is valid, so the stop alone can end the extraction.
  writeFileBytes(archivePath_, writeZipFixture({{"a.txt", "x"}}));
  try {
    waitForTask(extractor_.extract(archivePath_, stage_, QStringLiteral("windows"), stop));
    ADD_FAILURE() << "the stopped extraction ran";
  } catch (const UpdateStateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The update was cancelled."));
  }
  EXPECT_EQ(treeOf(stage_), QStringList{kArchiveName});
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SafeZipExtractorTest, UsesItsOwnLimits) {
  // The first argument caps the number of entries, so two against one are refused.
  const SafeZipExtractor small(1, 100, 100);
  QDir().mkpath(stage_);
  writeFileBytes(archivePath_, writeZipFixture({{"a.txt", "x"}, {"b.txt", "y"}}));
  try {
    waitForTask(small.extract(archivePath_, stage_, QStringLiteral("windows")));
    ADD_FAILURE() << "two entries passed a limit of one";
  } catch (const UpdateFormatError& error) {
    EXPECT_EQ(error.message(), zip_message::tooManyEntries(2, 1));
  }
  EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
}  // namespace glowmere::update::testing
