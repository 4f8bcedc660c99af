#pragma once

#include <QString>

#include <stdexcept>

#include "bridge/api/transform.h"
#include "kit/l10n/app_localizations.h"

// The names of targets, bindings and curve types that the curve controls show, in the language
// of the text catalogue.
namespace glowmere {

// A binding that has no name of its own (highs, midHighs, midLows, lows).
class UnknownBindingName : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace TargetToString {
QString toLocalizedString(engine::Target target, const AppLocalizations& localizations);
}
namespace BindingToString {
// Throws UnknownBindingName for a binding without a name.
QString toLocalizedString(const engine::Binding& binding, const AppLocalizations& localizations);
}  // namespace BindingToString
namespace CurveTypeToString {
QString toLocalizedString(engine::CurveType type, const AppLocalizations& localizations);
}

}  // namespace glowmere
