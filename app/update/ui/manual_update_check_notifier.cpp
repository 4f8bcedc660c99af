/*
 * Stores each result before announcing it, so slots reading value() see it.
 */
#include "update/ui/manual_update_check_notifier.h"

namespace glowmere::update {

void ManualUpdateCheckNotifier::publish(ManualUpdateCheckResult result) {
  value_ = result;
  emit published(result);
}

}  // namespace glowmere::update
