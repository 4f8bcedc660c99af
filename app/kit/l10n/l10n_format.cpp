/*
 * Turns counts into locale-aware text through ICU, either as a short number or as the choice
 * between a message's plural forms, and raises any ICU failure as std::runtime_error.
 */
#include "kit/l10n/l10n_format.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace glowmere::l10n {

namespace {

QString fromUnicode(const icu::UnicodeString& text) {
  // The length is passed because ICU's buffer need not end in a null. QString copies the
  // characters, so the result outlives `text`.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
  }
}

icu::Locale icuLocale(const QString& localeName) {
  return icu::Locale(localeName.toUtf8().constData());
}

}  // namespace

QString formatCompact(qint64 count, const QString& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = icu::number::NumberFormatter::withLocale(icuLocale(localeName))
                             .notation(icu::number::Notation::compactShort())
                             .formatInt(count, status);
  check(status, "compact number format");
  icu::UnicodeString text = formatted.toString(status);
  check(status, "compact number format");
  return fromUnicode(text);
}

QString selectPlural(qint64 count, const QString& localeName, const PluralForms& forms) {
  if (count == 0 && forms.zero) return *forms.zero;
  if (count == 1 && forms.one) return *forms.one;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(localeName), status));
  // Checked before `rules` is dereferenced, since a failed call may leave it null.
  check(status, "plural rules");
  const QString category = fromUnicode(rules->select(static_cast<double>(count)));
  // A category can cover more than its own number: Russian puts 21 in one, so 21 gets the one form
  // here although the shortcut for 1 did not apply.
  if (category == QLatin1String("one") && forms.one) return *forms.one;
  if (category == QLatin1String("zero") && forms.zero) return *forms.zero;
  return forms.other;
}

}  // namespace glowmere::l10n
