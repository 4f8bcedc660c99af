#pragma once

#include <QString>

#include "bridge/api/effect_mix.h"
#include "kit/l10n/app_localizations.h"

namespace glowmere::BlendToString {

// The blend's name in the catalogue's language.
QString toLocalizedString(engine::Blend blend, const AppLocalizations& localizations);

}  // namespace glowmere::BlendToString
