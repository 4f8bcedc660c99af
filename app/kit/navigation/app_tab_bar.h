#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <QWidget>

#include "kit/navigation/tab_controller.h"
#include "kit/navigation/tab_controller_binding.h"

namespace glowmere {

// A compact row of tab captions. With guardNavigation, a click first asks the navigation guard
// (even on the current tab) and switches only on a yes; the highlight follows the controller,
// whoever moved it.
class AppTabBar : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    QStringList tabs;
    TabController* controller = nullptr;  // none: the enclosing default controller
    bool guardNavigation = false;
  };

  explicit AppTabBar(Params params, QWidget* parent = nullptr);

  void setController(TabController* controller);
  TabController* controller() const { return binding_.controller(); }
  // What a click on the tab at `index` does; fails with the guard's error.
  QCoro::Task<> selectTab(int index);
  // The caption area of the tab at `index`, in the bar's coordinates.
  QRect tabRect(int index) const;

  QSize sizeHint() const override;
  // The whole bar: the tabs keep their places, so a narrower bar would cut the last ones off out of
  // reach.
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont captionFont() const;

  Params params_;
  TabControllerBinding binding_;
};

}  // namespace glowmere
