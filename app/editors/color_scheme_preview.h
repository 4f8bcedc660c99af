#pragma once

#include <QWidget>

#include "bridge/api/effect_color.h"

// A colour scheme at a glance: one circle per role except custom, in role order.
namespace glowmere {

class ColorSchemePreview : public QWidget {
  Q_OBJECT

 public:
  explicit ColorSchemePreview(const engine::EffectColorScheme& scheme, QWidget* parent = nullptr);

  static constexpr int kCircleSize = 15;
  static constexpr int kGap = 4;
};

}  // namespace glowmere
