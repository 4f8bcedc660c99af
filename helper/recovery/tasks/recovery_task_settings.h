#pragma once

#include "recovery/tasks/scheduled_task.h"

namespace hoistwarden::recovery {

// The settings of every recovery task, machine-wide or per user: enabled, started on demand and as soon
// as it can, no battery rules, a new instance ignored while one runs, and no time limit ("PT0S").
inline ScheduledTaskSettings RecoveryTaskSettings() {
  return {.enabled = true,
          .allowDemandStart = true,
          .startWhenAvailable = true,
          .disallowStartIfOnBatteries = false,
          .stopIfGoingOnBatteries = false,
          .multipleInstances = kTaskInstancesIgnoreNew,
          .executionTimeLimit = "PT0S"};
}

}  // namespace hoistwarden::recovery
