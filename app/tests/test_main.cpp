#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "private_display.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Widget tests need one QApplication for the whole run, on a display of their own. Listing the tests
// needs no display, so the build can discover them without one.
int main(int argc, char* argv[]) {
  testing::InitGoogleMock(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  int result = 0;
  {
    const glowmere::testing::PrivateDisplay display;
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
#if defined(__SANITIZE_ADDRESS__)
  // Leaks are looked for here, while the GL driver's threads are idle: at exit the driver stops them
  // as the leak checker walks every thread, and the checker then crashed reading one that was ending.
  __lsan_do_leak_check();
#endif
  return result;
}
