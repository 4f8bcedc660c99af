#pragma once

#include <QStringList>
#include <QWidget>

namespace glowmere::testing {

// What is wrong with the layout below `root`, one line per fault. A control is a visible widget
// with no visible widget inside, other than a bare QWidget (a gap or a placeholder). Faults: a
// control reaching past one of its ancestors, where it is cut off with no way to reach it (inside a
// scroll area's viewport the content scrolls, so the check stops there); and two controls that
// overlap on screen.
QStringList layoutFaults(const QWidget* root);

}  // namespace glowmere::testing
