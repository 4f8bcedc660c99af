#pragma once

#include <QApplication>

#include "private_display.h"

namespace glowmere::testing {

// A QApplication on a display of its own, for the widget tests of a binary whose other tests start
// programs and need neither; it lives as long as the test that holds it.
class WidgetTestApplication {
 public:
  WidgetTestApplication() = default;
  WidgetTestApplication(const WidgetTestApplication&) = delete;
  WidgetTestApplication& operator=(const WidgetTestApplication&) = delete;

 private:
  // QApplication keeps its arguments for its whole life.
  char name_[sizeof "glowmere_widget_test"] = "glowmere_widget_test";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  PrivateDisplay display_;
  QApplication application_{argc_, argv_};
};

}  // namespace glowmere::testing
