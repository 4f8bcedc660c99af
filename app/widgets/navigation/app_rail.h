#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace glowmere {

// One destination of the rail.
struct AppRailItem {
  // The name by which code chooses the destination; none for a destination only the user picks.
  std::optional<QString> id;
  // Builds the destination's icon, the same whether selected or not.
  std::function<QWidget*()> icon;
  QString label;
  // Builds the destination's page.
  std::function<QWidget*()> builder;
};

// The home page's rail of destinations with its own page stack: the first route shows the rail
// column beside the selected destination's page; pages a destination pushes cover it. Switching
// destinations asks the navigation guard first and replaces the stack without animation.
class AppRail : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::vector<AppRailItem> items;  // at least one
    int width = 82;
    QWidget* overlay = nullptr;  // drawn above pages and rail, over the whole area
  };

  explicit AppRail(Params params, QWidget* parent = nullptr);

  // The nearest rail at or above `widget`; throws std::logic_error without one.
  static AppRail& of(const QWidget* widget);

  int selectedIndex() const { return selectedIndex_; }

  // Switches to the destination at `index` once the guard of the AppNavigation above the rail
  // says yes; the selected destination itself does nothing. Fails with the guard's error.
  QCoro::Task<> selectDestination(int index);
  // The first destination with this id; an unknown id does nothing.
  QCoro::Task<> selectDestinationById(QString id);

  // The rail's page stack: a page pushed above the first route, and the route on top.
  void pushPage(QWidget* page);
  QWidget* topPage() const;
  int pageCount() const { return pages_->count(); }

 signals:
  // The route shown on top of the page stack changed (a push or a destination switch).
  void topPageChanged(QWidget* page);

 private:
  QWidget* buildRoute(int index);
  void onDestinationClicked(int index);

  Params params_;
  int selectedIndex_ = 0;
  QStackedWidget* pages_;
};

}  // namespace glowmere
