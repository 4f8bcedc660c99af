/*
 * Checks the recorder that keeps a bounded log of update steps, the problem report built from it,
 * and the redaction of secrets. Entries go in through record; buildReport joins them with the
 * failure and optional versions and paths, and toPlainText writes the result. The recorder takes
 * its time from an injected clock, so whole reports can be compared as fixed text.
 */
#include "update/core/update_diagnostics.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "update/core/update_error.h"
#include "update/core/update_redaction.h"

namespace glowmere::update {
namespace {

// 2026-12-01T09:30:00.000Z, one second more for each reading.
UpdateDiagnosticsRecorder::Clock steppingClock() {
  // The cast comes before the multiplication because the product, about 1.8e15, does not fit in 32
  // bits. The lambda is mutable since it advances its own captured counter, so each call to
  // steppingClock starts again at 09:30:00.
  return [next = std::int64_t{1796117400} * 1000000]() mutable {
    const UpdateInstant now = UpdateInstant::fromMicroseconds(next);
    next += 1000000;
    return now;
  };
}

// Makes the exception pointer without a throw and catch; record and buildReport take errors in
// this form.
std::exception_ptr stateError(const QString& text) {
  return std::make_exception_ptr(UpdateStateError(text));
}

TEST(UpdateDiagnosticsRecorderTest, KeepsTheLastEightyEntriesAndCountsTheOthers) {
  UpdateDiagnosticsRecorder recorder(steppingClock());
  // With 85 records and a limit of 80, steps 1 to 5 fall out, step 6 becomes the oldest and the
  // dropped count is 5.
  for (int i = 1; i <= 85; ++i) {
    recorder.record(UpdateDiagnosticLevel::kInfo, QStringLiteral("step %1").arg(i),
                    UpdateDiagnosticStage::kCheck);
  }
  EXPECT_EQ(recorder.entries().size(), 80u);
  EXPECT_EQ(recorder.entries().front().message, QStringLiteral("step 6"));
  EXPECT_EQ(recorder.droppedEntryCount(), 5);

  const QStringList lines =
      recorder.buildReport(std::nullopt, stateError(QStringLiteral("x"))).toPlainText().split(u'\n');
  const qsizetype diagnostics = lines.indexOf(QStringLiteral("Diagnostics:"));
  ASSERT_GE(diagnostics, 0);
  EXPECT_EQ(lines.at(diagnostics + 1), QStringLiteral("Entries omitted: 5 older entries"));
  EXPECT_TRUE(lines.at(diagnostics + 2).endsWith(QStringLiteral("INFO check: step 6")));
  // The index counts the lines before the heading; the heading and the omission note add 2 and the
  // entries 80. An entry without an error thus takes one line, and nothing follows the last.
  EXPECT_EQ(lines.size(), diagnostics + 2 + 80);

  // Clearing must reset the count too, or the next report would announce omitted entries from the
  // earlier log.
  recorder.clear();
  EXPECT_TRUE(recorder.entries().empty());
  EXPECT_EQ(recorder.droppedEntryCount(), 0);
}

TEST(UpdateProblemReportTest, AReportMadeWithMoreThanEightyEntriesKeepsTheLastEighty) {
  // The report applies the limit itself: of 83 entries it drops 3 and adds them to the 2 already
  // omitted, which gives 5.
  std::vector<UpdateDiagnosticEntry> entries(
      83, {UpdateInstant(), UpdateDiagnosticStage::kStage, UpdateDiagnosticLevel::kWarning,
           QStringLiteral("m"), nullptr});
  const UpdateProblemReport report(UpdateInstant(), entries, 2, stateError(QStringLiteral("x")));
  EXPECT_EQ(report.entries.size(), 80u);
  EXPECT_EQ(report.omittedEntryCount, 5);
}

TEST(UpdateProblemReportTest, WritesTheReportLineByLine) {
  UpdateDiagnosticsRecorder recorder(steppingClock());
  recorder.record(UpdateDiagnosticLevel::kInfo,
                  QStringLiteral("Downloading update artifact from https://h/a.zip"),
                  UpdateDiagnosticStage::kDownload);
  recorder.record(UpdateDiagnosticLevel::kError, QStringLiteral("Download failed."),
                  UpdateDiagnosticStage::kDownload,
                  stateError(QStringLiteral("Update check result is stale.")));
  // The clock is read once for each record and once for the report: the entries get 09:30:00 and
  // 09:30:01, and the report gets 09:30:02.
  const UpdateProblemReport report = recorder.buildReport(
      QStringLiteral("1.4.0"), stateError(QStringLiteral("Update check result is stale.")),
      QStringLiteral("/tmp/verna_lift_stage_x"), QStringLiteral("1.5.0"));
  // The whole text is compared, so the order of lines, the blank line before the heading and the
  // missing final line break are all fixed. An entry's error goes on an indented line of its own
  // below the entry.
  EXPECT_EQ(report.toPlainText(),
            QStringLiteral("Update Problem Report\n"
                           "Generated: 2026-12-01T09:30:02.000Z\n"
                           "Package version: 3.2.1\n"
                           "Platform: linux\n"
                           "Channel: stable\n"
                           "App version: 1.4.0\n"
                           "Update version: 1.5.0\n"
                           "Staging path: /tmp/verna_lift_stage_x\n"
                           "Failure: Bad state: Update check result is stale.\n"
                           "\n"
                           "Diagnostics:\n"
                           "[2026-12-01T09:30:00.000Z] INFO download: Downloading update "
                           "artifact from https://h/a.zip\n"
                           "[2026-12-01T09:30:01.000Z] ERROR download: Download failed.\n"
                           "  Error: Bad state: Update check result is stale."));
}

TEST(UpdateProblemReportTest, LeavesOutAbsentOrEmptyValuesAndEndsWithDiagnosticsWithoutEntries) {
  UpdateDiagnosticsRecorder recorder(steppingClock());
  // A null QString as the app version counts as absent, just as std::nullopt does for the other
  // two values. With nothing recorded, the heading is the last line and has no line break after
  // it.
  const QString text =
      recorder.buildReport(QString(), stateError(QStringLiteral("No update.")), std::nullopt, std::nullopt)
          .toPlainText();
  EXPECT_FALSE(text.contains(QStringLiteral("App version")));
  EXPECT_FALSE(text.contains(QStringLiteral("Update version")));
  EXPECT_FALSE(text.contains(QStringLiteral("Staging path")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nDiagnostics:")));
}

TEST(UpdateRedactionTest, KeepsNamesAndRedactsSecretValues) {
  struct Row {
    const char* name;
    QString text;
    QString redacted;
  };
  // A secret word counts anywhere in a name and in any letter case, as in api_key, clientSecret
  // and X-Signature. The name stays and the value goes, up to a delimiter such as "&", "," or ";".
  // Blanks around a colon shrink to one after it, so "password  :  hunter2" becomes "password:
  // <redacted>". An authorization value includes its scheme word, so "Bearer" goes as well.
  const Row rows[] = {
      {"an authorization header with a bearer value, then a token assignment",
       QStringLiteral("request failed: Authorization: Bearer abc.def.ghi token=s3cr3t"),
       QStringLiteral("request failed: Authorization: <redacted> token=<redacted>")},
      {"the header in any letter case, up to the line's end (multi-line)",
       QStringLiteral("AUTHORIZATION :Basic Zm9vOmJhcg==\nnext line"),
       QStringLiteral("AUTHORIZATION: <redacted>\nnext line")},
      {"a query parameter whose name contains key",
       QStringLiteral("https://h/a.zip?api_key=abc123&page=2&sort=asc"),
       QStringLiteral("https://h/a.zip?api_key=<redacted>&page=2&sort=asc")},
      {"a password after a colon, blanks around it", QStringLiteral("password  :  hunter2, retry"),
       QStringLiteral("password: <redacted>, retry")},
      {"a password after a colon without blanks", QStringLiteral("Password:hunter2"),
       QStringLiteral("Password: <redacted>")},
      {"names with a secret word inside", QStringLiteral("clientSecret=x; X-Signature: y"),
       QStringLiteral("clientSecret=<redacted>; X-Signature: <redacted>")},
      {"nothing secret", QStringLiteral("Update staged at /tmp/verna_lift_stage_1"),
       QStringLiteral("Update staged at /tmp/verna_lift_stage_1")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(redactUpdateText(row.text), row.redacted);
  }
}

TEST(UpdateProblemReportTest, RedactsEveryValueMessageAndError) {
  UpdateDiagnosticsRecorder recorder(steppingClock());
  // The six secrets each enter by a different way: entry message, entry error, app version,
  // failure, staging path and update version.
  recorder.record(UpdateDiagnosticLevel::kWarning, QStringLiteral("retry with token=one"),
                  UpdateDiagnosticStage::kCheck, stateError(QStringLiteral("secret: two")));
  const QString text =
      recorder
          .buildReport(QStringLiteral("key=three"), stateError(QStringLiteral("password=four")),
                       QStringLiteral("/tmp/signature=five"), QStringLiteral("credential: six"))
          .toPlainText();
  for (const char* secret : {"one", "two", "three", "four", "five", "six"}) {
    SCOPED_TRACE(secret);
    EXPECT_FALSE(text.contains(QString::fromLatin1(secret)));
  }
  // One mark for each secret: a smaller count would mean that a value was lost whole, a larger one
  // that harmless text was redacted or a value was marked twice.
  EXPECT_EQ(text.count(QStringLiteral("<redacted>")), 6);
}

}  // namespace
}  // namespace glowmere::update
