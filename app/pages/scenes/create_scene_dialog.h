#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/fixture.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/scene.h"
#include "bridge/api/scene_api.h"
#include "kit/widgets/app_list_tile.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace glowmere {

class AppButton;
class AppCheckbox;
class AppTextBox;

// The engine interfaces the create-scene dialog takes.
struct CreateSceneEngine {
  engine::SceneApi& scenes;
  engine::FixtureApi& fixtures;
  engine::EffectColorApi& colors;
};

// The dialog's stages, in the order it walks them; there is no way back.
enum class CreateSceneStage { name, colorScheme, fixtures };

// A stored fixture offered for the new scene, checked unless the user unticks it.
struct FixtureItem {
  engine::Fixture fixture;
  bool checked = true;
};

// Walks the user through a new scene's name, its colour scheme from the library and the stored
// fixtures it contains, then has the engine create and store it and hands it to onCreated.
class CreateSceneDialog : public QWidget {
  Q_OBJECT

 public:
  using OnCreated = std::function<void(const engine::Scene&)>;

  static constexpr int kWidth = 400;
  static constexpr int kHeight = 500;
  static constexpr int kTitleGap = 18;

  CreateSceneDialog(CreateSceneEngine engine, OnCreated onCreated, QWidget* parent = nullptr);

  CreateSceneStage stage() const { return stage_; }
  const QString& name() const { return name_; }
  const std::optional<engine::EffectColorScheme>& selectedColorScheme() const { return selectedColorScheme_; }
  const std::vector<engine::EffectColorScheme>& colorSchemes() const { return colorSchemes_; }
  // Whether the library's schemes have arrived.
  bool colorSchemesRead() const { return colorSchemesRead_; }
  const std::vector<FixtureItem>& fixtureRows() const { return fixtureRows_; }
  // Whether Create is running; a second press meanwhile does nothing.
  bool finishing() const { return finishing_; }

  QLabel* title() const;
  AppTextBox* nameField() const { return nameField_; }
  // The primary button of the stage shown.
  AppButton* primaryButton() const;
  const std::vector<AppListTile*>& schemeRows() const { return schemeRows_; }
  const std::vector<AppCheckbox*>& fixtureBoxes() const { return fixtureBoxes_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct StagePage {
    QWidget* page = nullptr;
    QLabel* title = nullptr;
    QVBoxLayout* content = nullptr;
    AppButton* cancel = nullptr;
    AppButton* primary = nullptr;
  };

  QCoro::Task<> loadColorSchemes();
  QCoro::Task<> loadFixtures();
  void nameChanged(const QString& name);
  void moveToColorScheme();
  void moveToFixtures();
  void selectColorScheme(std::size_t index);
  void startFinish();
  QCoro::Task<> finish();
  void setStage(CreateSceneStage stage);

  StagePage makeStage();
  void showTexts();
  void showPrimaryButtons();
  void showColorSchemes();
  AppListTile::Params schemeRowParams(std::size_t index);
  void showFixtures();

  CreateSceneEngine engine_;
  OnCreated onCreated_;

  QString name_;
  std::optional<engine::EffectColorScheme> selectedColorScheme_;
  std::vector<engine::EffectColorScheme> colorSchemes_;
  std::vector<FixtureItem> fixtureRows_;
  CreateSceneStage stage_ = CreateSceneStage::name;
  bool colorSchemesRead_ = false;
  bool finishing_ = false;
  // The scene the engine created and stored on an earlier Create; a retry goes on with it.
  std::optional<engine::Scene> created_;

  QStackedWidget* stages_;
  std::vector<StagePage> pages_;
  AppTextBox* nameField_ = nullptr;
  QVBoxLayout* schemeList_ = nullptr;
  QVBoxLayout* fixtureList_ = nullptr;
  std::vector<AppListTile*> schemeRows_;
  std::vector<QWidget*> schemePreviews_;
  std::vector<AppCheckbox*> fixtureBoxes_;
};

// Shows the dialog in the application's dialog frame, 400 by 500, and returns at once.
CreateSceneDialog* showCreateSceneDialog(QWidget* parent, CreateSceneEngine engine,
                                         CreateSceneDialog::OnCreated onCreated);

}  // namespace glowmere
