/*
 * Wraps the pages in a widget whose locale the widgets below inherit, so one setLocale reaches
 * them through Qt's propagation.
 */
#include "kit/l10n/app_localizations_scope.h"

#include <QVBoxLayout>

#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

AppLocalizationsScope::AppLocalizationsScope(QWidget* child, const QLocale& locale, QWidget* parent)
    : QWidget(parent) {
  setLocale(locale);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout makes the child this widget's own, so it is destroyed with the scope.
  layout->addWidget(child);
}

AppLocalizationsScope& AppLocalizationsScope::of(const QWidget* widget) {
  return requireAncestor<AppLocalizationsScope>(widget, "AppLocalizationsScope");
}

void AppLocalizationsScope::switchLocale(const QLocale& locale) {
  if (locale == this->locale()) return;
  setLocale(locale);
}

}  // namespace glowmere
