/*
 * Gathers what is known about a failed update and prints it as plain text. The constructor adds
 * the client's own version, platform and channel and trims the entries; printing only reads the
 * fields. Each text value passes through redactUpdateText before it is joined to the rest, while
 * times, level and stage names and the omitted count go in directly.
 */
#include "update/core/update_problem_report.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "update/core/update_error.h"
#include "update/core/update_platform.h"
#include "update/core/update_redaction.h"

namespace glowmere::update {

// Without a default case a compiler can warn when a new level has no name. A value outside the
// enumeration gives an empty string.
QString nameOf(UpdateDiagnosticLevel level) {
  switch (level) {
    case UpdateDiagnosticLevel::kInfo:
      return QStringLiteral("info");
    case UpdateDiagnosticLevel::kWarning:
      return QStringLiteral("warning");
    case UpdateDiagnosticLevel::kError:
      return QStringLiteral("error");
  }
  return {};
}

// A new stage needs a case here, or its lines in the report show an empty name.
QString nameOf(UpdateDiagnosticStage stage) {
  switch (stage) {
    case UpdateDiagnosticStage::kCheck:
      return QStringLiteral("check");
    case UpdateDiagnosticStage::kPolicy:
      return QStringLiteral("policy");
    case UpdateDiagnosticStage::kDescriptor:
      return QStringLiteral("descriptor");
    case UpdateDiagnosticStage::kDownload:
      return QStringLiteral("download");
    case UpdateDiagnosticStage::kVerify:
      return QStringLiteral("verify");
    case UpdateDiagnosticStage::kStage:
      return QStringLiteral("stage");
    case UpdateDiagnosticStage::kInstall:
      return QStringLiteral("install");
    case UpdateDiagnosticStage::kCleanup:
      return QStringLiteral("cleanup");
  }
  return {};
}

UpdateProblemReport::UpdateProblemReport(UpdateInstant generatedAt,
                                         std::vector<UpdateDiagnosticEntry> entries,
                                         std::int64_t droppedEntryCount, std::exception_ptr failure,
                                         std::optional<QString> appVersion,
                                         std::optional<QString> updateVersion,
                                         std::optional<QString> stagingPath)
    : generatedAt(generatedAt),
      packageVersion(kUpdaterVersion),
      platform(kUpdatePlatform),
      channel(kUpdateChannel),
      omittedEntryCount(droppedEntryCount),
      appVersion(std::move(appVersion)),
      updateVersion(std::move(updateVersion)),
      stagingPath(std::move(stagingPath)),
      failure(std::move(failure)) {
  // The sizes are unsigned, so subtracting without the comparison would wrap for a short list.
  // With 83 entries, 3 are beyond the limit, those at index 3 to 82 are kept and the omitted count
  // grows by 3.
  const std::size_t beyond = entries.size() > kMaxEntries ? entries.size() - kMaxEntries : 0;
  // The parameter hides the member of the same name, so this-> is needed to fill the member.
  this->entries.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(beyond)),
                       std::make_move_iterator(entries.end()));
  omittedEntryCount += static_cast<std::int64_t>(beyond);
}

QString UpdateProblemReport::toPlainText() const {
  QStringList lines{QStringLiteral("Update Problem Report"),
                    QStringLiteral("Generated: ") + generatedAt.toString(),
                    QStringLiteral("Package version: ") + redactUpdateText(packageVersion),
                    QStringLiteral("Platform: ") + redactUpdateText(platform),
                    QStringLiteral("Channel: ") + redactUpdateText(channel)};
  const std::pair<const char*, const std::optional<QString>*> optionalLines[] = {
      {"App version", &appVersion}, {"Update version", &updateVersion}, {"Staging path", &stagingPath}};
  for (const auto& [label, value] : optionalLines) {
    // An absent value and an empty one are treated alike: the line is left out.
    if (*value && !(*value)->isEmpty()) {
      lines.append(QString::fromLatin1(label) + QStringLiteral(": ") + redactUpdateText(**value));
    }
  }
  // Without a failure this line reads "Failure: null". Error texts are redacted too, since a file
  // system error's text includes its path.
  lines.append(QStringLiteral("Failure: ") + redactUpdateText(describeUpdateError(failure)));
  lines.append(QString());
  lines.append(QStringLiteral("Diagnostics:"));
  if (omittedEntryCount > 0) {
    lines.append(QStringLiteral("Entries omitted: %1 older entries").arg(omittedEntryCount));
  }
  for (const UpdateDiagnosticEntry& entry : entries) {
    // All four values go into one arg() call, so a "%1" inside a message stays as it is.
    lines.append(QStringLiteral("[%1] %2 %3: %4")
                     .arg(entry.time.toString(), nameOf(entry.level).toUpper(), nameOf(entry.stage),
                          redactUpdateText(entry.message)));
    if (entry.error) {
      lines.append(QStringLiteral("  Error: ") + redactUpdateText(describeUpdateError(entry.error)));
    }
  }
  QString text = lines.join(u'\n');
  // An empty last message leaves a blank after its colon; this removes it along with line breaks
  // at the end of the last text.
  while (!text.isEmpty() && text.back().isSpace()) {
    text.chop(1);
  }
  return text;
}

}  // namespace glowmere::update
