#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace glowmere::testing {

// One thing wrong with a shown window, found from its widget tree: a control outside the window or
// cut by the widget it sits in, two laid-out siblings drawn over each other, a control under a
// floating box, a text elided or cut, a dialog's box past its window.
struct LayoutFault {
  QString widget;
  QString fault;
};

// The faults of `window` as shown now; `floating` are the boxes drawn over the window, under which
// no control may lie.
std::vector<LayoutFault> findLayoutFaults(QWidget* window, const std::vector<QWidget*>& floating = {});

// The dialog's box (`box`) must lie inside the window it opens over.
std::vector<LayoutFault> findDialogBoxFaults(QWidget* box, QWidget* behind);

// How a fault names its widget: class, object name and text, with the nearest named ancestor.
QString describeWidget(const QWidget* widget);

}  // namespace glowmere::testing
