/*
 * Exercises the recovery marker of a pending install, and the administrator note beside it,
 * against real files in a temporary folder. One set of valid fields becomes a marker, which the
 * tests serialize, store and read back, comparing bytes, values or the text of the error thrown.
 * Tables vary one detail per row, and rows that need a file or node in place plant it before the
 * store looks. Crash cases fork a child that kills itself at a named point of a write, while the
 * parent inspects what is left on disk. The last tests cover the hand-off functions that work
 * through a store, and the channel map of an install request.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update/core/update_error.h"
#include "update/install/json_file_update_recovery_store.h"
#include "update/install/pending_recovery_marker.h"
#include "update/install/verified_install_dispatch.h"
#include "update/io/file_descriptor.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

using testing_support::updateErrorOf;

// Index 14, the first digit of the third group, is the UUID version. It is 4 here, and the
// validation table overwrites exactly that character.
constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kDigest[] = "4bf5122f344554c53bde2ebb8cd2b7e3d1600ad631c385a5d7cce23c7785459a";

// 2026-12-13T18:41:16.123Z
constexpr std::int64_t kCreatedMicroseconds = 1797187276123000;

// The valid baseline that the tests alter one value at a time. Channel and platform are not set,
// so they keep their defaults, which the serialized form shows as "stable" and "linux".
PendingInstallFields fields() {
  PendingInstallFields result;
  result.appVersion = QStringLiteral("1.3.0+11");
  result.createdAt = UpdateInstant::fromMicroseconds(kCreatedMicroseconds);
  result.diagnosticsText = QStringLiteral("report");
  result.expectedPackageId = QStringLiteral("brightfoldinc_glowmere");
  result.stageProvenanceSha256 = QString::fromLatin1(kDigest);
  result.stagingPath = QStringLiteral("/tmp/verna_lift_stage_abc");
  result.transactionId = QString::fromLatin1(kId);
  result.updateBuildNumber = 12;
  result.updateVersion = QStringLiteral("1.4.0");
  return result;
}

// Uses EXPECT because ASSERT needs a void function. A file that cannot be opened therefore marks
// the test as failed and yields empty bytes, and the caller's comparison still runs.
QByteArray readFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// Creates missing parent folders first, so a test may name a path below a folder that does not
// exist yet. A failed ASSERT leaves only this helper, not the calling test. The bytes are flushed
// when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class RecoveryMarkerTest : public ::testing::Test {
 protected:
  // The two folders below the temporary one do not exist when a test starts. A test either makes
  // them itself or relies on the store to do so.
  QString markerPath() const {
    return folder_.path() + QStringLiteral("/data/verna_lift/pending-install-stable.json");
  }

  // GoogleTest builds a new fixture for each test, so every test starts with an empty folder of
  // its own, removed again with the fixture.
  QTemporaryDir folder_;
};

TEST_F(RecoveryMarkerTest, WritesTheKeysInOrderWithNullsAndOneLineFeed) {
  UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::pendingV3(fields());
  EXPECT_EQ(marker.toFileBytes().toStdString(),
            "{\"createdAt\":\"2026-12-13T18:41:16.123Z\",\"packageVersion\":\"3.2.1\",\"platform\":\"linux\","
            "\"channel\":\"stable\",\"appVersion\":\"1.3.0+11\",\"updateVersion\":\"1.4.0\","
            "\"updateBuildNumber\":12,"
            "\"expectedPackageId\":\"brightfoldinc_glowmere\",\"stagingPath\":\"/tmp/verna_lift_stage_abc\","
            "\"stageProvenanceSha256\":\"4bf5122f344554c53bde2ebb8cd2b7e3d1600ad631c385a5d7cce23c7785459a\","
            "\"diagnosticsText\":\"report\",\"transactionId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}\n");
  // Adding 456 to 1797187276123000 ends the time in 123456 microseconds, so the fraction grows to
  // six digits. The whole millisecond above is written with three, as .123Z.
  marker.createdAt = UpdateInstant::fromMicroseconds(kCreatedMicroseconds + 456);
  // An empty optional must be written as a null under its key; leaving the key out would fail the
  // substring checks below.
  marker.appVersion.reset();
  marker.updateBuildNumber.reset();
  // The quotes and the line feed inside the text must come out escaped, so that the only raw line
  // feed in the file stays the one at its end.
  marker.diagnosticsText = QStringLiteral("line \"one\"\nline two");
  EXPECT_THAT(marker.toFileBytes().toStdString(),
              ::testing::AllOf(::testing::StartsWith("{\"createdAt\":\"2026-12-13T18:41:16.123456Z\","),
                               ::testing::HasSubstr("\"appVersion\":null,"),
                               ::testing::HasSubstr("\"updateBuildNumber\":null,"),
                               ::testing::HasSubstr("\"diagnosticsText\":\"line \\\"one\\\"\\nline two\",")));
  // Reading back what was written must restore the nulls, the microseconds and the escaped text
  // without loss.
  EXPECT_EQ(UpdateInstallRecoveryMarker::fromFileBytes(marker.toFileBytes()), marker);
}

TEST_F(RecoveryMarkerTest, ChecksAndTrimsTheValuesOfAHandOff) {
  struct Row {
    const char* name;
    // Changes a fresh copy of the valid fields, so the expected error can only come from the one
    // value the row spoils.
    std::function<void(PendingInstallFields&)> change;
    const char* error;
  };
  // Each expected text ends with the refused value in parentheses, exactly as it was passed in.
  // For the version row, character 14 turns 469f into 669f; for the digest row, chop(1) drops the
  // last "a" and leaves 63 digits.
  const Row rows[] = {
      {"upper-case transaction id",
       [](PendingInstallFields& f) { f.transactionId = QString::fromLatin1(kId).toUpper(); },
       "Invalid argument transactionId: must be a lowercase UUID (0F8FAD5B-D9CB-469F-A165-70867728950E)"},
      {"version 6 id", [](PendingInstallFields& f) { f.transactionId[14] = QLatin1Char('6'); },
       "Invalid argument transactionId: must be a lowercase UUID (0f8fad5b-d9cb-669f-a165-70867728950e)"},
      {"blank package id", [](PendingInstallFields& f) { f.expectedPackageId = QStringLiteral("  "); },
       "Invalid argument expectedPackageId: must not be blank (  )"},
      {"blank update version", [](PendingInstallFields& f) { f.updateVersion.clear(); },
       "Invalid argument updateVersion: must not be blank ()"},
      {"blank channel", [](PendingInstallFields& f) { f.channel.clear(); },
       "Invalid argument channel: must not be blank ()"},
      {"blank staging path", [](PendingInstallFields& f) { f.stagingPath = QStringLiteral("\t"); },
       "Invalid argument stagingPath: must not be blank (\t)"},
      {"63-digit digest", [](PendingInstallFields& f) { f.stageProvenanceSha256.chop(1); },
       "Invalid argument stageProvenanceSha256: must be lowercase 64-hex SHA-256 "
       "(4bf5122f344554c53bde2ebb8cd2b7e3d1600ad631c385a5d7cce23c7785459)"},
      {"blank platform", [](PendingInstallFields& f) { f.platform = QStringLiteral(" "); },
       "Invalid argument platform: must not be blank ( )"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PendingInstallFields changed = fields();
    row.change(changed);
    EXPECT_EQ(updateErrorOf([&] { UpdateInstallRecoveryMarker::pendingV3(changed); }).toStdString(),
              row.error);
  }
  // Surrounding spaces and line feeds are trimmed before the checks run. The padded id would
  // otherwise fail as no UUID, and the digest, with its trailing space, would have 65 characters.
  PendingInstallFields padded = fields();
  padded.transactionId = QStringLiteral(" %1 ").arg(QString::fromLatin1(kId));
  padded.expectedPackageId = QStringLiteral(" brightfoldinc_glowmere\n");
  padded.stagingPath = QStringLiteral(" /tmp/verna_lift_stage_abc ");
  padded.stageProvenanceSha256 = QStringLiteral("%1 ").arg(QString::fromLatin1(kDigest));
  // Equality with the unpadded marker shows that the trimmed values are what gets stored, not
  // merely what gets checked.
  EXPECT_EQ(UpdateInstallRecoveryMarker::pendingV3(padded), UpdateInstallRecoveryMarker::pendingV3(fields()));
}

TEST_F(RecoveryMarkerTest, ReadsMarkersAndRefusesBrokenOnes) {
  const UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::pendingV3(fields());
  // The variants are cut from real output by text replacement. If the serialized form changed, a
  // replacement would match nothing and leave a good marker behind, and its row would then fail.
  QByteArray otherChannel = marker.toFileBytes();
  otherChannel.replace("\"channel\":\"stable\"", "\"channel\":\"beta\"");
  QByteArray numericAppVersion = marker.toFileBytes();
  numericAppVersion.replace("\"appVersion\":\"1.3.0+11\"", "\"appVersion\":5");
  // Only the quotes differ from the valid value: the text "12" must not be accepted as the integer
  // 12.
  QByteArray textBuild = marker.toFileBytes();
  textBuild.replace("\"updateBuildNumber\":12", "\"updateBuildNumber\":\"12\"");
  struct Row {
    const char* name;
    QByteArray content;
    bool present;
    const char* error;
  };
  // There are three outcomes. A good marker of the requested channel is returned. Another channel,
  // a non-object or undecodable bytes count as no marker, without an error. A JSON object for the
  // channel with a missing or mistyped field throws, so a damaged marker is not mistaken for an
  // absent one.
  const Row rows[] = {
      {"the written marker", marker.toFileBytes(), true, "<no error>"},
      {"only the required keys",
       "{\"createdAt\":\"2026-12-13T18:41:16.123Z\",\"packageVersion\":\"3.2.1\",\"platform\":\"linux\","
       "\"channel\":\"stable\"}",
       true, "<no error>"},
      {"another channel", otherChannel, false, "<no error>"},
      {"an array", "[]", false, "<no error>"},
      {"not JSON", "{\"createdAt\":", false, "<no error>"},
      {"not UTF-8", "\xff\xfe", false, "<no error>"},
      {"no createdAt", "{\"packageVersion\":\"3.2.1\",\"platform\":\"linux\",\"channel\":\"stable\"}", false,
       "FormatException: Recovery marker is missing createdAt."},
      {"createdAt not a date",
       "{\"createdAt\":\"yesterday\",\"packageVersion\":\"3.2.1\",\"platform\":\"linux\",\"channel\":"
       "\"stable\"}",
       false, "FormatException: Invalid date format"},
      {"app version a number", numericAppVersion, false,
       "FormatException: Recovery marker appVersion must be a string or null."},
      {"build number a text", textBuild, false,
       "Type error: Recovery marker updateBuildNumber must be an integer or null, not a string."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile(markerPath(), row.content);
    JsonFileUpdateRecoveryStore store(markerPath());
    // Declared outside the lambda so that it stays empty when the read throws, which lets one
    // check of has_value() serve both the silent and the failing rows.
    std::optional<UpdateInstallRecoveryMarker> read;
    EXPECT_EQ(updateErrorOf([&] { read = store.readPendingInstall(QStringLiteral("stable")); }).toStdString(),
              row.error);
    EXPECT_EQ(read.has_value(), row.present);
    // Reading must not delete the file, whatever it makes of the content; removal is left to an
    // explicit clear.
    EXPECT_TRUE(QFile::exists(markerPath()));
  }
  JsonFileUpdateRecoveryStore store(markerPath());
  store.clearPendingInstall();
  EXPECT_FALSE(store.readPendingInstall(QStringLiteral("stable")).has_value());
  // The marker is already gone here, so this second clear shows that clearing an absent marker
  // does not throw.
  store.clearPendingInstall();
}

// Something planted in the marker's place is refused at once: reading neither blocks on a FIFO nor
// follows a link, and a huge file is not read.
TEST_F(RecoveryMarkerTest, RefusesWhatIsNotASmallRegularFileWithoutBlocking) {
  const UpdateInstallRecoveryMarker marker = UpdateInstallRecoveryMarker::pendingV3(fields());
  const QByteArray path = QFile::encodeName(markerPath());
  // Lies in the same folder as the marker, under a name the store is not asked to read.
  const QString elsewhere = markerPath() + QStringLiteral(".elsewhere");
  struct Row {
    const char* name;
    std::function<void()> plant;
    const char* error;
  };
  // An ASSERT inside a plant function returns only from that lambda. The loop goes on to the read,
  // but the test is already marked as failed.
  const Row rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
       "FormatException: Recovery marker is not a regular file."},
      {"a folder", [&] { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); },
       "FormatException: Recovery marker is not a regular file."},
      {"a link to a good marker",
       [&] {
         // The target is a valid marker, so the refusal can only be due to the link itself and not
         // to what it points at.
         writeFile(elsewhere, marker.toFileBytes());
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0);
       },
       "FormatException: Recovery marker is not a regular file."},
      {"a file over 1 MiB",
       [&] {
         QByteArray big = marker.toFileBytes();
         // The spaces go in right after the opening brace, where JSON allows them. The content
         // stays a valid marker of 1048576 bytes plus its own length, so nothing but the size can
         // cause the refusal.
         big.insert(1, QByteArray(1024 * 1024, ' '));
         writeFile(markerPath(), big);
       },
       "FormatException: Recovery marker is too large."},
  };
  // mkfifo, mkdir and symlink do not create parent folders, unlike writeFile.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the previous row's node, or mkfifo, mkdir and symlink would fail because the name is
    // taken. It also matters for the big file: written over the link, it would go through to the
    // target. remove_all deletes a link itself and does not follow it.
    std::filesystem::remove_all(path.toStdString());
    row.plant();
    JsonFileUpdateRecoveryStore store(markerPath());
    EXPECT_EQ(updateErrorOf([&] { store.readPendingInstall(QStringLiteral("stable")); }).toStdString(),
              row.error);
  }
}

// What is set aside keeps its kind and content under a new name beside the marker's place: a FIFO is
// not opened (that would block), a link is moved itself and its target stays untouched.
TEST_F(RecoveryMarkerTest, SetsAsideWhatIsInTheMarkersPlaceAsItIs) {
  // The plant functions need the path in the file system's encoding for the POSIX calls, while the
  // Qt calls take the QString.
  const QByteArray path = QFile::encodeName(markerPath());
  const QString elsewhere = folder_.path() + QStringLiteral("/elsewhere.json");
  // One byte over 1 MiB, 1048577 in all, and not JSON either. Setting aside must depend on neither
  // size nor content.
  const QByteArray big(1024 * 1024 + 1, 'x');
  struct Row {
    const char* name;
    std::function<void()> plant;
    // Checks the node under its new name.
    std::function<void(const QString& aside)> check;
  };
  const Row rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
       [](const QString& aside) {
         struct stat status {};
         // lstat looks at the node without opening it, so the check cannot block on the FIFO.
         ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &status), 0);
         EXPECT_TRUE(S_ISFIFO(status.st_mode));
       }},
      {"a folder with a file in it", [&] { writeFile(markerPath() + QStringLiteral("/kept"), "kept"); },
       [](const QString& aside) { EXPECT_EQ(readFile(aside + QStringLiteral("/kept")), "kept"); }},
      {"a link",
       [&] {
         writeFile(elsewhere, "target");
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0);
       },
       [&](const QString& aside) {
         // Both halves are needed: the moved link must still point to the same place, and the file
         // there must still hold its bytes.
         EXPECT_EQ(QFileInfo(aside).symLinkTarget(), elsewhere);
         EXPECT_EQ(readFile(elsewhere), "target");
       }},
      {"a file over 1 MiB", [&] { writeFile(markerPath(), big); },
       [&](const QString& aside) { EXPECT_EQ(readFile(aside), big); }},
  };
  const QDir folder = QFileInfo(markerPath()).absoluteDir();
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  // One store serves all rows, so setting one node aside must not keep it from handling the next.
  JsonFileUpdateRecoveryStore store(markerPath());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.plant();
    std::optional<QString> aside;
    EXPECT_EQ(updateErrorOf([&] { aside = store.setAsidePendingInstall(); }), "<no error>");
    ASSERT_TRUE(aside.has_value());
    // The new name is the marker's name plus ".refused-" and two numbers, in the same folder. Code
    // that looks for these files depends on that form.
    EXPECT_THAT(
        aside->toStdString(),
        ::testing::MatchesRegex(".*/verna_lift/pending-install-stable\\.json\\.refused-[0-9]+-[0-9]+"));
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well to
    // be sure that the name itself is free.
    EXPECT_FALSE(QFileInfo(markerPath()).exists() || QFileInfo(markerPath()).isSymLink());
    row.check(*aside);
    std::filesystem::remove_all(aside->toStdString());
  }
  // With the last node moved away there is nothing to set aside, which gives nullopt and not an
  // error.
  EXPECT_EQ(store.setAsidePendingInstall(), std::nullopt);

  // In a folder others may write to, a node in the marker's place may not be the user's doing.
  ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
  // Mode 0770 lets the group write to the folder, which is enough for the store to refuse.
  ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0770), 0);
  EXPECT_EQ(
      updateErrorOf([&] { store.setAsidePendingInstall(); }),
      "FileSystemException: Recovery marker folder is not the user's own., path = '" + folder.path() + "'");
  // The refusal must leave the node where it was and not move it before the folder is checked.
  EXPECT_TRUE(QFileInfo(markerPath()).exists());
}

