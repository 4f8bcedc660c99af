/*
 * Checks findLayoutFaults and findDialogBoxFaults on small windows built by hand. The first test
 * walks a table: each row gets a fresh window without a fault, waits until it is shown and its
 * layout has settled, lets the row's function spoil it, and compares what is found with the row's
 * expected text. The second test places its widgets without a layout, to cover an elided label and
 * a box that reaches past its window.
 */
#include "gallery/layout_faults.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "frame/frame_test_support.h"
#include "kit/widgets/elided_label.h"

namespace glowmere::testing {
namespace {

// A shown window of 300x100 holding a row of a label and a button, each roomy, that a case then
// spoils in one way.
struct FaultCase {
  const char* name;
  std::function<void(QWidget& window, QLabel& label, QPushButton& button, QWidget& floating)> spoil;
  const char* fault;  // a part of the one fault expected, or empty for none
};

const std::vector<FaultCase> kFaultCases{
    {"roomy", [](QWidget&, QLabel&, QPushButton&, QWidget&) {}, ""},
    {"label too narrow for its text",
     [](QWidget&, QLabel& label, QPushButton&, QWidget&) {
       // The label is fixed to the size hint of "Name", so it cannot grow with the longer text.
       label.setText(QStringLiteral("A much longer text"));
     },
     "cuts its text"},
    {"wrapped label too short",
     [](QWidget&, QLabel& label, QPushButton&, QWidget&) {
       label.setWordWrap(true);
       label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
     },
     "cuts its wrapped text"},
    {"button past the window's right edge",
     [](QWidget& window, QLabel&, QPushButton& button, QWidget&) {
       // Half of the button ends up outside: one 80 wide in the 300 wide window moves to x 260 and
       // reaches 340.
       button.move(window.width() - button.width() / 2, button.y());
     },
     "outside the window"},
    {"siblings over each other",
     [](QWidget&, QLabel& label, QPushButton& button, QWidget&) { button.move(label.pos()); }, "overlaps"},
    {"button under the floating box",
     [](QWidget&, QLabel&, QPushButton& button, QWidget& floating) {
       // The box is in no layout and stays hidden until here. The other rows pass it along hidden,
       // and there it must cause no fault.
       floating.setGeometry(button.geometry());
       floating.show();
     },
     "lies under"},
};

TEST(LayoutFaults, FindsEachSpoiledLayoutAndNothingInARoomyOne) {
  for (const FaultCase& row : kFaultCases) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.resize(300, 100);
    auto* layout = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Name"));
    label->setFixedSize(label->sizeHint());
    auto* button = new QPushButton(QStringLiteral("Save"));
    layout->addWidget(label);
    layout->addWidget(button);
    // The stretch takes the width left over, so the row itself leaves both controls roomy.
    layout->addStretch(1);
    auto* floating = new QWidget(&window);
    floating->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window may still be laying out the row; a spoil before that would be undone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layoutsSettled(&window); }, kWaitMs));
    row.spoil(window, *label, *button, *floating);

    const std::vector<LayoutFault> faults = findLayoutFaults(&window, {floating});
    if (*row.fault == '\0') {
      // The streamed part is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(faults.empty()) << faults.front().widget.toStdString() << ' '
                                  << faults.front().fault.toStdString();
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults.front().fault.contains(QString::fromUtf8(row.fault)))
        << faults.front().fault.toStdString();
  }
}

TEST(LayoutFaults, AnElidedLabelIsAFaultAndADialogBoxMustStayInItsWindow) {
  QWidget window;
  window.resize(300, 100);
  auto* label = new ElidedLabel(QStringLiteral("Virtual Input"), &window);
  label->setGeometry(10, 10, 40, 20);
  auto* box = new QWidget(&window);
  // The box spans x 250 to 350 in a window 300 wide, so 50 pixels lie past the right edge.
  box->setGeometry(250, 10, 100, 50);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const std::vector<LayoutFault> faults = findLayoutFaults(&window);
  // The box may add a fault of its own here, so the count is left open, but the label's fault must
  // come first.
  ASSERT_FALSE(faults.empty());
  EXPECT_TRUE(faults.front().fault.contains(QStringLiteral("elided"))) << faults.front().fault.toStdString();
  const std::vector<LayoutFault> boxFaults = findDialogBoxFaults(box, &window);
  ASSERT_EQ(boxFaults.size(), 1u);
  EXPECT_TRUE(boxFaults.front().fault.contains(QStringLiteral("past its window")));
}

}  // namespace
}  // namespace glowmere::testing
