#pragma once

#include <QScrollArea>
#include <QWidget>

namespace glowmere {

// A resizable scroll area around `content` with no frame and no background of its own: the content
// draws on what lies behind, as it would without the area, and scrolls once it is given less room
// than its minimum size.
QScrollArea* framelessScrollArea(QWidget* content);

}  // namespace glowmere