TEST_F(RecoveryMarkerTest, ReplacesAMarkerWithOneOwnerOnlyFileAndNothingBesideIt) {
  JsonFileUpdateRecoveryStore store(markerPath());
  UpdateInstallRecoveryMarker first = UpdateInstallRecoveryMarker::pendingV3(fields());
  // Nothing has created the folder yet, so this first write must make it. The mode check at the
  // end therefore sees the store's own choice of permissions.
  store.writePendingInstall(first);
  UpdateInstallRecoveryMarker second = first;
  second.updateVersion = QStringLiteral("1.5.0");
  store.writePendingInstall(second);
  EXPECT_EQ(readFile(markerPath()), second.toFileBytes());
  EXPECT_EQ(store.readPendingInstall(QStringLiteral("stable")), second);
  const QDir folder = QFileInfo(markerPath()).absoluteDir();
  // Hidden entries are listed too, so a temporary file left by either write would show up here
  // even under a dotted name.
  EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("pending-install-stable.json")});
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(markerPath()).constData(), &status), 0);
  // The mask 07777 strips the file type and keeps the permission bits together with setuid, setgid
  // and sticky. The comparison is exact: owner read and write, nothing else.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// The administrator note sits beside the marker, owner-only, written the marker's way and read with its
// rules: what cannot be read fails, what does not decode is no note, and removing it twice is no error.
TEST_F(RecoveryMarkerTest, KeepsTheAdministratorNoteBesideTheMarker) {
  JsonFileUpdateRecoveryStore store(markerPath());
  const QString note = store.administratorNotePath();
  EXPECT_EQ(note, QFileInfo(markerPath()).absolutePath() + QStringLiteral("/left-for-administrator.json"));
  // Neither the note nor its folder exists at this point, and that counts as no note.
  EXPECT_EQ(store.readAdministratorNote(), std::nullopt);
  store.writeAdministratorNote(QString::fromLatin1(kId));
  // The note is one JSON object with the id as its only key, closed by one line feed like the
  // marker.
  EXPECT_EQ(readFile(note), QByteArray(R"({"transactionId":")") + kId + "\"}\n");
  EXPECT_EQ(store.readAdministratorNote(), QString::fromLatin1(kId));
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(note).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  store.clearAdministratorNote();
  store.clearAdministratorNote();
  EXPECT_FALSE(QFileInfo::exists(note));

  const QByteArray path = QFile::encodeName(note);
  struct Row {
    const char* name;
    std::function<void()> plant;
    // Either "none", for content that is quietly taken as no note, or the full text of the error
    // expected from the read.
    const char* outcome;
  };
  const Row rows[] = {
      {"not JSON", [&] { writeFile(note, "not json"); }, "none"},
      {"not an object", [&] { writeFile(note, "[1]"); }, "none"},
      {"no transaction id", [&] { writeFile(note, R"({"transactionId":""})"); }, "none"},
      {"an id that is no text", [&] { writeFile(note, R"({"transactionId":5})"); }, "none"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
       "FormatException: Administrator note is not a regular file."},
      {"a file over 1 MiB", [&] { writeFile(note, QByteArray(1024 * 1024 + 1, ' ')); },
       "FormatException: Administrator note is too large."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(path.toStdString());
    row.plant();
    std::optional<QString> read;
    const QString error = updateErrorOf([&] { read = store.readAdministratorNote(); });
    EXPECT_EQ(read, std::nullopt);
    // Maps the helper's "<no error>" to the table's "none"; other texts are compared as they are.
    EXPECT_EQ(error == QStringLiteral("<no error>") ? std::string("none") : error.toStdString(), row.outcome);
  }
}

// What is no file in the note's place keeps its kind and content under a new name beside it, as in the
// marker's place: a read fails on it once, a write puts the note there, and the note reads back.
TEST_F(RecoveryMarkerTest, SetsAsideWhatIsNoFileInTheNotesPlace) {
  JsonFileUpdateRecoveryStore store(markerPath());
  const QString id = QString::fromLatin1(kId);
  const QString note = store.administratorNotePath();
  const QByteArray path = QFile::encodeName(note);
  const QString elsewhere = folder_.path() + QStringLiteral("/elsewhere.json");
  // The same bytes the store writes for this id. The linked file is thus a readable note, and only
  // the link can be the reason to move it.
  const QByteArray goodNote = QByteArray(R"({"transactionId":")") + kId + "\"}\n";
  struct Node {
    const char* name;
    std::function<void()> plant;
    // Checks the node under its new name.
    std::function<void(const QString& aside)> check;
  };
  const Node nodes[] = {
      {"a folder with a file in it", [&] { writeFile(note + QStringLiteral("/kept"), "kept"); },
       [](const QString& aside) { EXPECT_EQ(readFile(aside + QStringLiteral("/kept")), "kept"); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
       [](const QString& aside) {
         struct stat status {};
         ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &status), 0);
         EXPECT_TRUE(S_ISFIFO(status.st_mode));
       }},
      {"a link to a note",
       [&] {
         writeFile(elsewhere, goodNote);
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0);
       },
       [&](const QString& aside) {
         EXPECT_EQ(QFileInfo(aside).symLinkTarget(), elsewhere);
         EXPECT_EQ(readFile(elsewhere), goodNote);
       }},
  };
  struct Operation {
    const char* name;
    std::function<void()> run;
    const char* error;
    // What a read finds right after the operation: the id once a write has put the note there,
    // nothing after a failed read, which only clears the place.
    std::optional<QString> noteAfter;
  };
  const Operation operations[] = {
      {"write", [&] { store.writeAdministratorNote(id); }, "<no error>", id},
      {"read", [&] { store.readAdministratorNote(); },
       "FormatException: Administrator note is not a regular file.", std::nullopt},
  };
  const QDir folder = QFileInfo(note).absoluteDir();
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  const QStringList asideFilter{QStringLiteral("left-for-administrator.json.refused-*")};
  // QDir leaves FIFOs and broken links out of a listing unless System is set. Without it, a FIFO
  // that was set aside would look lost.
  const auto everyKind = QDir::AllEntries | QDir::System | QDir::Hidden;
  // Both operations run over each kind of node, six combinations in all. The body must end with an
  // empty place, or the next plant fails.
  for (const Operation& operation : operations) {
    for (const Node& node : nodes) {
      SCOPED_TRACE(std::string(operation.name) + " over " + node.name);
      node.plant();
      EXPECT_EQ(updateErrorOf(operation.run).toStdString(), operation.error);
      const QStringList aside = folder.entryList(asideFilter, everyKind);
      // Fatal, because the lines below index the first entry.
      ASSERT_EQ(aside.size(), 1);
      EXPECT_THAT(aside[0].toStdString(),
                  ::testing::MatchesRegex("left-for-administrator\\.json\\.refused-[0-9]+-[0-9]+"));
      node.check(folder.filePath(aside[0]));
      // After the failing read this second read must succeed and find nothing, since the node has
      // already been moved out of the way.
      EXPECT_EQ(store.readAdministratorNote(), operation.noteAfter);
      // Shows that the place is usable again whichever operation came before; after the write case
      // it replaces an existing note.
      store.writeAdministratorNote(id);
      EXPECT_EQ(store.readAdministratorNote(), id);
      // Both the moved node and the note have to go: the next round expects exactly one entry set
      // aside and a free name.
      std::filesystem::remove_all(folder.filePath(aside[0]).toStdString());
      store.clearAdministratorNote();
    }
  }

  // In a folder others may write to, a node in the note's place may not be the user's doing.
  ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0770), 0);
  EXPECT_EQ(
      updateErrorOf([&] { store.writeAdministratorNote(id); }).toStdString(),
      ("FileSystemException: Recovery marker folder is not the user's own., path = '" + folder.path() + "'")
          .toStdString());
  // Unlike in the loop, the write must fail without moving anything: the FIFO stays and no entry
  // with a ".refused-" name appears.
  EXPECT_TRUE(QFileInfo::exists(note));
  EXPECT_TRUE(folder.entryList(asideFilter, everyKind).isEmpty());
}

