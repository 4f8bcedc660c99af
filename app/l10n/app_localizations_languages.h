#pragma once

#include "l10n/app_localizations.h"

namespace glowmere {

// The catalogue's languages. Each overrides every message (app_localizations_overrides.def); its
// texts are in app_localizations_<language>.cpp.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

#include "l10n/app_localizations_overrides.def"
};

class AppLocalizationsFr final : public AppLocalizations {
 public:
  AppLocalizationsFr() : AppLocalizations(QStringLiteral("fr")) {}

#include "l10n/app_localizations_overrides.def"
};

}  // namespace glowmere
