#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace glowmere {

// One command of an AppPulldownButton's menu.
struct AppPulldownButtonItem {
  QString label;
  std::function<void()> onPressed;
};

// The "more" button of a row: a horizontal ellipsis that opens a menu of commands.
class AppPulldownButton : public QWidget {
  Q_OBJECT

 public:
  explicit AppPulldownButton(std::vector<AppPulldownButtonItem> items, QWidget* parent = nullptr);
  // Takes these commands from the next opening on; an open menu closes, as it lists the old ones.
  void setItems(std::vector<AppPulldownButtonItem> items);

  QMenu* menu() const { return menu_; }
  QWidget* iconButton() const { return iconButton_; }

 private:
  void open();

  std::vector<AppPulldownButtonItem> items_;
  QWidget* iconButton_;
  QPointer<QMenu> menu_;
};

}  // namespace glowmere
