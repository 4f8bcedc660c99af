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
  // The engine stand-in's stores start empty, so each test sees only what it stores; the tests of
  // the starter library ask for it.
  qputenv("LUMEN_EMPTY_STORE", "1");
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
  // Leaks are looked for here, once the application and its windows are gone, rather than at exit
  // while the GL driver tears its threads down.
  __lsan_do_leak_check();
#endif
  return result;
}