TEST_F(RecoveryMarkerTest, AWriterKilledMidwayLeavesTheOldOrTheNewMarker) {
  const UpdateInstallRecoveryMarker old = UpdateInstallRecoveryMarker::pendingV3(fields());
  UpdateInstallRecoveryMarker fresh = old;
  fresh.updateVersion = QStringLiteral("1.5.0");
  struct Row {
    // The name the store passes to its callback during a write. At "written" the old marker must
    // still be in place; at "renamed" the new one must be.
    const char* point;
    const UpdateInstallRecoveryMarker* expected;
  };
  for (const Row& row : {Row{"written", &old}, Row{"renamed", &fresh}}) {
    SCOPED_TRACE(row.point);
    // Puts the old marker back for each row, so that finding the new one can only be the work of
    // the child of that row.
    JsonFileUpdateRecoveryStore(markerPath()).writePendingInstall(old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child kills itself from inside the write. SIGKILL cannot be caught and runs no
      // destructors, so no cleanup of the store can tidy up the state the parent reads.
      JsonFileUpdateRecoveryStore killed(markerPath(), [&](std::string_view point) {
        if (point == row.point) {
          ::kill(::getpid(), SIGKILL);
        }
      });
      // If the named point is never reached, the child gets past this call and exits normally.
      // _exit also keeps it from running the rest of the tests as a second process.
      killed.writePendingInstall(fresh);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Fails if the child ended by itself, which would mean that the callback never fired and the
    // row proved nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(JsonFileUpdateRecoveryStore(markerPath()).readPendingInstall(QStringLiteral("stable")),
              *row.expected);
  }
}

