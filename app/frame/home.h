#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "bridge/lumen_lib_api.h"
#include "frame/onboarding_overlay.h"
#include "pages/library/library_file_chooser.h"

namespace glowmere {

class AppRail;

// The home page: the navigation rail over the Scenes and Settings pages, with the tutorial card
// floating over the page shown. The rail is built when the home is first shown, inside the
// application's catalogue, so its labels are in the application's language.
class Home : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRailWidth = 82;

  // `engine` must outlive the home; the pages and the tutorial call it.
  Home(OnboardingParams params, engine::LumenLibApi& engine, OnboardingEngine::TimerFactory timers,
       QWidget* parent = nullptr);
  ~Home() override;

  // The root's new stored tutorial state, handed to the tutorial.
  void setStoredState(std::optional<bool> dismissed, std::optional<QString> stage);

  // None until the home is first shown.
  AppRail* rail() const { return rail_; }
  OnboardingOverlay* overlay() const { return overlay_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildRail();

  OnboardingParams params_;
  engine::LumenLibApi& engine_;
  OnboardingEngine::TimerFactory timers_;
  DialogFileChooser files_;
  AppRail* rail_ = nullptr;
  OnboardingOverlay* overlay_ = nullptr;
};

}  // namespace glowmere
