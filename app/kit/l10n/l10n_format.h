#pragma once

#include <QString>
#include <optional>

namespace glowmere::l10n {

// A count in the short compact decimal format of the locale ("12K" in English).
QString formatCompact(qint64 count, const QString& localeName);

// The forms of a plural message; a message without a zero or one form leaves it out.
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  QString other;
};

// Explicit zero and one forms win for 0 and 1; otherwise the locale's plural category decides,
// and every category without a form of its own (two, few, many, other) gives the other form.
QString selectPlural(qint64 count, const QString& localeName, const PluralForms& forms);

}  // namespace glowmere::l10n
