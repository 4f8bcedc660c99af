/*
 * Joins a tab bar and a view of the chosen tab's page through one shared TabController. The order
 * of visibleTabs gives the indexes that the controller, the builders and the captions have in
 * common. Requests to open a tab come through the shared settingsRequest: the constructor takes a
 * pending one for its first tab, and a listener handles those that follow. A change of language
 * rebuilds only the bar.
 */
#include "pages/settings/settings.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_bar_strip.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/frameless_scroll_area.h"
#include "kit/widgets/page_container.h"

namespace glowmere {
namespace {

// Gives -1 for a tab that is not shown. The constructor turns that into index 0, and
// handleSettingsRequest then leaves the chosen tab as it is.
int indexOf(SettingsTab tab) {
  const auto& tabs = Settings::visibleTabs();
  const auto found = std::find(tabs.begin(), tabs.end(), tab);
  return found == tabs.end() ? -1 : static_cast<int>(found - tabs.begin());
}

QString tabLabel(SettingsTab tab, const AppLocalizations& texts) {
  switch (tab) {
    case SettingsTab::audio:
      return QStringLiteral("Audio");
    case SettingsTab::fixtures:
      return texts.fixture(2);
    case SettingsTab::devices:
      return texts.deviceNoun(2);
    case SettingsTab::midi:
      return QStringLiteral("MIDI");
    case SettingsTab::about:
      return texts.about();
  }
  return {};
}

// An unset member comes back as an empty function, which the constructor wraps before it is ever
// called.
SettingsPages::Builder builderOf(SettingsTab tab, const SettingsPages& pages) {
  switch (tab) {
    case SettingsTab::audio:
      return pages.audio;
    case SettingsTab::fixtures:
      return pages.fixtures;
    case SettingsTab::devices:
      return pages.devices;
    case SettingsTab::midi:
      return pages.midi;
    case SettingsTab::about:
      return pages.about;
  }
  return {};
}

}  // namespace

Settings::Settings(SettingsPages pages, QWidget* parent) : QWidget(parent), pages_(std::move(pages)) {
  // A request made before the page existed chooses the tab it opens on.
  SettingsTab initialTab = SettingsTab::audio;
  if (const auto pending = settingsRequest.value()) {
    // Taken once: a Settings page built later does not open on this request again. The listener is
    // added further down, so this reset does not reach it.
    settingsRequest.setValue(std::nullopt);
    initialTab = pending->tab;
  }
  const auto& tabs = visibleTabs();
  controller_ = new TabController(static_cast<int>(tabs.size()), std::max(indexOf(initialTab), 0), this);

  std::vector<std::function<QWidget*()>> builders;
  for (SettingsTab tab : tabs) {
    // Calling an empty std::function throws, so the wrapper answers with no page instead. It holds
    // its own copy of the builder.
    builders.push_back([build = builderOf(tab, pages_)]() -> QWidget* { return build ? build() : nullptr; });
  }
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  tabView_ = new AppTabBarView({.pages = {}, .builders = std::move(builders), .controller = controller_});
  tabStrip_ = new TabBarStrip;
  layout->addWidget(tabStrip_);
  // Below the bar, which stays in view, the tab's page scrolls as a whole when the window is smaller
  // than it.
  layout->addWidget(framelessScrollArea(tabView_), 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new PageContainer(content, {}));
  // Needs controller_ and tabStrip_, both made above.
  buildTabBar();

  // Listening starts last, when the controller that the handler moves exists. As the last member,
  // the subscription is also the first to be destroyed.
  requests_ = settingsRequest.listen([this](const auto& request) { handleSettingsRequest(request); });
}

Settings::~Settings() = default;

const std::vector<SettingsTab>& Settings::visibleTabs() {
  // A new tab needs its place here and a case in both tabLabel and builderOf; without those it
  // gets an empty caption and no page.
  static const std::vector<SettingsTab> tabs{SettingsTab::audio, SettingsTab::fixtures, SettingsTab::devices,
                                             SettingsTab::midi, SettingsTab::about};
  return tabs;
}

void Settings::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) buildTabBar();
}

void Settings::handleSettingsRequest(const std::optional<SettingsRequest>& request) {
  if (!request) return;
  settingsRequest.setValue(std::nullopt);
  const int index = indexOf(request->tab);
  if (index >= 0) controller_->animateTo(index);
}

// The captions follow the page's language, so the bar is rebuilt when it changes.
void Settings::buildTabBar() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  tabLabels_.clear();
  for (SettingsTab tab : visibleTabs()) tabLabels_ << tabLabel(tab, texts);
  auto* bar = new AppTabBar({.tabs = tabLabels_, .controller = controller_, .guardNavigation = false});
  tabStrip_->setBar(bar);
  tabBar_ = bar;
}

}  // namespace glowmere
