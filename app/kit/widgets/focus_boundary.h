#pragma once

#include <QWidget>

#include <vector>

namespace glowmere {

// Holds its child as a scope of its own for keyboard focus: Tab and Shift+Tab inside it move
// among its own focusable widgets only, wrapping around at either end, so focus never walks out
// into the widgets around it.
class FocusBoundary : public QWidget {
  Q_OBJECT

 public:
  explicit FocusBoundary(QWidget* child, QWidget* parent = nullptr);

  // The widgets inside that Tab reaches, in the window's focus order.
  std::vector<QWidget*> tabStops() const;

 protected:
  bool focusNextPrevChild(bool next) override;
};

}  // namespace glowmere
