/*
 * Checks how the engine library is found and opened. The search gets the variable's folder and the
 * application folder as arguments and returns the name to open plus a debug text, which the table
 * test checks against files planted in a temporary tree. The other tests cover reading the
 * variable from the environment and the texts that come with a successful or failed opening.
 * Process-wide state, the working folder and the variable, is restored after use.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bridge/bridge_test_support.h"
#include "bridge/external_library.h"

namespace glowmere::engine {
namespace {

const QString kFileName = QString::fromLatin1(kLumenLibraryFileName);

// An application folder, a working folder and a variable folder, each with or without the file.
class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The "env" folder stands for the one the variable names. The other two share the same
    // relative path, so they differ only in whether they hang below the application or the working
    // folder.
    for (const char* folder : {"app/lumen/target/release", "work/lumen/target/release", "env"}) {
      ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(folder)));
    }
    previous_working_folder_ = QDir::currentPath();
    // Makes "work" the current folder, so a search that used relative paths would find the file
    // planted there and fail its row.
    QDir::setCurrent(path("work"));
  }
  // Runs before root_ is destroyed, so the process is no longer inside the temporary tree when
  // that is removed.
  void TearDown() override { QDir::setCurrent(previous_working_folder_); }

  QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
  // An empty file is enough, because the search looks for the file without loading it.
  void plant(const QString& folder) {
    QFile file(QDir(path(folder)).filePath(kFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  QTemporaryDir root_;
  QString previous_working_folder_;
};

TEST_F(LibrarySearchTest, TakesTheFirstFolderThatHoldsTheFileElseThePlainName) {
  const QString app_release = QStringLiteral("app/lumen/target/release");
  const QString work_release = QStringLiteral("work/lumen/target/release");
  struct Row {
    const char* name;
    std::vector<QString> planted;
    bool variable_set;
    QString expected_folder;  // empty: the plain name
    QString tried_folder;     // the folder named in the debug text when the plain name is used
  };
  const std::vector<Row> rows = {
      {"application folder", {app_release}, false, app_release, {}},
      {"variable folder first", {QStringLiteral("env"), app_release}, true, QStringLiteral("env"), {}},
      {"variable folder without the file: plain name, application folder not tried",
       {app_release},
       true,
       {},
       QStringLiteral("env")},
      {"a library planted in the working folder is not loaded", {work_release}, false, {}, app_release},
      {"nowhere", {}, false, {}, app_release},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the previous row planted. Removing a file that is not there merely returns
    // false, which is ignored.
    for (const QString& folder : {app_release, work_release, QStringLiteral("env")}) {
      QFile::remove(QDir(path(folder)).filePath(kFileName));
    }
    for (const QString& folder : row.planted) {
      plant(folder);
    }
    // The folder is handed over directly, so the process environment plays no part in these rows.
    // No value means the variable is unset.
    const std::optional<QString> variable =
        row.variable_set ? std::optional<QString>(path(QStringLiteral("env"))) : std::nullopt;
    const LibraryLocation location = locateLumenLibrary(variable, path(QStringLiteral("app")));
    if (row.expected_folder.isEmpty()) {
      EXPECT_EQ(location.openName, kFileName);
      // The debug text names the one folder that was tried. In the row "nowhere" that is
      // app/lumen/target/release below the root, and with the variable set it is env.
      const QString tried = QDir(path(row.tried_folder)).filePath(kFileName);
      EXPECT_EQ(location.extraDebugText,
                QStringLiteral("(after trying %1 but it does not exist)").arg(tried));
    } else {
      EXPECT_EQ(location.openName, QDir(path(row.expected_folder)).filePath(kFileName));
      EXPECT_TRUE(location.extraDebugText.isEmpty());
    }
  }
}

TEST(LibrarySearchVariable, AnEmptyValueNamesNoFolder) {
  {
    testing::LibraryDirScope scope("");
    EXPECT_EQ(lumenLibraryDirFromEnvironment(), std::nullopt);
  }
  {
    testing::LibraryDirScope scope("/opt/engine");
    EXPECT_EQ(lumenLibraryDirFromEnvironment(), QStringLiteral("/opt/engine"));
  }
  // With both scopes closed the variable is unset again, and that reads the same as the empty
  // value did.
  EXPECT_EQ(lumenLibraryDirFromEnvironment(), std::nullopt);
}

TEST(ExternalLibrary, DebugTextNamesWhatWasOpenedAndFailuresCarryTheSystemText) {
  // The location is built by hand, so this covers opening alone and not the search.
  const LibraryLocation found{QStringLiteral(FAKE_LUMEN_DIR "/liblumen_lib.so"), {}};
  EXPECT_EQ(ExternalLibrary::open(found).debugText(),
            QStringLiteral("by open(" FAKE_LUMEN_DIR "/liblumen_lib.so)"));

  // A name no loaded library carries (a loaded one answers to its own name for the rest of the run).
  const LibraryLocation missing{QStringLiteral("liblumen_lib_absent.so"), {}};
  try {
    ExternalLibrary::open(missing);
    FAIL() << "the name is not on the system's search path";
  } catch (const LibraryError& error) {
    // Only the library's name is looked for, since the rest of the text comes from the system's
    // loader.
    EXPECT_TRUE(error.message().contains(missing.openName)) << error.message().toStdString();
  }
}

}  // namespace
}  // namespace glowmere::engine
