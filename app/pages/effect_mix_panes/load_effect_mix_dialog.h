#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/effect_mix.h"
#include "bridge/api/effect_mix_api.h"

class QLabel;
class QVBoxLayout;

// Picks one stored effect mix from the Library's list, optionally offering a blank mix first.
namespace glowmere {

class AppButton;
class AppDialog;
class AppListTile;

class LoadEffectMixDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;

  using OnLoad = std::function<void(const engine::EffectMixItem&)>;
  using OnLoadBlank = std::function<void()>;

  // Without `onLoadBlank` the list has no blank entry.
  LoadEffectMixDialog(engine::EffectMixApi& engine, OnLoad onLoad, OnLoadBlank onLoadBlank,
                      QWidget* parent = nullptr);

  const std::vector<engine::EffectMixItem>& items() const { return items_; }
  std::optional<std::size_t> selected() const { return selected_; }
  // None without a blank entry.
  AppListTile* blankEntry() const { return blank_; }
  const std::vector<AppListTile*>& entries() const { return entries_; }
  AppButton* loadButton() const { return load_; }
  AppButton* cancelButton() const { return cancel_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> readItems();
  void select(std::optional<std::size_t> position);
  void pressLoad();
  void showTexts();
  void showSelection();

  engine::EffectMixApi& engine_;
  OnLoad onLoad_;
  OnLoadBlank onLoadBlank_;
  std::vector<engine::EffectMixItem> items_;
  std::optional<std::size_t> selected_;
  QLabel* title_;
  QLabel* note_;
  QVBoxLayout* list_ = nullptr;
  AppListTile* blank_ = nullptr;
  std::vector<AppListTile*> entries_;
  AppButton* cancel_;
  AppButton* load_;
};

// Opens the dialog, `height` high, and returns at once; the choice reaches the caller only
// through the callbacks.
AppDialog* showLoadEffectMixDialog(QWidget* context, engine::EffectMixApi& engine,
                                   LoadEffectMixDialog::OnLoad onLoad, int height,
                                   LoadEffectMixDialog::OnLoadBlank onLoadBlank = {});

}  // namespace glowmere
