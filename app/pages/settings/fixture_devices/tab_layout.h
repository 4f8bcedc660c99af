#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/kit/floating_container.h"

namespace glowmere {

// Lays out a Settings tab that lists stored things: on one floating panel filling the tab, the
// list column and, filling the rest, the details area.
inline void layOutTab(QWidget* tab, QWidget* list, QWidget* details) {
  auto* panel = new QWidget;
  auto* columns = new QHBoxLayout(panel);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->addWidget(list);
  columns->addWidget(details, 1);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new FloatingContainer(panel, {}));
}

}  // namespace glowmere
