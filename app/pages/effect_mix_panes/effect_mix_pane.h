#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix.h"
#include "pages/effect_mix_panes/effect_mix_engine.h"

// The layers of one effect mix as a reorderable list of expandable rows, each opening a layer
// editor, under an optional header that adds a layer and loads from or saves to the Library.
// Nothing is stored here: every change is a new mix handed to the owner, who keeps undo and saving.
namespace glowmere {

class AppPulldownButton;
class LayerTile;
class ReorderableRows;
class ToolPanelController;

class EffectMixPane : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::EffectMix&)>;

  struct Params {
    engine::EffectColorScheme scheme;
    engine::EffectMix mix;
    OnChanged onChanged;
    ToolPanelController* controller = nullptr;
    QPointer<QWidget> bounds{};
    bool showHeader = true;
  };

  EffectMixPane(EffectMixEngine engine, Params params, QWidget* parent = nullptr);

  // The owner's mix; one that differs from the one given before replaces the shown one, so a
  // re-render with an older mix never reverts an edit the owner has not answered yet.
  void setEffectMix(const engine::EffectMix& mix);
  const engine::EffectMix& effectMix() const { return mix_; }
  // Another colour scheme, taken by the open layer editors in place: the rows, open panes and
  // waiting filter edits stay.
  void setScheme(const engine::EffectColorScheme& scheme);

  // Absent without the header.
  QWidget* addLayerButton() const { return addLayer_; }
  AppPulldownButton* actionsButton() const { return actions_; }
  const std::vector<LayerTile*>& rows() const { return rows_; }

 private:
  QCoro::Task<> addLayer();
  void removeLayer(std::size_t position);
  void renameLayer(std::size_t position);
  void reorderLayers(int from, int to);
  void updateLayer(std::size_t position, const engine::Layer& layer);
  void loadFromLibrary();
  QCoro::Task<> load(engine::EffectMixItem item);
  void saveToLibrary();
  QCoro::Task<> save(QString name);
  void updateEffectMix(engine::EffectMix mix);
  void changeLayers(std::vector<engine::Layer> layers);
  void buildLayers();

  EffectMixEngine engine_;
  Params params_;
  engine::EffectMix given_;
  engine::EffectMix mix_;
  QWidget* addLayer_ = nullptr;
  AppPulldownButton* actions_ = nullptr;
  ReorderableRows* list_ = nullptr;
  std::vector<LayerTile*> rows_;
  // The identity of the rows shown: the mix id and the number of layers.
  QString rowsKey_;
};

}  // namespace glowmere
