/*
 * Drives a back button, a fixture drop-down and an add button from one stored Params. setParams
 * and each change of the onboarding step lead to apply, which sets all three controls anew. Taps
 * go out through the callbacks in params_, and the pane does not change its own selection: the
 * owner answers with new Params.
 */
#include "pages/scene_editor/fixture_pane.h"

#include <QHBoxLayout>

#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/floating_container.h"

namespace glowmere {

namespace {

constexpr const char* kAllFixtures = "All Fixtures";

}  // namespace

FixturePane::FixturePane(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      back_(new AppIconButton({})),
      dropDown_(new AppDropDown<std::optional<QString>>({})),
      add_(new AppIconButton({})) {
  auto* body = new QWidget();
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  add_->setObjectName(QStringLiteral("addSceneFixture"));
  row->addWidget(back_);
  row->addWidget(dropDown_, 1);
  row->addWidget(add_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The drop-down takes the free width of the edit pane, so a fixture's name shows whole.
  auto* container = new FloatingContainer(body, {});
  container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  layout->addWidget(container);
  onboarding_ = currentOnboardingStep.listen([this](const auto&) { apply(); });
  // Sets the controls for the first time, as they were made with empty parameters.
  apply();
}

FixturePane::~FixturePane() = default;

void FixturePane::setParams(Params params) {
  params_ = std::move(params);
  apply();
}

void FixturePane::apply() {
  // The handlers read params_ when tapped, so they use the latest callbacks. These are called
  // without a check: onSelect, onAdd and onRemove must be set before a tap, or std::function
  // throws.
  back_->setParams(
      {.icon = new AppIcon({AppIcons::chevronLeft}), .onTap = [this] { params_.onSelect(std::nullopt); }});
  // Depends only on an id being set, whether or not a listed fixture has it.
  back_->setVisible(params_.selectedFixtureId.has_value());
  std::vector<AppDropDownItem<std::optional<QString>>> items;
  // This entry's value is nullopt, so choosing it reports the same as the back button.
  items.push_back({.label = QString::fromUtf8(kAllFixtures), .value = std::nullopt});
  for (const engine::Fixture& fixture : params_.fixtures) {
    // The fixture is captured by value, since the list in params_ can be replaced while the button
    // exists.
    items.push_back({.label = fixture.name, .value = fixture.id, .trailingIcon = [this, fixture] {
                       return new AppIconButton(
                           {.icon = new AppIcon({AppIcons::close, 14.0, QColor(Qt::white)}),
                            .onTap = [this, fixture] { params_.onRemove(fixture); }});
                     }});
  }
  dropDown_->setParams({.items = std::move(items),
                        .onSelected = [this](const std::optional<QString>& id) { params_.onSelect(id); },
                        .selected = params_.selectedFixtureId,
                        .expanded = true});
  const auto& step = currentOnboardingStep.value();
  // The step is optional, so it is tested before it is compared; without a step the button does
  // not glow.
  add_->setParams({.icon = new AppIcon({AppIcons::add}),
                   .onTap = [this] { params_.onAdd(); },
                   .glow = step&&* step == OnboardingStep::addSceneFixture});
}

}  // namespace glowmere
