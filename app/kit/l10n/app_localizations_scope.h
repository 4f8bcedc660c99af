#pragma once

#include <QLocale>
#include <QWidget>

#include "kit/l10n/app_localizations.h"

namespace glowmere {

// The catalogue holder, placed once around the application's pages: the locale below it chooses
// the catalogue (AppLocalizations::of). Switching the locale hands it to every mounted widget and
// to every dialog shown over them as the toolkit's locale-change notice, on which each widget that
// shows catalogue texts reads them again (textsFollowLocale).
class AppLocalizationsScope : public QWidget {
  Q_OBJECT

 public:
  explicit AppLocalizationsScope(QWidget* child, const QLocale& locale, QWidget* parent = nullptr);

  // The nearest holder at or above `widget`; throws std::logic_error without one.
  static AppLocalizationsScope& of(const QWidget* widget);

  // The catalogue of the current locale.
  const AppLocalizations& localizations() const { return AppLocalizations::of(*this); }

  void switchLocale(const QLocale& locale);
};

}  // namespace glowmere
