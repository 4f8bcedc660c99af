#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "widgets/kit/app_pulldown_button.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppIconButton;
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
  // Shows these rows. The rows already shown take the new entries in place and only the added or
  // removed positions build or delete rows, so a refresh of thousands of entries stays quick.
  void setRows(std::vector<LibraryListRow> rows);

  QLabel* heading() const { return heading_; }
  AppIconButton* createButton() const { return create_; }
  // None for a list without import.
  AppIconButton* importButton() const { return import_; }
  const std::vector<AppListTile*>& tiles() const { return tiles_; }
  const std::vector<AppPulldownButton*>& menus() const { return menus_; }
  // The row with this id, none when it is not listed.
  AppListTile* tile(const QString& id) const;

 private:
  void insertRow(std::size_t index, LibraryListRow row);
  void updateRow(std::size_t index, LibraryListRow row);
  void removeRow(std::size_t index);

  Params params_;
  QLabel* heading_;
  AppIconButton* create_;
  AppIconButton* import_ = nullptr;
  QVBoxLayout* rows_;
  std::vector<QString> ids_;
  std::vector<AppListTile*> tiles_;
  std::vector<AppPulldownButton*> menus_;
  // Each row's widget before its menu, none for a row without.
  std::vector<QWidget*> extras_;
};

}  // namespace glowmere
