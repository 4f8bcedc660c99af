#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/widgets/floating_container.h"

namespace glowmere {

// The floating panel a Settings tab stands on: it fills the tab, inside the panel's margin, and keeps
// its content 10 from its rounded edge, as the other tabs' panels do.
inline FloatingContainer* settingsTabPanel(QWidget* content) {
  auto* panel = new FloatingContainer(content, {.padding = QMargins(10, 10, 10, 10)});
  panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return panel;
}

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
  layout->addWidget(settingsTabPanel(panel));
}

}  // namespace glowmere
