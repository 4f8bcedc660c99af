/*
 * Flushes the C++ and C streams by hand because _exit skips stdio flushing, static destructors and
 * atexit handlers.
 */
#include "app_program/prompt_exit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace glowmere {

void endPromptly(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  ::_exit(status);
}

}  // namespace glowmere
