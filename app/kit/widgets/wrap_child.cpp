/*
 * Gives a widget a vertical layout around one child; the owner must not have a layout yet, as Qt
 * keeps one per widget.
 */
#include "kit/widgets/wrap_child.h"

namespace glowmere {

QVBoxLayout* wrapChild(QWidget* owner, QWidget* child, QMargins margins) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(0);
  layout->addWidget(child);
  return layout;
}

}  // namespace glowmere
