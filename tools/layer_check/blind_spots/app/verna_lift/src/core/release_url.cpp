/*
 * Builds "httpidle" from the transport name followed by the state name.
 */
#include "src/core/release_url.h"

#include "src/controller/update_state.h"
#include "src/io/update_transport.h"

std::string releaseUrl() {
  return transportName() + stateName();
}
