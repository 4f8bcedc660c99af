#include "kit/widgets/focus_boundary.h"

#include <algorithm>

#include "kit/widgets/wrap_child.h"

namespace glowmere {

FocusBoundary::FocusBoundary(QWidget* child, QWidget* parent) : QWidget(parent) {
  wrapChild(this, child, {});
}

std::vector<QWidget*> FocusBoundary::tabStops() const {
  std::vector<QWidget*> stops;
  // The focus chain runs through every widget of the window and comes back round to this one.
  for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
    const bool takesTab = (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    // A widget with a focus proxy hands its focus on; the proxy is a stop of its own.
    if (takesTab && !widget->focusProxy() && widget->window() == window() && isAncestorOf(widget) &&
        widget->isVisible() && widget->isEnabled()) {
      stops.push_back(widget);
    }
  }
  return stops;
}

bool FocusBoundary::focusNextPrevChild(bool next) {
  const std::vector<QWidget*> stops = tabStops();
  // Handled even with nowhere to go: an unhandled Tab would travel on to the widgets outside.
  if (stops.empty()) return true;
  const auto current = std::find(stops.begin(), stops.end(), window()->focusWidget());
  QWidget* target = nullptr;
  if (current == stops.end()) {
    target = next ? stops.front() : stops.back();
  } else if (next) {
    target = std::next(current) == stops.end() ? stops.front() : *std::next(current);
  } else {
    target = current == stops.begin() ? stops.back() : *std::prev(current);
  }
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace glowmere
