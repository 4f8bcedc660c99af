#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "onboarding/settings_request.h"

namespace glowmere {

class AppTabBar;
class AppTabBarView;
class TabBarStrip;
class TabController;

// What builds the page of each Settings tab; a tab without a builder shows no page.
struct SettingsPages {
  using Builder = std::function<QWidget*()>;
  Builder audio;
  Builder fixtures;
  Builder devices;
  Builder midi;
  Builder about;
};

// The Settings page: a row of tabs over the page of the chosen tab. Each showing of a tab builds its
// page afresh. The page opens on the tab of a pending settingsRequest and follows every later one.
class Settings : public QWidget {
  Q_OBJECT

 public:
  explicit Settings(SettingsPages pages, QWidget* parent = nullptr);
  ~Settings() override;

  // The tabs shown, in order.
  static const std::vector<SettingsTab>& visibleTabs();

  TabController* controller() const { return controller_; }
  AppTabBar* tabBar() const { return tabBar_; }
  AppTabBarView* tabView() const { return tabView_; }
  // The captions of the tab bar, in the page's language.
  const QStringList& tabLabels() const { return tabLabels_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void handleSettingsRequest(const std::optional<SettingsRequest>& request);
  void buildTabBar();

  SettingsPages pages_;
  TabController* controller_ = nullptr;
  AppTabBar* tabBar_ = nullptr;
  TabBarStrip* tabStrip_;
  QStringList tabLabels_;
  AppTabBarView* tabView_ = nullptr;
  ValueNotifier<std::optional<SettingsRequest>>::Subscription requests_;
};

}  // namespace glowmere
