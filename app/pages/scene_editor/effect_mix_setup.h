#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/effect_mix.h"
#include "bridge/api/effect_mix_api.h"

class QVBoxLayout;

namespace glowmere {

class AppButton;
class AppListTile;

// A copy of the library mix `id` under a new id, so the fixture never edits the library's own mix.
QCoro::Task<engine::EffectMix> readLibraryCopy(engine::EffectMixApi& mixes, QString id);

// Offered in the preview area while the selected fixture has no effect mix: a blank mix, or a
// copy of one from the library.
class EffectMixSetup : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kStartWith = "Start with a";
  static constexpr const char* kBlankEffectMix = "Blank effect mix";
  static constexpr const char* kOrFromLibrary = "or select one from the library:";

  using OnSelected = std::function<void(const engine::EffectMix&)>;

  EffectMixSetup(engine::EffectMixApi& mixes, OnSelected onSelected, QWidget* parent = nullptr);

  const std::vector<engine::EffectMixItem>& items() const { return items_; }
  std::optional<std::size_t> selected() const { return selected_; }
  const std::vector<AppListTile*>& rows() const { return rows_; }
  AppButton* blankButton() const { return blank_; }
  AppButton* loadButton() const { return load_; }

 private:
  QCoro::Task<> readItems();
  void select(std::size_t position);
  void showSelection();
  void setBlankEffectMix();
  QCoro::Task<> setEffectMix(QString id);

  engine::EffectMixApi& mixes_;
  OnSelected onSelected_;
  std::vector<engine::EffectMixItem> items_;
  std::optional<std::size_t> selected_;
  QVBoxLayout* list_;
  std::vector<AppListTile*> rows_;
  AppButton* blank_;
  AppButton* load_;
};

}  // namespace glowmere
