#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

// The update client awaits worker threads through the event loop, so the tests run inside one
// QCoreApplication; no display is needed.
int main(int argc, char* argv[]) {
  testing::InitGoogleMock(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