// A write killed before its rename leaves its pending file; the next write removes it, but not the
// pending file of a write that still runs.
// Writes of the marker and of the administrator note, each killed once its pending file is flushed.
TEST_F(RecoveryMarkerTest, TheNextWriteRemovesWhatAKilledWriteLeftButNotARunningOnesFile) {
  const std::function<void(JsonFileUpdateRecoveryStore&)> writes[] = {
      [](JsonFileUpdateRecoveryStore& store) {
        store.writePendingInstall(UpdateInstallRecoveryMarker::pendingV3(fields()));
      },
      [](JsonFileUpdateRecoveryStore& store) { store.writeAdministratorNote(QString::fromLatin1(kId)); },
  };
  // Each child dies at "written", so the marker write and the note write leave one pending file
  // each and neither final name appears.
  for (const auto& write : writes) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JsonFileUpdateRecoveryStore killed(markerPath(), [](std::string_view point) {
        if (point == "written") {
          ::kill(::getpid(), SIGKILL);
        }
      });
      write(killed);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  const QDir folder = QFileInfo(markerPath()).absoluteDir();
  const QStringList pendingFilter{QStringLiteral("pending-install-stable.json.pending-*"),
                                  QStringLiteral("left-for-administrator.json.pending-*")};
  const QStringList leftovers = folder.entryList(pendingFilter, QDir::Files | QDir::Hidden);
  // Makes sure there is something to remove; otherwise the later listing would prove little.
  ASSERT_EQ(leftovers.size(), 2);
  // Made by hand in the form of a pending file, with content that breaks off after one brace, as
  // in a write that has not finished.
  const QString running = markerPath() + QStringLiteral(".pending-1-2");
  writeFile(running, "{");
  const FileDescriptor runningWrite(::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC));
  // The lock marks the file as belonging to a running write. The kernel drops a flock with its
  // last descriptor, so nothing left by the killed children is still locked, while this one is
  // held to the end of the test. LOCK_NB makes a conflict fail at once instead of hanging.
  ASSERT_EQ(::flock(runningWrite.get(), LOCK_EX | LOCK_NB), 0);

  UpdateDiagnosticsRecorder diagnostics;
  JsonFileUpdateRecoveryStore store(markerPath());
  // This is a write of the marker, yet the abandoned file of the note must go as well.
  writePendingRecoveryMarker(store, diagnostics, fields());
  EXPECT_EQ(folder.entryList(pendingFilter, QDir::Files | QDir::Hidden),
            QStringList{QFileInfo(running).fileName()});
  // Removing leftovers is not worth a diagnostics entry.
  EXPECT_TRUE(diagnostics.entries().empty());
  EXPECT_EQ(store.readPendingInstall(QStringLiteral("stable")),
            UpdateInstallRecoveryMarker::pendingV3(fields()));
}

