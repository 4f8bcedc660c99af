#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/fixture.h"
#include "onboarding/onboarding_step.h"

namespace glowmere {

class AppIconButton;
template <typename T>
class AppDropDown;

// The scene's fixtures in a drop-down ("All Fixtures" first), each with a remove button; a back
// button while one is selected; an add button that glows while the tutorial asks for a fixture.
class FixturePane : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::vector<engine::Fixture> fixtures{};
    std::optional<QString> selectedFixtureId{};
    std::function<void(std::optional<QString>)> onSelect{};
    std::function<void()> onAdd{};
    std::function<void(const engine::Fixture&)> onRemove{};
  };

  explicit FixturePane(Params params, QWidget* parent = nullptr);
  ~FixturePane() override;
  void setParams(Params params);

  AppIconButton* backButton() const { return back_; }
  AppDropDown<std::optional<QString>>* dropDown() const { return dropDown_; }
  AppIconButton* addButton() const { return add_; }

 private:
  void apply();

  Params params_;
  AppIconButton* back_;
  AppDropDown<std::optional<QString>>* dropDown_;
  AppIconButton* add_;
  ValueNotifier<std::optional<OnboardingStep>>::Subscription onboarding_;
};

}  // namespace glowmere
