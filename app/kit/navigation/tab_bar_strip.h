#pragma once

#include <QPointer>
#include <QScrollArea>

#include "kit/navigation/app_tab_bar.h"

namespace glowmere {

// The row that holds a page's tab bar: the bar centred while the row is wide enough, else scrolled
// sideways within the row alone, with the current tab kept in view, so that the page below never
// has to be scrolled to reach a tab.
class TabBarStrip : public QScrollArea {
  Q_OBJECT

 public:
  explicit TabBarStrip(QWidget* parent = nullptr);
  ~TabBarStrip() override;

  // Shows `bar`, replacing (and deleting) the bar shown before.
  void setBar(AppTabBar* bar);
  AppTabBar* bar() const { return bar_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showCurrentTab();
  bool barFits() const;

  QWidget* row_;
  QPointer<AppTabBar> bar_;
  QMetaObject::Connection followsIndex_;
  QMetaObject::Connection followsRange_;
};

}  // namespace glowmere