// A store whose read-back shifts createdAt by some microseconds, as a file system that rounds would.
class ShiftingStore : public UpdateRecoveryStore {
 public:
  // Wraps a real file store and forwards to it, so only the value handed back by a read differs
  // from normal behaviour.
  explicit ShiftingStore(const QString& path) : file_(path) {}
  std::optional<UpdateInstallRecoveryMarker> readPendingInstall(const QString& channel) override {
    std::optional<UpdateInstallRecoveryMarker> marker = file_.readPendingInstall(channel);
    if (marker) {
      // One microsecond is the smallest step the type can hold, so a comparison with any tolerance
      // would let it pass.
      marker->createdAt = UpdateInstant::fromMicroseconds(marker->createdAt.microseconds() + 1);
    }
    return marker;
  }
  // The file receives the exact marker; the mismatch arises on the way back.
  void writePendingInstall(const UpdateInstallRecoveryMarker& marker) override {
    file_.writePendingInstall(marker);
  }
  void clearPendingInstall() override { file_.clearPendingInstall(); }
  std::optional<QString> setAsidePendingInstall() override { return file_.setAsidePendingInstall(); }
  std::vector<QString> removeAbandonedWrites() override { return file_.removeAbandonedWrites(); }
  std::optional<QString> readAdministratorNote() override { return file_.readAdministratorNote(); }
  void writeAdministratorNote(const QString& transactionId) override {
    file_.writeAdministratorNote(transactionId);
  }
  void clearAdministratorNote() override { file_.clearAdministratorNote(); }

