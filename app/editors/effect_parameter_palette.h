#pragma once

#include <QPointer>

#include <vector>

#include "bridge/api/effect_color_api.h"
#include "editors/effect_parameter_view.h"

// The editor of a palette parameter: its name row with an add button, then one colour editor per
// colour, each with a remove button while more than one is left. Rows are matched to colours by
// position.
namespace glowmere {

class AppIconButton;
class EffectColorEditor;
class ParameterNameRow;
class ToolPanelController;

class EffectParameterPalette : public EffectParameterView {
 public:
  static constexpr std::size_t kMaxColors = 10;
  static constexpr int kRowMinHeight = 30;

  struct Params {
    engine::EffectColorScheme scheme;
    engine::EffectParameter parameter;
    OnChanged onChanged{};
    // Given in definition mode: the name row's remove button.
    OnDelete onDelete{};
    // Whether the name can be edited.
    bool editable = false;
    ToolPanelController* controller = nullptr;
    // The area colour panes stay inside.
    QPointer<QWidget> bounds{};
  };

  EffectParameterPalette(engine::EffectColorApi& engine, Params params, QWidget* parent = nullptr);

  ParameterNameRow* nameRow() const { return name_; }
  AppIconButton* addButton() const { return add_; }
  std::size_t rowCount() const { return rows_.size(); }
  EffectColorEditor* colorEditor(std::size_t i) const { return rows_.at(i).editor; }
  // None while the palette holds a single colour.
  AppIconButton* removeButton(std::size_t i) const { return rows_.at(i).remove; }
  void flushReports() override;

 protected:
  void refill() override;

 private:
  struct Row {
    QWidget* widget = nullptr;
    EffectColorEditor* editor = nullptr;
    AppIconButton* remove = nullptr;
  };

  const std::vector<engine::EffectColor>& colors() const;
  void setColors(std::vector<engine::EffectColor> colors);
  void addColor();
  void removeColor(std::size_t i);
  void updateColor(std::size_t i, const engine::EffectColor& color);
  void redraw();
  Row makeRow(std::size_t i, const engine::EffectColor& color);

  engine::EffectColorApi& engine_;
  engine::EffectColorScheme scheme_;
  ToolPanelController* controller_;
  QPointer<QWidget> bounds_;
  ParameterNameRow* name_ = nullptr;
  AppIconButton* add_ = nullptr;
  std::vector<Row> rows_;
};

}  // namespace glowmere
