#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace glowmere {

// Test builds only: why a user cannot see the whole of `control` where it sits now, or none when
// they can. It must lie inside every widget around it (a scroll area's viewport clips what lies
// outside it), have the room its content needs (a squeezed control shows its text cut; a button's
// text may take its padding, not its edges) and lie clear of the tutorial's card.
std::optional<QString> hiddenPartOf(const QWidget& control);

}  // namespace glowmere
