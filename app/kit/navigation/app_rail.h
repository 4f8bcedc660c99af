#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace glowmere {

class AppLocalizations;

// One destination of the rail.
struct AppRailItem {
  // The name by which code chooses the destination; none for a destination only the user picks.
  std::optional<QString> id;
  // Builds the destination's icon, the same whether selected or not.
  std::function<QWidget*()> icon;
  // Reads the destination's label from the catalogue, again when the language changes.
  std::function<QString(const AppLocalizations&)> label;
  // Builds the destination's page.
  std::function<QWidget*()> builder;
};

// The home page's rail of destinations with its own page stack: the first route shows the rail
// column beside the selected destination's page; pages a destination pushes cover it and are
// popped back to uncover it. Switching destinations asks the navigation guard first and replaces
// the stack without animation. Observers follow the route on top through topPageChanged, which
// tells a page when it is covered and uncovered. Keyboard focus moves (Tab, and the arrow keys of
// buttons) stay inside the route on top: past its last stop they come round to its first.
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

  // The rail's page stack: a page pushed above the first route, the page on top popped off to show
  // the one below (the first route is never popped), and the route on top.
  void pushPage(QWidget* page);
  void popPage();
  QWidget* topPage() const;
  int pageCount() const { return pages_->count(); }

  // Keeps the bottom `height` of the destination's page free, beside the rail column: a box drawn
  // over the pages there (the tutorial's card) then hides nothing of a page, which scrolls in the
  // height left.
  void setPageBottomInset(int height);
  int pageBottomInset() const { return pageBottomInset_; }

 signals:
  // The route shown on top of the page stack changed (a push, a pop or a destination switch).
  void topPageChanged(QWidget* page);

 private:
  QWidget* buildRoute(int index);
  void onDestinationClicked(int index);

  Params params_;
  int selectedIndex_ = 0;
  QStackedWidget* pages_;
  int pageBottomInset_ = 0;
  QPointer<QVBoxLayout> pageColumn_;
};

}  // namespace glowmere
