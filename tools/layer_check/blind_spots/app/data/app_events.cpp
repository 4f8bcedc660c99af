/*
 * Returns the colour name "red" as the event's name.
 */
#include "data/app_events.h"

#include "color_conversion.h"

#include <QJsonParser>

QString appEventName() {
  return colorName();
}
