/*
 * Gives the fixed transport name "http", the start of releaseUrl's text.
 */
#pragma once

#include <string>

#include "update/core/release_url.h"

inline std::string transportName() {
  return "http";
}
