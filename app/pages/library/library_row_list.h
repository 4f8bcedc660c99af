#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <vector>

#include "kit/widgets/app_pulldown_button.h"

namespace glowmere {

class AppListTile;

// One row of a Library list: the entry's name, whether it is selected, what a tap does, its menu
// and, for colour schemes, a preview before the menu.
struct LibraryListRow {
  QString id;
  QString title;
  bool selected = false;
  std::function<void()> onTap;
  std::vector<AppPulldownButtonItem> actions;
  std::function<QWidget*()> extra{};
};

// The rows of a list, each built when it comes into view: a list of thousands of entries never
// builds the rows, menus and callbacks of the entries nobody sees.
struct LibraryListRows {
  std::size_t count = 0;
  std::function<LibraryListRow(std::size_t index)> row{};
};

// The scrolling rows of a Library list. A list holds thousands of entries, so only the rows in
// view (and one more) exist as row widgets: scrolling or a new list hands the kept widgets their
// new entries, and every row has the height of the first one built.
class LibraryRowList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LibraryRowList(QWidget* parent = nullptr);

  void setRows(LibraryListRows rows);

  // The row widgets built, in list order, from the first one in view.
  const std::vector<AppListTile*>& tiles() const { return tiles_; }
  const std::vector<AppPulldownButton*>& menus() const { return menus_; }
  // The built row with this id, none when it is not listed or out of view.
  AppListTile* tile(const QString& id) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Builds, rebinds and places the row widgets for the rows in view.
  // `rebindAll` after a new list, whose entries every built widget takes anew.
  void layoutRows(bool rebindAll);
  // Moves the built widgets to the rows from `first` on, `count` of them: widgets whose row stays
  // in view keep it, the others take the rows that came into view.
  void retarget(std::size_t first, std::size_t count, bool rebindAll);
  void bind(std::size_t slot, LibraryListRow row);
  void buildSlot(std::size_t slot, LibraryListRow row);
  void removeSlot(std::size_t slot);

  LibraryListRows rows_;
  // The row the first built widget shows; then per built row, in list order, its entry's id and
  // its widgets.
  std::size_t first_ = 0;
  std::vector<QString> ids_;
  std::vector<AppListTile*> tiles_;
  std::vector<AppPulldownButton*> menus_;
  // Each built row's widget before its menu, none for a row without.
  std::vector<QWidget*> extras_;
  bool layingOut_ = false;
};

}  // namespace glowmere
