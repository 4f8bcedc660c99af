#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

namespace glowmere {

// The catalogue of every text the application shows, one member per message. Each language is
// one immutable implementation; counts inside texts use the locale's compact number format.
class AppLocalizations {
 public:
  explicit AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // "en" or "fr": what plural selection and number formatting use.
  const QString& localeName() const { return localeName_; }

  // The catalogue for the locale a widget shows, as resolved by the delegate.
  static const AppLocalizations& of(const QWidget& widget);

  // One member per message of the table, in its order.
#define APP_MESSAGE(member, parameters, english, french) virtual QString member parameters const = 0;
#include "kit/l10n/app_messages.def"
#undef APP_MESSAGE

 protected:
  // The builders of the table's texts (app_messages.def).
  QString number(qint64 count) const;
  QString plural(qint64 count, const QString& zero, const QString& one, const QString& other) const;
  template <typename... Pieces>
  static QString join(const Pieces&... pieces) {
    return (QString() + ... + QString(pieces));
  }

 private:
  QString localeName_;
};

// A message without parameters: what tables of the names of values hold, read as
// (localizations.*message)().
using AppMessage = QString (AppLocalizations::*)() const;

// The catalogue for a language code; any other language than English or French is a fault of
// the caller and throws std::invalid_argument.
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);

// Picks the catalogue for a locale: English and French by language alone, country and script
// ignored.
class AppLocalizationsDelegate {
 public:
  static QList<QLocale> supportedLocales();
  static bool isSupported(const QLocale& locale);
  static const AppLocalizations& load(const QLocale& locale) { return lookupAppLocalizations(locale); }
  static bool shouldReload() { return false; }
  // An unsupported locale settles on the first supported one, English.
  static const AppLocalizations& resolve(const QLocale& locale);
};

}  // namespace glowmere
