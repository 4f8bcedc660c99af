#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppButton;
class AppListTile;

// Picks a library colour scheme to replace the scene's: the schemes in the engine's order, Load
// enabled once a row is chosen.
class LoadColorSchemeDialog : public QWidget {
  Q_OBJECT

 public:
  using OnLoad = std::function<void(const engine::EffectColorScheme&)>;

  LoadColorSchemeDialog(engine::EffectColorApi& colors, OnLoad onLoad, QWidget* parent = nullptr);

  const std::vector<engine::EffectColorScheme>& schemes() const { return schemes_; }
  std::optional<std::size_t> selectedIndex() const { return selected_; }
  const std::vector<AppListTile*>& rows() const { return rows_; }
  AppButton* loadButton() const { return load_; }

 private:
  QCoro::Task<> readSchemes();
  void showRows();
  void select(std::size_t index);
  void refreshButtons();

  engine::EffectColorApi& colors_;
  OnLoad onLoad_;
  std::vector<engine::EffectColorScheme> schemes_;
  std::optional<std::size_t> selected_;
  QVBoxLayout* list_;
  std::vector<AppListTile*> rows_;
  AppButton* load_;
};

// Shows the loader, 400 wide and `height` high, and returns at once.
void showLoadColorSchemeDialog(QWidget* parent, engine::EffectColorApi& colors,
                               LoadColorSchemeDialog::OnLoad onLoad, int height);

}  // namespace glowmere
