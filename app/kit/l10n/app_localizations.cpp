/*
 * Picks the English or French catalogue by a locale's language and supplies the number and plural
 * helpers for its texts. A widget's locale goes through resolve, which replaces an unsupported one
 * before loading, so that path does not reach the throw in lookupAppLocalizations; a direct load
 * can.
 */
#include "kit/l10n/app_localizations.h"

#include <stdexcept>

#include "kit/l10n/app_localizations_languages.h"
#include "kit/l10n/l10n_format.h"

namespace glowmere {

QString AppLocalizations::number(qint64 count) const {
  return l10n::formatCompact(count, localeName_);
}

QString AppLocalizations::plural(qint64 count, const QString& zero, const QString& one,
                                 const QString& other) const {
  return l10n::selectPlural(count, localeName_, {zero, one, other});
}

const AppLocalizations& AppLocalizations::of(const QWidget& widget) {
  return AppLocalizationsDelegate::resolve(widget.locale());
}

const AppLocalizations& lookupAppLocalizations(const QLocale& locale) {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const AppLocalizationsEn english;
  static const AppLocalizationsFr french;
  switch (locale.language()) {
    case QLocale::English:
      return english;
    case QLocale::French:
      return french;
    default:
      throw std::invalid_argument(
          ("AppLocalizations.delegate failed to load unsupported locale \"" + locale.name() +
           "\". This is likely a fault of the catalogue generator; please report it with a sample "
           "that shows it and the configuration the catalogue was generated with.")
              .toStdString());
  }
}

QList<QLocale> AppLocalizationsDelegate::supportedLocales() {
  // The order matters: resolve falls back to the first entry. Another language needs a place here,
  // in isSupported and in the switch above.
  return {QLocale(QLocale::English), QLocale(QLocale::French)};
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale) {
  return locale.language() == QLocale::English || locale.language() == QLocale::French;
}

const AppLocalizations& AppLocalizationsDelegate::resolve(const QLocale& locale) {
  // "fr_CA" passes and gives French; "de_DE" becomes English.
  return load(isSupported(locale) ? locale : supportedLocales().front());
}

}  // namespace glowmere
