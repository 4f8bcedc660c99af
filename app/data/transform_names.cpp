/*
 * Gives targets, curve types and bindings their display names in English or French. Each lookup
 * uses the enumeration value or binding tag as an index into a fixed table, so a change to an
 * enumeration's order needs the same change in its table.
 */
#include "data/transform_names.h"

#include <array>
#include <cstddef>

namespace glowmere {

namespace {

struct Name {
  const char* english;
  const char* french;
};

QString pick(const Name& name, const AppLocalizations& localizations) {
  // Only the exact locale name fr selects French; fr_CA, like any other name, gets English.
  return QString::fromUtf8(localizations.localeName() == QLatin1String("fr") ? name.french : name.english);
}

// In the order of the enumerations.
constexpr std::array<Name, 4> kTargets{
    {{"Opacity", "Opacité"}, {"Brightness", "Luminosité"}, {"Saturation", "Saturation"}, {"Hue", "Teinte"}}};
constexpr std::array<Name, 4> kCurveTypes{{{"Low Pass", "Passe-bas"},
                                           {"High Pass", "Passe-haut"},
                                           {"Band Pass", "Passe-bande"},
                                           {"Custom", "Personnalisé"}}};
// By binding tag: beat, downbeat, eqHigh, eqMidHigh, eqMidLow, eqLow; the four band sums have none.
constexpr std::array<Name, 6> kBindings{{{"Beat", "Battement"},
                                         {"Downbeat", "Temps fort"},
                                         {"High", "Hautes"},
                                         {"High Mid", "Médium-aiguës"},
                                         {"Low Mid", "Médium-graves"},
                                         {"Low", "Basses"}}};

}  // namespace

QString TargetToString::toLocalizedString(engine::Target target, const AppLocalizations& localizations) {
  // A value beyond the table makes at() throw std::out_of_range instead of reading past the end.
  return pick(kTargets.at(static_cast<std::size_t>(target)), localizations);
}

QString BindingToString::toLocalizedString(const engine::Binding& binding,
                                           const AppLocalizations& localizations) {
  const auto tag = static_cast<std::size_t>(binding.tag());
  // Tags 0 to 5 have a row. A band sum has a tag of 6 or more and throws with the binding's own
  // text in the message.
  if (tag >= kBindings.size()) {
    throw UnknownBindingName("Unknown binding: " + binding.toString().toStdString());
  }
  return pick(kBindings[tag], localizations);
}

QString CurveTypeToString::toLocalizedString(engine::CurveType type, const AppLocalizations& localizations) {
  return pick(kCurveTypes.at(static_cast<std::size_t>(type)), localizations);
}

}  // namespace glowmere
