/*
 * Gives the journal's handle as a fixed number, inline so that several sources may include it.
 */
#pragma once

#include <platform/owned_handle.h>

inline int journalHandle() {
  return 3;
}
