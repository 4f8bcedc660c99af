/*
 * Turns enumeration values and binding tags into display names through tables of pointers to
 * catalogue members. The numeric value is the index, so table order must follow the enumerations.
 * Calling through a pointer to a virtual member runs the override of the catalogue passed in, so
 * one table serves both languages.
 */
#include "kit/data/transform_names.h"

#include <array>
#include <cstddef>

namespace glowmere {

namespace {

// In the order of the enumerations.
constexpr std::array<AppMessage, 4> kTargets{
    &AppLocalizations::targetOpacity, &AppLocalizations::targetBrightness,
    &AppLocalizations::targetSaturation, &AppLocalizations::targetHue};
constexpr std::array<AppMessage, 4> kCurveTypes{
    &AppLocalizations::curveTypeLowPass, &AppLocalizations::curveTypeHighPass,
    &AppLocalizations::curveTypeBandPass, &AppLocalizations::curveTypeCustom};
// By binding tag: beat, downbeat, eqHigh, eqMidHigh, eqMidLow, eqLow; the four band sums have none.
constexpr std::array<AppMessage, 6> kBindings{
    &AppLocalizations::bindingBeat,      &AppLocalizations::bindingDownbeat, &AppLocalizations::bindingEqHigh,
    &AppLocalizations::bindingEqMidHigh, &AppLocalizations::bindingEqMidLow, &AppLocalizations::bindingEqLow};

}  // namespace

QString TargetToString::toLocalizedString(engine::Target target, const AppLocalizations& localizations) {
  // Value 1 picks targetBrightness; at() throws std::out_of_range for a value past the table.
  return (localizations.*kTargets.at(static_cast<std::size_t>(target)))();
}

QString BindingToString::toLocalizedString(const engine::Binding& binding,
                                           const AppLocalizations& localizations) {
  const auto tag = static_cast<std::size_t>(binding.tag());
  // Tags 0 to 5 have names; 6 and above throw here, which also keeps the unchecked index below
  // within the table.
  if (tag >= kBindings.size()) {
    throw UnknownBindingName("Unknown binding: " + binding.toString().toStdString());
  }
  return (localizations.*kBindings[tag])();
}

QString CurveTypeToString::toLocalizedString(engine::CurveType type, const AppLocalizations& localizations) {
  return (localizations.*kCurveTypes.at(static_cast<std::size_t>(type)))();
}

}  // namespace glowmere