 private:
  JsonFileUpdateRecoveryStore file_;
};

std::vector<QString> messagesOf(const UpdateDiagnosticsRecorder& diagnostics) {
  std::vector<QString> messages;
  for (const UpdateDiagnosticEntry& entry : diagnostics.entries()) {
    // Gives lines such as "error Recovery marker write/readback failed.", in the order of the
    // entries.
    messages.push_back(nameOf(entry.level) + QLatin1Char(' ') + entry.message);
  }
  return messages;
}

TEST_F(RecoveryMarkerTest, AcceptsOnlyAnExactReadBack) {
  UpdateDiagnosticsRecorder diagnostics;
  JsonFileUpdateRecoveryStore store(markerPath());
  const PersistedInstallTransaction transaction = writePendingRecoveryMarker(store, diagnostics, fields());
  EXPECT_EQ(transaction.marker(), UpdateInstallRecoveryMarker::pendingV3(fields()));
  EXPECT_TRUE(diagnostics.entries().empty());

  // The marker of the first hand-off is still there, and a second one must not overwrite it.
  EXPECT_EQ(updateErrorOf([&] { writePendingRecoveryMarker(store, diagnostics, fields()); }),
            "Bad state: A pending install must be recovered before another install.");
  // Without this the next call would stop at the pending marker and never reach its own write and
  // read-back.
  store.clearPendingInstall();

  ShiftingStore shifting(markerPath());
  EXPECT_EQ(updateErrorOf([&] { writePendingRecoveryMarker(shifting, diagnostics, fields()); }),
            "Bad state: Recovery marker readback did not match the write.");
  // The marker that failed the comparison is removed again, so it does not block later hand-offs
  // as a pending install.
  EXPECT_FALSE(QFile::exists(markerPath()));
  // The recorder is shared by the three calls, so exactly one entry also shows that the refusal
  // over a pending marker recorded nothing.
  EXPECT_THAT(messagesOf(diagnostics),
              ::testing::ElementsAre("error Recovery marker write/readback failed."));
}

