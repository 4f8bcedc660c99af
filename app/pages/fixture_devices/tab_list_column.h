#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppIcon;
class AppIconButton;

// The left column of a Settings tab that lists stored things: a header with the title and an add
// button over a scrolling list of rows. The add button stands over its place in the header rather
// than in it: its glow needs more room than the header is high, and squeezed into the header it
// would take taps only on a sliver beside its icon.
class TabListColumn : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 250;
  static constexpr int kHeaderHeight = 35;

  // One stored thing: a tile named after its id (object name), taking taps with the click cursor.
  struct Row {
    QString id;
    QString title;
    QString subtitle;
    std::function<void()> onTap;
    bool selected = false;
    QWidget* trailing = nullptr;
  };

  explicit TabListColumn(QWidget* parent = nullptr);

  // The title, and the add button running `onAdd`, glowing while `glow` is true. The glow reaches
  // over the top of the list, so it is for an empty list only.
  void setHeader(const QString& title, std::function<void()> onAdd, bool glow);
  // Replaces the rows. The old ones go once the event under way is over: a tap on a row leads here.
  void setRows(const std::vector<Row>& rows);

  AppIconButton* addButton() const { return addButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Centres the add button, glow and all, on its place in the header.
  void placeAddButton();

  QLabel* title_;
  AppIcon* addIcon_;
  AppIconButton* addButton_;
  QWidget* addPlace_;
  QVBoxLayout* rows_;
};

}  // namespace glowmere
