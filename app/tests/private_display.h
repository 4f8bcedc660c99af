#pragma once

#include <sys/types.h>

namespace glowmere::testing {

// A virtual display for this test process alone. Tests running side by side on one shared display
// take the keyboard focus from each other's windows, and a test that types into a field then sees
// it lose the focus half-way. The server picks a free display number itself (-displayfd) and ends
// with this process, even when the process is killed.
class PrivateDisplay {
 public:
  // Starts the server and points DISPLAY at it; without one, says why on stderr and leaves DISPLAY
  // as it was.
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  void stop();

  pid_t server_ = -1;
};

}  // namespace glowmere::testing
