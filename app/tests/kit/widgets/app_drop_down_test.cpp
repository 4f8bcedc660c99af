/*
 * Exercises the drop-down and pulldown widgets with in-memory entries and reads back their labels,
 * menus and sizes. Tests about labels and measuring construct the widget directly, while the
 * fixture tests share a shown window holding a drop-down and a neighbouring button. There, clicks
 * go in through the window rather than the target widget, so an open pop-up takes part in handling
 * them. Callbacks append to vectors or raise a counter, and the tests compare those afterwards.
 * Shown widgets are waited for until exposed, because clicks and laid-out widths depend on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/dropdown_button3.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {
namespace {

using Items = std::vector<AppDropDownItem<int>>;

// Reads the label's full text, before any eliding. The fallback is a non-empty marker, so a
// missing label cannot pass as the empty label that some tests expect.
QString shownLabel(const DropdownButton3& dropDown) {
  const auto* label = dropDown.button()->findChild<ElidedLabel*>(QStringLiteral("dropdownLabel"));
  return label ? label->text() : QStringLiteral("<label widget>");
}

QStringList menuTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << action->text();
  return texts;
}

TEST(AppDropDown, ShowsTheFirstMatchingEntryOrNothing) {
  // Two entries share the value 1, so selecting 1 has to settle on the earlier one, "Add". The
  // value 7 belongs to no entry and gives an empty label, just like no selection.
  const Items items{{"Normal", {}, 0}, {"Add", {}, 1}, {"Also add", {}, 1}};
  struct Row {
    const char* name;
    std::optional<int> selected;
    QString shown;
  };
  const Row rows[] = {
      {"first of two equal values", 1, "Add"}, {"no match", 7, ""}, {"none", std::nullopt, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDropDown<int> dropDown({items, [](const int&) {}, row.selected});
    EXPECT_EQ(shownLabel(dropDown), row.shown);
  }
}

TEST(AppDropDown, MeasuresItsEntriesOnceWithinTheMinimumAndTheSpaceOffered) {
  // With no entries there is nothing to measure, so the width falls back to the minimum.
  AppDropDown<int> empty({{}, [](const int&) {}});
  EXPECT_EQ(empty.sizeHint().width(), DropdownButton3::kMinimumWidth);

  const QString longLabel = QStringLiteral("A very long effect name that needs room");
  AppDropDown<int> wide({{{"Short", {}, 0}, {longLabel, {}, 1}}, [](const int&) {}, 0});
  // Measured with the button's own font, so the expected width follows whatever font the platform
  // supplies.
  const int textWidth = QFontMetrics(wide.button()->font()).horizontalAdvance(longLabel);
  EXPECT_GT(wide.measuredWidth(), textWidth + 20 + DropdownButton3::kMeasuringAllowance);

  // The longest label doubles after construction. The hint is compared with the measured width
  // instead of a fixed number, which would vary with the font.
  wide.setParams({{{"Short", {}, 0}, {longLabel + longLabel, {}, 1}}, [](const int&) {}, 0});
  EXPECT_EQ(wide.sizeHint().width(), wide.measuredWidth());

  QWidget narrowParent;
  auto* layout = new QHBoxLayout(&narrowParent);
  // Without margins the drop-down is offered the full 150 pixels of its parent, which is what the
  // width check below counts on.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* limited = new AppDropDown<int>({{{longLabel, {}, 1}}, [](const int&) {}, 1, false, true});
  layout->addWidget(limited);
  narrowParent.resize(150, 60);
  narrowParent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrowParent));
  EXPECT_EQ(limited->width(), 150);
  const auto* label = limited->button()->findChild<ElidedLabel*>(QStringLiteral("dropdownLabel"));
  // shownText() is the text after eliding. At 150 pixels the long label does not fit, so the two
  // must differ.
  EXPECT_NE(label->shownText(), longLabel);

  // The last argument sets the width outright: the hint is 140 although the label would need more.
  AppDropDown<int> fixed({{{longLabel, {}, 1}}, [](const int&) {}, 1, false, false, 140});
  EXPECT_EQ(fixed.sizeHint().width(), 140);
}

TEST(AppDropDown, TheCompactFormHasNoPaddingOfItsOwn) {
  const Items items{{"Primary", {}, 0}, {"Secondary", {}, 1}};
  AppDropDown<int> regular({.items = items, .onSelected = [](const int&) {}, .selected = 0});
  AppDropDown<int> compact({.items = items, .onSelected = [](const int&) {}, .selected = 0, .compact = true});
  // The regular form adds its own padding to the content padding on the left, whereas the compact
  // form keeps just the content padding on all four sides.
  EXPECT_EQ(regular.button()->layout()->contentsMargins().left(),
            kAppDropDownPadding + DropdownButton3::kContentPadding);
  EXPECT_EQ(compact.button()->layout()->contentsMargins(),
            QMargins(DropdownButton3::kContentPadding, DropdownButton3::kContentPadding,
                     DropdownButton3::kContentPadding, DropdownButton3::kContentPadding));
}

class OpenMenuTest : public ::testing::Test {
 protected:
  OpenMenuTest() {
    auto* layout = new QHBoxLayout(&window_);
    // The selected value 9 matches none of the entries 0, 1 and 2, so the label starts out empty
    // and a pick that wrongly changed it would show.
    dropDown_ = new AppDropDown<int>({{{"Normal", {}, 0}, {"Add", {}, 1}, {"Screen", {}, 2}},
                                      [this](const int& v) { picked_.push_back(v); },
                                      9});
    other_ = new QPushButton(QStringLiteral("Other"));
    QObject::connect(other_, &QPushButton::clicked, [this] { ++otherClicks_; });
    layout->addWidget(dropDown_);
    layout->addWidget(other_);
    window_.resize(400, 100);
    window_.show();
    // ASSERT_TRUE cannot be used in a constructor, so a window that fails to appear is recorded
    // here and the test body still runs.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Through the window system, as a real click: an open pop-up sees it first.
  void systemClick(QWidget* target) {
    // The event goes to the top-level window, so the centre of the target is first converted to
    // that window's coordinates.
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {},
                      target->mapTo(&window_, target->rect().center()));
    QCoreApplication::processEvents();
  }

  QWidget window_;
  // Adding the widgets to the layout makes them children of window_, which deletes them; these
  // pointers do not own anything.
  AppDropDown<int>* dropDown_ = nullptr;
  QPushButton* other_ = nullptr;
  std::vector<int> picked_;
  int otherClicks_ = 0;
};

TEST_F(OpenMenuTest, ListsEveryEntryAndReportsEveryPick) {
  systemClick(dropDown_->button());
  ASSERT_TRUE(dropDown_->isOpen());
  EXPECT_EQ(menuTexts(*dropDown_->menu()), (QStringList{"Normal", "Add", "Screen"}));
  EXPECT_GE(dropDown_->menu()->minimumWidth(), dropDown_->width() + DropdownButton3::kMenuExtraWidth);
  EXPECT_TRUE(dropDown_->button()->findChild<QWidget*>(QStringLiteral("dropdownOpenIcon")));
  // Triggers the entry directly, without a mouse click. Index 1 is "Add" with value 1, hence the
  // single 1 in picked_.
  dropDown_->menu()->actions()[1]->trigger();
  EXPECT_EQ(picked_, (std::vector<int>{1}));
  // The drop-down keeps showing what its parent passes.
  EXPECT_EQ(shownLabel(*dropDown_), "");
}

TEST_F(OpenMenuTest, AClickOutsideClosesTheMenuAndStillReachesTheControlThere) {
  // Another window lies on top of this one where the click lands, as windows of other programs
  // (other tests on a shared display) do: the click arrived at this window, so it goes to the
  // control of this window under the pointer, whatever the window system stacks above.
  QWidget cover;
  cover.setGeometry(window_.geometry());
  cover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
  cover.raise();

  systemClick(dropDown_->button());
  ASSERT_TRUE(dropDown_->isOpen());
  // The pop-up only sees outside clicks once the window system shows it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dropDown_->menu()));
  systemClick(other_);
  EXPECT_EQ(otherClicks_, 1) << "the click reached the control at once";
  EXPECT_FALSE(dropDown_->isOpen());
  EXPECT_TRUE(picked_.empty());

  systemClick(dropDown_->button());
  ASSERT_TRUE(dropDown_->isOpen());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dropDown_->menu()));
  // A click on the drop-down's own button while its menu is open must close the menu and not open
  // it again. The wait allows the closing to happen in a later turn of the event loop.
  systemClick(dropDown_->button());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !dropDown_->isOpen(); }));
  EXPECT_TRUE(dropDown_->button()->findChild<QWidget*>(QStringLiteral("dropdownClosedIcon")));
}

TEST(AppPulldownButton, APickRunsItsCommand) {
  std::vector<QString> ran;
  AppPulldownButton button(
      {{"Rename", [&] { ran.push_back("Rename"); }}, {"Delete", [&] { ran.push_back("Delete"); }}});
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(button.iconButton(), Qt::LeftButton);
  ASSERT_TRUE(button.menu() && button.menu()->isVisible());
  EXPECT_EQ(menuTexts(*button.menu()), (QStringList{"Rename", "Delete"}));
  button.menu()->actions()[1]->trigger();
  EXPECT_EQ(ran, (std::vector<QString>{"Delete"}));
  // Triggering an action from code does not close the pop-up as a click on it would, so the test
  // closes it itself.
  button.menu()->close();
}

TEST(AppPulldownButton, NewItemsCloseTheOpenMenuAndShowFromTheNextOpening) {
  std::vector<QString> ran;
  AppPulldownButton button({{"Rename", [&] { ran.push_back("Rename"); }}});
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(button.iconButton(), Qt::LeftButton);
  // A QPointer becomes null when its object is deleted, so the check after setItems() can accept a
  // deleted menu as well as a hidden one without touching freed memory.
  const QPointer<QMenu> opened = button.menu();
  ASSERT_TRUE(opened && opened->isVisible());

  button.setItems(
      {{"Duplicate", [&] { ran.push_back("Duplicate"); }}, {"Export", [&] { ran.push_back("Export"); }}});
  EXPECT_TRUE(!opened || !opened->isVisible());
  EXPECT_EQ(button.menu(), nullptr);
  QTest::mouseClick(button.iconButton(), Qt::LeftButton);
  ASSERT_TRUE(button.menu() && button.menu()->isVisible());
  EXPECT_EQ(menuTexts(*button.menu()), (QStringList{"Duplicate", "Export"}));
  button.menu()->actions()[1]->trigger();
  EXPECT_EQ(ran, (std::vector<QString>{"Export"}));
  button.menu()->close();
}

// A drop-down showing its choice at the natural width: the label as laid out shows the whole text.
TEST(AppDropDown, ShowsAChoiceWithRoomWhole) {
  for (const char* text : {"WGSL", "Virtual Input", "All Fixtures", "Couleur", "Pulse", "Javascript"}) {
    SCOPED_TRACE(text);
    // No layout or explicit size constrains this top-level widget, so it appears at the width it
    // asks for, and an elided label would mean that it asks for too little.
    AppDropDown<int> dropDown(
        {.items = {{.label = QString::fromUtf8(text), .value = 1}}, .onSelected = {}, .selected = 1});
    dropDown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dropDown));
    const auto* label = dropDown.findChild<ElidedLabel*>(QStringLiteral("dropdownLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->shownText(), label->text()) << label->width() << " wide";
  }
}

}  // namespace
}  // namespace glowmere
