#pragma once

#include <QWidget>

namespace glowmere {

// The scene editor's dialogs are a share of the height of the screen the widget is on.
int screenHeightShare(const QWidget* widget, double share);

}  // namespace glowmere
