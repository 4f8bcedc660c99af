#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "pages/library/library_row_list.h"

class QLabel;

namespace glowmere {

class AppIconButton;

// The left side of a Library list: a floating panel with the heading, the "+" button, an upload
// button when the list imports, and the rows under it.
class LibraryListPanel : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    int width = 200;
    std::function<void()> onCreate;
    std::function<void()> onImport{};
  };

  explicit LibraryListPanel(Params params, QWidget* parent = nullptr);

  void setHeading(const QString& heading);
  // Shows these rows; only the rows in view are built (see LibraryRowList).
  void setRows(LibraryListRows rows);

  QLabel* heading() const { return heading_; }
  AppIconButton* createButton() const { return create_; }
  // None for a list without import.
  AppIconButton* importButton() const { return import_; }
  LibraryRowList* rowList() const { return rows_; }
  const std::vector<AppListTile*>& tiles() const { return rows_->tiles(); }
  const std::vector<AppPulldownButton*>& menus() const { return rows_->menus(); }
  // The built row with this id, none when it is not listed or out of view.
  AppListTile* tile(const QString& id) const { return rows_->tile(id); }

 private:
  Params params_;
  QLabel* heading_;
  AppIconButton* create_;
  AppIconButton* import_ = nullptr;
  LibraryRowList* rows_;
};

}  // namespace glowmere
