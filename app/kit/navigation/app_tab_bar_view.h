#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "kit/navigation/tab_controller.h"
#include "kit/navigation/tab_controller_binding.h"

namespace glowmere {

// Shows only the page of the controller's current tab; other tabs' pages are not built (with
// builders) or not shown (with pages).
class AppTabBarView : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::vector<QWidget*> pages;                      // one per tab, or
    std::vector<std::function<QWidget*()>> builders;  // used when pages is empty
    TabController* controller = nullptr;
  };

  explicit AppTabBarView(Params params, QWidget* parent = nullptr);

  void setController(TabController* controller);
  TabController* controller() const { return binding_.controller(); }
  QWidget* currentPage() const { return current_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void showCurrent();

  Params params_;
  TabControllerBinding binding_;
  QPointer<QWidget> current_;
};

}  // namespace glowmere
