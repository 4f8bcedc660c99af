#include "data/app_events.h"

#include "color_conversion.h"

QString appEventName() {
  return colorName();
}
