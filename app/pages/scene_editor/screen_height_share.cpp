#include "pages/scene_editor/screen_height_share.h"

#include <QScreen>

namespace glowmere {

int screenHeightShare(const QWidget* widget, double share) {
  // A widget not yet on a screen takes the height of a small one.
  constexpr int kHeightWithoutScreen = 800;
  const QScreen* screen = widget->screen();
  return static_cast<int>((screen ? screen->geometry().height() : kHeightWithoutScreen) * share);
}

}  // namespace glowmere
