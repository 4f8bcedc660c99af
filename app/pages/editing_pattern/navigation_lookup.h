#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "kit/navigation/app_navigation_state.h"

namespace glowmere {

// The navigation holder at or above `widget`, looked up on every call: none while the widget is
// not (or no longer) below a holder, or is gone. The lookup an `Editor` of a widget takes.
std::function<AppNavigationState*()> navigationLookupOf(const QWidget* widget);

}  // namespace glowmere
