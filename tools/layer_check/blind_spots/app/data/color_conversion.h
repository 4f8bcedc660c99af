/*
 * Gives the fixed colour name "red", which appEventName passes on.
 */
#pragma once

#include <QString>

#include "data/app_events.h"

inline QString colorName() {
  return QStringLiteral("red");
}
