#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "editors/color_reference_swatches.h"

// The pane content of a role reference: the unmodified role colour ("None") and rows of ready-made
// modifications, the closest to the current reference marked. A tap reports at once.
namespace glowmere {

class SelectableColorBox;

class ColorReferencePanel : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(const engine::ColorReference&)>;

  // Colours are resolved through the engine's colour module, synchronously.
  ColorReferencePanel(engine::EffectColorApi& engine, engine::EffectColorScheme scheme,
                      const engine::ColorReference& reference, OnChanged onChanged,
                      QWidget* parent = nullptr);

  // The owner's reference; a different one from the last given sets the panel up again.
  void setReference(const engine::ColorReference& reference);
  const engine::ColorReference& reference() const { return reference_; }
  const ColorReferenceSwatches::Mark& mark() const { return mark_; }
  // The swatch of a group at a position (none: the single base swatch).
  SelectableColorBox* swatch(ModifierSwatch group, std::size_t index) const;

 private:
  void setUp(const engine::ColorReference& reference);
  void choose(const engine::ColorReference& reference, ColorReferenceSwatches::Mark mark);
  void redraw();
  engine::RgbColor resolve(const engine::ColorReference& reference) const;

  engine::EffectColorApi& engine_;
  engine::EffectColorScheme scheme_;
  engine::ColorReference given_;
  engine::ColorReference reference_;
  std::optional<ColorReferenceSwatches> swatches_;
  ColorReferenceSwatches::Mark mark_;
  OnChanged onChanged_;
  QWidget* content_ = nullptr;
};

}  // namespace glowmere
