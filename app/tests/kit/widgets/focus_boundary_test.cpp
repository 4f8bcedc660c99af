/*
 * Checks that Tab and Shift+Tab stay inside a boundary and walk its usable stops in a circle. The
 * fixture builds one window that mixes real stops with widgets Tab must skip, names each widget,
 * and shows the window, since hidden widgets do not count as stops. The tests then set a starting
 * focus, send keys to the focused widget and compare object names.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "kit/widgets/focus_boundary.h"

namespace glowmere {
namespace {

// The name doubles as text and object name, which is how the tests find a button again. Strong
// focus is set explicitly because the default policy for buttons depends on the platform.
QPushButton* button(const char* name, QLayout* layout) {
  auto* made = new QPushButton(QString::fromLatin1(name));
  made->setObjectName(QString::fromLatin1(name));
  made->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(made);
  return made;
}

// A window with a button before and after a boundary; inside, the stops a, b (nested deeper) and
// c, and widgets Tab must pass over: hidden, disabled, without Tab focus, and one whose focus goes
// to its proxy.
class FocusBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* row = new QHBoxLayout(&window_);
    button("before", row);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    button("a", column);
    button("hidden", column)->hide();
    button("disabled", column)->setEnabled(false);
    button("click only", column)->setFocusPolicy(Qt::ClickFocus);
    auto* nested = new QWidget;
    auto* nestedColumn = new QVBoxLayout(nested);
    button("b", nestedColumn);
    column->addWidget(nested);
    auto* proxied = button("proxied", column);
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("c"));
    column->addWidget(edit);
    // Focus given to this button lands on c, so listing both would make Tab stop twice at the same
    // place.
    proxied->setFocusProxy(edit);
    boundary_ = new FocusBoundary(content);
    row->addWidget(boundary_);
    button("after", row);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget* named(const char* name) { return window_.findChild<QWidget*>(QString::fromLatin1(name)); }
  // The window's own focus widget is known even while the window is not active, so no test depends
  // on activation.
  QString focused() const { return window_.focusWidget() ? window_.focusWidget()->objectName() : QString(); }

  QWidget window_;
  FocusBoundary* boundary_ = nullptr;
};

TEST_F(FocusBoundaryTest, ListsTheVisibleEnabledTabStopsInFocusOrder) {
  QStringList names;
  for (QWidget* stop : boundary_->tabStops()) names << stop->objectName();
  EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
}

TEST_F(FocusBoundaryTest, TabAndShiftTabCycleInsideAndNeverLeave) {
  struct Row {
    const char* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* to;
  };
  // The last row sends Tab with Shift held instead of Backtab; both have to go backwards.
  const std::vector<Row> rows{
      {"a", Qt::Key_Tab, Qt::NoModifier, "b"},        {"b", Qt::Key_Tab, Qt::NoModifier, "c"},
      {"c", Qt::Key_Tab, Qt::NoModifier, "a"},        {"a", Qt::Key_Backtab, Qt::ShiftModifier, "c"},
      {"c", Qt::Key_Backtab, Qt::ShiftModifier, "b"}, {"a", Qt::Key_Tab, Qt::ShiftModifier, "c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    // Every row sets its own start, so one failing row does not disturb the next.
    named(row.from)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focused(), row.from);
    QTest::keyClick(window_.focusWidget(), row.key, row.modifiers);
    EXPECT_EQ(focused(), row.to);
  }
}

TEST_F(FocusBoundaryTest, AFullRoundOfTabsComesBackToTheStart) {
  named("b")->setFocus(Qt::OtherFocusReason);
  QStringList visited;
  // Six steps over three stops make two full rounds, which shows that wrapping works repeatedly.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(window_.focusWidget(), Qt::Key_Tab);
    visited << focused();
  }
  EXPECT_EQ(visited, (QStringList{"c", "a", "b", "c", "a", "b"}));
}

TEST_F(FocusBoundaryTest, WithoutStopsInsideTabStaysWhereItIs) {
  for (QWidget* stop : boundary_->tabStops()) stop->setEnabled(false);
  // With a, b and c disabled, the boundary itself must take the focus so that the key has
  // somewhere to arrive.
  boundary_->setFocusPolicy(Qt::StrongFocus);
  boundary_->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(boundary_, Qt::Key_Tab);
  EXPECT_EQ(window_.focusWidget(), boundary_);
}

}  // namespace
}  // namespace glowmere
