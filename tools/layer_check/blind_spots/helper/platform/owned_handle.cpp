#include "platform/owned_handle.h"

#include <recovery/recovery_journal.h>

std::vector<int> ownedHandles() {
  return {journalHandle()};
}
