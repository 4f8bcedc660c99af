/*
 * Turns mouse events on the grips into clicks and row moves. The event filter records a press,
 * becomes a drag once the pointer has gone far enough, and on release reports either the click or
 * the old and new index. The rows are not reordered here: the layout changes only when setRows is
 * called.
 */
#include "pages/common/reorderable_rows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/theme/app_theme.h"

namespace glowmere {

ReorderableRows::ReorderableRows(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), dropLine_(new QWidget(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The stretch stays last, so rows sit at the top and a row's index is also its place in the
  // layout.
  column->addStretch(1);
  dropLine_->setAutoFillBackground(true);
  QPalette palette = dropLine_->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::color));
  dropLine_->setPalette(palette);
  dropLine_->hide();
}

// The previous grips must still exist, since their event filters are removed here. Grips, when
// given, must be at least as many as the rows and in the same order. A press in progress is
// forgotten.
void ReorderableRows::setRows(const std::vector<QWidget*>& rows, const std::vector<QWidget*>& grips) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  for (QWidget* row : rows_) column->removeWidget(row);
  for (QWidget* grip : grips_) grip->removeEventFilter(this);
  rows_ = rows;
  grips_ = grips.empty() ? rows : grips;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    column->insertWidget(static_cast<int>(i), rows_[i]);
    grips_[i]->installEventFilter(this);
    rows_[i]->show();
  }
  pressed_ = -1;
  dragging_ = false;
  dropLine_->hide();
}

int ReorderableRows::indexOf(const QObject* grip) const {
  const auto found = std::find(grips_.begin(), grips_.end(), grip);
  return found == grips_.end() ? -1 : static_cast<int>(found - grips_.begin());
}

// Skipping the pressed row makes the count its index after removal. With three rows 40 pixels
// high, pressing row 0 and letting go at y 70 passes only row 1's centre, at 59, and gives 1.
int ReorderableRows::finalIndexAt(int y) const {
  int above = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (i != pressed_ && rows_[static_cast<std::size_t>(i)]->geometry().center().y() < y) ++above;
  }
  return above;
}

void ReorderableRows::showDropLine(int finalIndex) {
  // The line stands where the row's top edge will be once it has moved.
  std::vector<QWidget*> others;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (i != pressed_) others.push_back(rows_[static_cast<std::size_t>(i)]);
  }
  // In that example the remaining rows are 1 and 2, so index 1 puts the line at row 2's top, y 80.
  // Past the last row it goes just below it; bottom() is the last pixel inside, hence the added 1.
  const int y = finalIndex < static_cast<int>(others.size())
                    ? others[static_cast<std::size_t>(finalIndex)]->geometry().top()
                    : (others.empty() ? 0 : others.back()->geometry().bottom() + 1);
  dropLine_->setGeometry(0, std::max(0, y - 1), width(), 2);
  dropLine_->show();
  dropLine_->raise();
}

bool ReorderableRows::eventFilter(QObject* watched, QEvent* event) {
  const int index = indexOf(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) break;
      pressed_ = index;
      // Positions arrive relative to the grip, so they are mapped into this widget, where the row
      // geometries are measured.
      pressPoint_ = mapFromGlobal(press->globalPosition().toPoint());
      dragging_ = false;
      return true;
    }
    case QEvent::MouseMove: {
      if (pressed_ < 0) break;
      const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      // Once set, the drag lasts until release, so moving back to the start and letting go is a
      // drop in place and not a click.
      if (!dragging_ && (at - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
      }
      if (dragging_) showDropLine(finalIndexAt(at.y()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* release = static_cast<QMouseEvent*>(event);
      if (pressed_ < 0 || release->button() != Qt::LeftButton) break;
      const int from = pressed_;
      const bool moved = dragging_;
      // Must be computed before pressed_ is reset, because finalIndexAt leaves out the pressed
      // row.
      const int to = finalIndexAt(mapFromGlobal(release->globalPosition().toPoint()).y());
      pressed_ = -1;
      dragging_ = false;
      dropLine_->hide();
      // The callbacks may rebuild the rows; nothing here is touched after them.
      if (!moved) {
        if (callbacks_.onClick) callbacks_.onClick(from);
      } else if (to != from && callbacks_.onReorder) {
        callbacks_.onReorder(from, to);
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace glowmere
