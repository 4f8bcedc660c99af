#pragma once

#include <QStringList>
#include <QWidget>

#include "pages/library/library_engine.h"

namespace glowmere {

class AppTabBar;
class AppTabBarView;
class TabBarStrip;
class TabController;

// The Library page: tabs for effect mixes, effects and colour schemes over the current tab's
// list. Switching tabs asks the unsaved-changes guard first; only the current list exists, so a
// tab shown again starts with nothing selected.
class Library : public QWidget {
  Q_OBJECT

 public:
  explicit Library(LibraryEngine engine, QWidget* parent = nullptr);

  TabController* controller() const { return controller_; }
  AppTabBar* tabBar() const { return tabBar_; }
  AppTabBarView* tabView() const { return tabView_; }
  const QStringList& tabLabels() const { return tabLabels_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildTabBar();

  TabController* controller_;
  AppTabBar* tabBar_ = nullptr;
  TabBarStrip* tabStrip_;
  AppTabBarView* tabView_;
  QStringList tabLabels_;
};

}  // namespace glowmere
