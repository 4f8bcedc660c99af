/*
 * Supplies one style sheet giving a button the same look when hovered, pressed or disabled.
 */
#include "kit/widgets/app_drop_down.h"

namespace glowmere {

QString appDropDownButtonStyle() {
  return QStringLiteral(
      "QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled {"
      " background: #282828; color: white; border: none; border-radius: 3px; padding: 0px; }");
}

}  // namespace glowmere
