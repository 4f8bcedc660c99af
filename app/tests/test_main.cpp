#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

// Widget tests need one QApplication for the whole run. Listing the tests needs no display, so
// the build can discover them without one.
int main(int argc, char* argv[]) {
  testing::InitGoogleMock(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
