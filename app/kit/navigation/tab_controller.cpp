/*
 * Holds the current tab index and announces each change of it; a request outside the range or for
 * the current tab is dropped.
 */
#include "kit/navigation/tab_controller.h"

namespace glowmere {

TabController::TabController(int length, int initialIndex, QObject* parent)
    : QObject(parent), length_(length), index_(initialIndex) {}

void TabController::animateTo(int index) {
  if (index < 0 || index >= length_ || index == index_) return;
  // Stored before the signal, so listeners that call index() read the new value.
  index_ = index;
  emit indexChanged(index_);
}

}  // namespace glowmere
