#pragma once

#include <QWidget>

namespace glowmere {

// The scene editor's dialogs are a share of the height of the window the widget is in, so they
// fit inside it.
int windowHeightShare(const QWidget* widget, double share);

}  // namespace glowmere
