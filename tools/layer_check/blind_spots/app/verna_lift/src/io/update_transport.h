/*
 * Supplies the constant "http", which releaseUrl puts before the state name.
 */
#pragma once

#include <string>

#include "src/core/release_url.h"

inline std::string transportName() {
  return "http";
}
