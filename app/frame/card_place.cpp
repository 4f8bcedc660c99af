#include "frame/card_place.h"

#include <array>

namespace glowmere {

std::optional<QRect> cardPlace(QSize area, QSize card, int margin, std::optional<QRect> control) {
  const int right = area.width() - margin - card.width();
  const int bottom = area.height() - margin - card.height();
  // A control that the top right and bottom left cards both cover meets the top left one too.
  const std::array<QPoint, 3> corners{QPoint(right, bottom), QPoint(right, margin), QPoint(margin, bottom)};
  for (const QPoint& corner : corners) {
    const QRect place(corner, card);
    if (!control || !place.intersects(*control)) return place;
  }
  return std::nullopt;
}

}  // namespace glowmere
