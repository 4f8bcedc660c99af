/*
 * Shows a scheme as a row of small circles, one for each role but custom; the colours are read
 * once, in the constructor, and the fixed size policy keeps layouts from stretching the row.
 */
#include "editors/color_scheme_preview.h"

#include <QHBoxLayout>

#include "editors/color_box.h"
#include "editors/color_conversion.h"

namespace glowmere {

ColorSchemePreview::ColorSchemePreview(const engine::EffectColorScheme& scheme, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGap);
  for (const auto& [role, color] : EffectColorSchemeHelper::colors(scheme)) {
    if (role == engine::ColorRole::custom) continue;
    row->addWidget(new ColorBox(kCircleSize, ColorBoxShape::circle, RgbColorConversion::toColor(color)));
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace glowmere
