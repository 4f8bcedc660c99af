#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "bridge/api/fixture.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/scene.h"

class QVBoxLayout;

namespace glowmere {

class PreviewFixture;

// Every fixture of the scene as an 80-high box: its name over its live strip, which selects the
// fixture on a click, or, without an effect mix, the offer to load one. Boxes whose fixture keeps
// its strip are kept, so their engine previews go on between edits.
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
  };
  void rebuild();
  Box makeBox(const engine::Fixture& fixture);

  engine::FixturePreviewApi& previews_;
  Params params_;
  QVBoxLayout* column_;
  std::vector<std::pair<QString, Box>> boxes_;
};

}  // namespace glowmere
