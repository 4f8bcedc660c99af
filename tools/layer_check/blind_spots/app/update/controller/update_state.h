/*
 * Gives the fixed state name "idle", the end of releaseUrl's text.
 */
#pragma once

#include <string>

#include "update/io/update_transport.h"

inline std::string stateName() {
  return "idle";
}
