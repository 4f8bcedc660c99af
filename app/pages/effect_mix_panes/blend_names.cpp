/*
 * Finds a blend's display name by calling the catalogue method stored at the enumeration value's
 * position.
 */
#include "pages/effect_mix_panes/blend_names.h"

#include <array>
#include <cstddef>

namespace glowmere::BlendToString {

namespace {

// In the order of the enumeration.
constexpr std::array<AppMessage, 7> kBlends{&AppLocalizations::blendNormal, &AppLocalizations::blendAdd,
                                            &AppLocalizations::blendScreen, &AppLocalizations::blendDodge,
                                            &AppLocalizations::blendBurn,   &AppLocalizations::blendLighten,
                                            &AppLocalizations::blendDarken};

}  // namespace

// The table holds member pointers, not texts, so the language is that of the catalogue passed in.
// Index 1 calls blendAdd(); one past 6 throws std::out_of_range.
QString toLocalizedString(engine::Blend blend, const AppLocalizations& localizations) {
  return (localizations.*kBlends.at(static_cast<std::size_t>(blend)))();
}

}  // namespace glowmere::BlendToString
