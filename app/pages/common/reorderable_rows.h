#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

namespace glowmere {

// A column of rows that the user reorders by pressing a row (or the row's grip, when grips are
// given), moving it and letting go: a line marks where it will land. A press let go without moving
// is a click on the row. The rows stay the caller's: they are placed and watched here, never
// deleted.
class ReorderableRows : public QWidget {
  Q_OBJECT

 public:
  struct Callbacks {
    // The row's old index and its index after the move; never called for a drop in place.
    std::function<void(int from, int to)> onReorder;
    std::function<void(int index)> onClick;
  };

  explicit ReorderableRows(Callbacks callbacks, QWidget* parent = nullptr);

  // Shows exactly these rows, in this order. `grips`, when given, holds one widget inside each row
  // where a drag starts; the rest of the row is left alone.
  void setRows(const std::vector<QWidget*>& rows, const std::vector<QWidget*>& grips = {});
  bool dragging() const { return dragging_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int indexOf(const QObject* grip) const;
  // Where the pressed row lands when let go at `y`: the number of other rows above that point.
  int finalIndexAt(int y) const;
  void showDropLine(int finalIndex);

  Callbacks callbacks_;
  std::vector<QWidget*> rows_;
  std::vector<QWidget*> grips_;
  QWidget* dropLine_;
  int pressed_ = -1;
  QPoint pressPoint_;
  bool dragging_ = false;
};

}  // namespace glowmere
