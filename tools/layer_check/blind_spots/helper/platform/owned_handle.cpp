/*
 * Returns the journal's handle as a list of one, taking the number from journalHandle().
 */
#include "platform/owned_handle.h"

#include <recovery/recovery_journal.h>

#include <QString>

std::vector<int> ownedHandles() {
  return {journalHandle()};
}
