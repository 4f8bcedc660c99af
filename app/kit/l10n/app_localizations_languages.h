#pragma once

#include "kit/l10n/app_localizations.h"

namespace glowmere {

// The catalogue's languages. Each overrides every message of the table (app_messages.def) with its
// own column of it (app_localizations_languages.cpp).
#define APP_MESSAGE(member, parameters, english, french) QString member parameters const override;

class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

#include "kit/l10n/app_messages.def"
};

class AppLocalizationsFr final : public AppLocalizations {
 public:
  AppLocalizationsFr() : AppLocalizations(QStringLiteral("fr")) {}

#include "kit/l10n/app_messages.def"
};

#undef APP_MESSAGE

}  // namespace glowmere