// A file that is not JSON is no marker: a new hand-off writes its marker over it.
TEST_F(RecoveryMarkerTest, ANonJsonMarkerIsReplacedByANewHandOff) {
  writeFile(markerPath(), "not json");
  UpdateDiagnosticsRecorder diagnostics;
  JsonFileUpdateRecoveryStore store(markerPath());
  EXPECT_EQ(updateErrorOf([&] { writePendingRecoveryMarker(store, diagnostics, fields()); }), "<no error>");
  EXPECT_EQ(readFile(markerPath()), UpdateInstallRecoveryMarker::pendingV3(fields()).toFileBytes());
}

TEST_F(RecoveryMarkerTest, TellsWhenTheUnclaimedMarkerChanged) {
  JsonFileUpdateRecoveryStore store(markerPath());
  const UpdateInstallRecoveryMarker mine = UpdateInstallRecoveryMarker::pendingV3(fields());
  // With no marker on disk the candidate cannot be confirmed, and that is reported like a changed
  // one.
  EXPECT_EQ(updateErrorOf([&] { clearUnclaimedCandidate(store, mine); }),
            "Bad state: The unclaimed recovery marker changed.");
  UpdateInstallRecoveryMarker other = mine;
  // Only the first digit differs, 1 for 0, so this is a valid marker of another transaction.
  other.transactionId = QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e");
  store.writePendingInstall(other);
  EXPECT_EQ(updateErrorOf([&] { clearUnclaimedCandidate(store, mine); }),
            "Bad state: The unclaimed recovery marker changed.");
  // A marker that belongs to another transaction must survive the failed call.
  EXPECT_TRUE(QFile::exists(markerPath()));
  EXPECT_EQ(updateErrorOf([&] { clearUnclaimedCandidate(store, other); }), "<no error>");
  EXPECT_FALSE(QFile::exists(markerPath()));
}

