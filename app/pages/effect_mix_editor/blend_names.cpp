/*
 * Turns a blend mode into its display name from a fixed English and French table, using the
 * enumeration value as the index.
 */
#include "pages/effect_mix_editor/blend_names.h"

#include <array>
#include <cstddef>

namespace glowmere::BlendToString {

namespace {

struct Name {
  const char* english;
  const char* french;
};

// In the order of the enumeration.
constexpr std::array<Name, 7> kBlends{{{"Normal", "Normal"},
                                       {"Add", "Ajouter"},
                                       {"Screen", "Superposition"},
                                       {"Dodge", "Densité linéaire –"},
                                       {"Burn", "Densité linéaire +"},
                                       {"Lighten", "Éclaircir"},
                                       {"Darken", "Obscurcir"}}};

}  // namespace

// Index 1 gives "Add" or "Ajouter"; an index past 6 makes at() throw std::out_of_range. French
// needs the locale name to be exactly "fr", and every other name gets English.
QString toLocalizedString(engine::Blend blend, const AppLocalizations& localizations) {
  const Name& name = kBlends.at(static_cast<std::size_t>(blend));
  return QString::fromUtf8(localizations.localeName() == QLatin1String("fr") ? name.french : name.english);
}

}  // namespace glowmere::BlendToString
