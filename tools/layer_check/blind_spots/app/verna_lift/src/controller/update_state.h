/*
 * Supplies the constant "idle", which releaseUrl puts after the transport name.
 */
#pragma once

#include <string>

#include "src/io/update_transport.h"

inline std::string stateName() {
  return "idle";
}
