#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace glowmere {

// The index of the current tab among a fixed number of tabs; moving changes it at once.
class TabController : public QObject {
  Q_OBJECT

 public:
  explicit TabController(int length, int initialIndex = 0, QObject* parent = nullptr);

  int index() const { return index_; }
  int length() const { return length_; }
  // Moves to `index` (0 to length - 1); notifies only when the index changes.
  void animateTo(int index);

 signals:
  void indexChanged(int index);

 private:
  int length_;
  int index_;
};

// Provides a tab controller to the tab bars and views below it that are given none.
class DefaultTabController : public QWidget {
  Q_OBJECT

 public:
  DefaultTabController(int length, QWidget* child, QWidget* parent = nullptr);

  // The controller of the nearest provider at or above `widget`, none without one.
  static TabController* maybeOf(const QWidget* widget);
  TabController* controller() const { return controller_; }

 private:
  TabController* controller_;
};

// Keeps a control listening to the controller it was given or, without one, to the enclosing
// default controller; re-resolved when the control is moved in the tree.
class TabControllerBinding {
 public:
  TabControllerBinding(QWidget* owner, std::function<void()> onChanged);
  ~TabControllerBinding();
  TabControllerBinding(const TabControllerBinding&) = delete;
  TabControllerBinding& operator=(const TabControllerBinding&) = delete;

  void setExplicit(TabController* controller);
  // Works the controller out again; switches the listening only when it differs.
  void resolve();
  TabController* controller() const { return bound_; }
  // The bound controller's index, 0 while none is bound.
  int index() const { return bound_ ? bound_->index() : 0; }

 private:
  QWidget* owner_;
  std::function<void()> onChanged_;
  QPointer<TabController> explicit_;
  QPointer<TabController> bound_;
  QMetaObject::Connection subscription_;
};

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

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont captionFont() const;

  Params params_;
  TabControllerBinding binding_;
};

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