TEST_F(RecoveryMarkerTest, SendsTheBuildNumberAsTextOrNull) {
  VerifiedNativeInstallRequest request{
      QStringLiteral("/s"),    QStringLiteral("p"),      QStringLiteral("1.4.0"), 7,
      QStringLiteral("linux"), QStringLiteral("stable"), QStringLiteral("a"),     QStringLiteral("b"),
      QString::fromLatin1(kId)};
  using runner::ChannelValue;
  // The expected entries stand in the order the request writes them, with the number 7 turned into
  // the text "7".
  const ChannelValue::Map expected{
      {"stagingPath", "/s"},          {"expectedPackageId", "p"}, {"expectedArtifactSha256", "a"},
      {"stageProvenanceSha256", "b"}, {"transactionId", kId},     {"updateVersion", "1.4.0"},
      {"updateBuildNumber", "7"},     {"platform", "linux"},      {"channel", "stable"}};
  EXPECT_EQ(ChannelValue(request.toChannelMap()), ChannelValue(expected));
  request.updateBuildNumber.reset();
  // Entry 6, counted from zero, is updateBuildNumber. The key keeps its place and carries a null
  // when there is no number.
  EXPECT_TRUE(request.toChannelMap()[6].second.isNull());
}

}  // namespace
}  // namespace glowmere::update
