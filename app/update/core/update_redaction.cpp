#include "update/core/update_redaction.h"

#include <QRegularExpression>

namespace glowmere::update {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

// The header's value ends at a line break, a comma or semicolon, the end of a line, or a blank that
// starts a secret assignment (which the second pass then redacts on its own).
const QRegularExpression& authorizationHeaderPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(
          R"(\b(authorization)\s*:\s*([^\r\n,;]+?)(?=\s+[A-Za-z0-9_-]*(?:token|signature|password|)"
          R"(secret|credentials?|key)[A-Za-z0-9_-]*\s*[=:]|[\r\n,;]|$))"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  return pattern;
}

const QRegularExpression& secretAssignmentPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(\b([A-Za-z0-9_-]*(?:token|signature|password|secret|authorization|credentials?|key))"
                     R"([A-Za-z0-9_-]*)\s*([=:])\s*([^&\s,;]+))"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Replaces every match of `pattern` in `text` by what `replacement` makes of it.
template <typename Replacement>
QString replaceEach(const QString& text, const QRegularExpression& pattern, Replacement replacement) {
  QString result;
  qsizetype copiedUpTo = 0;
  QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    result += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
    result += replacement(match);
    copiedUpTo = match.capturedEnd();
  }
  result += QStringView(text).mid(copiedUpTo);
  return result;
}

}  // namespace

QString redactUpdateText(const QString& text) {
  const QString headersRedacted =
      replaceEach(text, authorizationHeaderPattern(), [](const QRegularExpressionMatch& match) {
        return match.captured(1) + QStringLiteral(": ") + kRedacted;
      });
  return replaceEach(headersRedacted, secretAssignmentPattern(), [](const QRegularExpressionMatch& match) {
    const QString separator =
        match.captured(2) == QLatin1String(":") ? QStringLiteral(": ") : QStringLiteral("=");
    return match.captured(1) + separator + kRedacted;
  });
}

}  // namespace glowmere::update
