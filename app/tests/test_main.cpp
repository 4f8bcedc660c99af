#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLibrary>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// A virtual display that resets itself whenever its last client leaves (Xvfb without -noreset, as
// xvfb-run starts it) drops the clients that connect during the reset. Tests start and end side by
// side, so there are moments without any client, and a test process that connected in one of them
// aborted before its first test. While this connection is held the display has a client and
// cannot reset, so the application connects safely; the application's own connection then keeps
// the display up for the rest of the run. The client library is the one the toolkit's display
// plugin uses, loaded at run time.
class DisplayHold {
 public:
  DisplayHold() : library_(QStringLiteral("xcb"), 1) {
    connect_ = reinterpret_cast<Connect>(library_.resolve("xcb_connect"));
    hasError_ = reinterpret_cast<HasError>(library_.resolve("xcb_connection_has_error"));
    disconnect_ = reinterpret_cast<Disconnect>(library_.resolve("xcb_disconnect"));
    if (!connect_ || !hasError_ || !disconnect_ || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    // The reset takes a moment; the display takes clients again once it is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      connection_ = connect_(nullptr, nullptr);
      if (hasError_(connection_) == 0 || std::chrono::steady_clock::now() > deadline) return;
      disconnect_(connection_);
      connection_ = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~DisplayHold() {
    if (connection_) disconnect_(connection_);
  }
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;

 private:
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);

  QLibrary library_;
  Connect connect_ = nullptr;
  HasError hasError_ = nullptr;
  Disconnect disconnect_ = nullptr;
  void* connection_ = nullptr;
};

}  // namespace

// Widget tests need one QApplication for the whole run. Listing the tests needs no display, so
// the build can discover them without one.
int main(int argc, char* argv[]) {
  testing::InitGoogleMock(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  auto hold = std::make_unique<DisplayHold>();
  QApplication application(argc, argv);
  hold.reset();
  return RUN_ALL_TESTS();
}
