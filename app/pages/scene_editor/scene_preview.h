#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "bridge/api/fixture.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/scene.h"
#include "onboarding/onboarding_step.h"

class QVBoxLayout;

namespace glowmere {

class AppIconButton;
class PreviewFixture;

// Every fixture of the scene as an 80-high box: its name over its live strip, which selects the
// fixture on a click, or, without an effect mix, the offer to load one, which glows while the
// tutorial asks for an effect mix. Boxes whose fixture keeps its strip are kept, so their engine
// previews go on between edits.
class ScenePreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBoxHeight = 80;

  struct Params {
    engine::Scene scene;
    std::vector<engine::Fixture> fixtures;
    std::function<void(const QString&)> onSelect;
    std::function<void(const QString&)> onLoad;
  };

  ScenePreview(engine::FixturePreviewApi& previews, Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  // The box of a fixture, none when it is not listed.
  QWidget* box(const QString& fixtureId) const;
  PreviewFixture* strip(const QString& fixtureId) const;

 private:
  struct Box {
    QWidget* widget = nullptr;
    PreviewFixture* strip = nullptr;
    // The load offer's button and its content, while the fixture has no effect mix.
    AppIconButton* load = nullptr;
    QWidget* offer = nullptr;
  };
  void rebuild();
  Box makeBox(const engine::Fixture& fixture);
  void showLoad(const QString& fixtureId, const Box& box);

  engine::FixturePreviewApi& previews_;
  Params params_;
  QVBoxLayout* column_;
  std::vector<std::pair<QString, Box>> boxes_;
  ValueNotifier<std::optional<OnboardingStep>>::Subscription onboarding_;
};

}  // namespace glowmere
