#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace glowmere {

// Where a floating card of `card` size goes in an area of `area` size: the first corner, `margin`
// from the edges, that leaves `control` uncovered, in the order bottom right, top right, bottom left.
// Without a control the card stays in the bottom right corner; none when every corner covers the
// control.
std::optional<QRect> cardPlace(QSize area, QSize card, int margin, std::optional<QRect> control);

}  // namespace glowmere
