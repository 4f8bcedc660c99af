/*
 * Runs an action and returns the description of the UpdateError it raises; other exceptions pass
 * through to the caller.
 */
#include "update_error_capture.h"

#include "update/core/update_error.h"

namespace glowmere::update::testing_support {

QString updateErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const UpdateError& error) {
    return describeUpdateError(error);
  }
  return QStringLiteral("<no error>");
}

}  // namespace glowmere::update::testing_support
