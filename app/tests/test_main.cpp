#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "private_display.h"

// Widget tests need one QApplication for the whole run, on a display of their own. Listing the tests
// needs no display, so the build can discover them without one.
int main(int argc, char* argv[]) {
  testing::InitGoogleMock(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  const glowmere::testing::PrivateDisplay display;
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
