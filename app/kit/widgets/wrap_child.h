#pragma once

#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

namespace glowmere {

// Lays `child` out alone inside `owner`, within `margins` and without spacing.
QVBoxLayout* wrapChild(QWidget* owner, QWidget* child, QMargins margins);

}  // namespace glowmere
