/*
 * Cuts a share of the window's height to whole pixels: 755 at 0.5 gives 377.
 */
#include "pages/scene_editor/window_height_share.h"

namespace glowmere {

int windowHeightShare(const QWidget* widget, double share) {
  return static_cast<int>(widget->window()->height() * share);
}

}  // namespace glowmere
