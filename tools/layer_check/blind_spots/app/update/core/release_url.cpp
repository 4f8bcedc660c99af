/*
 * Joins transport name and state name without a separator, giving "httpidle".
 */
#include "update/core/release_url.h"

#include "update/controller/update_state.h"
#include "update/io/update_transport.h"

std::string releaseUrl() {
  return transportName() + stateName();
}
