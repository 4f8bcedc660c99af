/*
 * Types, pastes and moves the focus in a real window to check when a HexColorField completes its
 * text and when it reports a colour. enter() focuses the line and waits for its text to be
 * selected, so typing replaces it; leave() moves the focus to another field. In between, the edit
 * waits in the PendingReports above the field, which can deliver or drop it. Each report lands in
 * reports_. The last test covers DelayedReport alone, on a timer fired by hand.
 */
#include "editors/hex_color_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/color_conversion.h"
#include "editors/color_test_support.h"
#include "editors/delayed_report.h"
#include "editors/pending_reports.h"
#include "eventually.h"

namespace glowmere {
namespace {

using engine::RgbColor;

// The field beside another field to move the focus to and a label that takes no focus, in an
// active window that holds the reports waiting below it.
class HexColorFieldTest : public ::testing::Test {
 protected:
  // The starting colour, 123456, is what several tests count on as the owner's colour. The widgets
  // get no parent here; the layout hands them to window_, which then owns them.
  HexColorFieldTest() : holder_(new PendingReports(&window_)) {
    field_ = new HexColorField(RgbColorConversion::toColor({0x12, 0x34, 0x56}), [this](const QColor& c) {
      reports_.push_back(RgbColorConversion::fromColor(c));
    });
    other_ = new QLineEdit;
    beside_ = new QLabel(QStringLiteral("beside"));
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(field_);
    layout->addWidget(other_);
    layout->addWidget(beside_);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  // The cast is unchecked and holds only while the box wraps a QLineEdit.
  QLineEdit* line() const { return static_cast<QLineEdit*>(field_->box()->field()); }

  // Focuses the field and waits for its text to be selected.
  void enter() {
    line()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(glowmere::testing::eventually([this] { return line()->hasFocus(); }));
    // Without this wait the typed digits could land beside the old ones and not replace them. A
    // failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(glowmere::testing::eventually([this] { return line()->selectedText() == line()->text(); }));
  }
  void leave() {
    other_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(glowmere::testing::eventually([this] { return other_->hasFocus(); }));
  }

  // Closing the window takes the focus away, which the field reports.
  std::vector<RgbColor> reports_;
  QWidget window_;
  PendingReports* holder_;
  HexColorField* field_;
  QLineEdit* other_;
  QLabel* beside_;
};

TEST_F(HexColorFieldTest, CompletesTypedTextOnLeaving) {
  struct Row {
    const char* typed;
    const char* shown;
    RgbColor reported;
  };
  // Three digits are doubled one by one, so F0A gives FF00AA; the other short texts are filled up
  // with zeros, so 12 gives 120000. Anything that is no hex digit is dropped before the text is
  // cut to six: zz1g2x3456789 becomes 123456.
  const Row rows[] = {{"F0A", "FF00AA", {255, 0, 170}},
                      {"ABCD", "ABCD00", {171, 205, 0}},
                      {"12", "120000", {0x12, 0, 0}},
                      {"f0a", "FF00AA", {255, 0, 170}},
                      {"zz1g2x3456789", "123456", {0x12, 0x34, 0x56}}};
  // The field is not reset between rows, so each row has to complete to a colour other than the
  // one before it; the same colour again would not be reported.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    reports_.clear();
    enter();
    QTest::keyClicks(line(), QString::fromLatin1(row.typed));
    leave();
    EXPECT_EQ(field_->text(), QString::fromLatin1(row.shown));
    ASSERT_EQ(reports_.size(), 1U);
    EXPECT_EQ(reports_[0], row.reported);
  }
}

// Typed text waits with the holder until the user leaves the field, whichever way: only then does
// the owner receive it, once.
TEST_F(HexColorFieldTest, ReportsTypedTextWhenTheUserLeavesItAnyWay) {
  struct Row {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Row> rows = {
      {"Enter", [this] { QTest::keyClick(line(), Qt::Key_Return); }},
      {"a press beside it",
       [this] {
         // The label takes no focus itself, yet the press has to make the line give its own up.
         QTest::mouseClick(beside_, Qt::LeftButton, {}, beside_->rect().center());
         EXPECT_FALSE(line()->hasFocus());
       }},
      {"its owner going (the holder delivers)", [this] { holder_->flushAll(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reports_.clear();
    // Puts back a colour other than 00FF00. Otherwise the second row would type the colour already
    // reported and nothing would arrive.
    field_->setColor(RgbColorConversion::toColor({0x12, 0x34, 0x56}));
    enter();
    QTest::keyClicks(line(), QStringLiteral("0F0"));
    EXPECT_TRUE(holder_->any());
    EXPECT_TRUE(reports_.empty());
    row.leave();
    EXPECT_EQ(reports_, (std::vector<RgbColor>{{0, 255, 0}}));
    EXPECT_EQ(field_->text(), QStringLiteral("00FF00"));
    EXPECT_FALSE(holder_->any());
    // Enter and the holder's delivery need not move the focus, so it is moved here and the next
    // enter() starts with a fresh focus and selection.
    leave();
  }
}

TEST_F(HexColorFieldTest, TypedTextTheHolderDropsGivesWayToTheOwnersColour) {
  enter();
  QTest::keyClicks(line(), QStringLiteral("ABC"));
  // Dropping is the opposite of flushAll(): the three digits are neither completed nor reported,
  // and the text returns to the owner's colour.
  holder_->cancelAll();
  EXPECT_EQ(field_->text(), QStringLiteral("123456"));
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(holder_->any());
}

TEST_F(HexColorFieldTest, PasteKeepsDigitsOnly) {
  enter();
  // With the # this is seven characters. It has to go before the text is limited to six, or the
  // last digit would be lost.
  QApplication::clipboard()->setText(QStringLiteral("#1a2b3c"));
  QTest::keyClick(line(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field_->text(), QStringLiteral("1A2B3C"));
}

TEST_F(HexColorFieldTest, TypedLowerCaseKeepsTheCursor) {
  enter();
  QTest::keyClick(line(), Qt::Key_End);
  // Makes room for one more digit: 123456 becomes 12345, then A12345. Setting the whole text again
  // in upper case would normally leave the cursor at the end, at 6 and not at 1.
  QTest::keyClick(line(), Qt::Key_Backspace);
  QTest::keyClick(line(), Qt::Key_Home);
  QTest::keyClicks(line(), QStringLiteral("a"));
  EXPECT_EQ(field_->text(), QStringLiteral("A12345"));
  EXPECT_EQ(line()->cursorPosition(), 1);
}

// Empty text follows the zero-filling rule too: it completes to 000000 and is reported as black.
TEST_F(HexColorFieldTest, ClearedReportsBlack) {
  enter();
  QTest::keyClick(line(), Qt::Key_Backspace);
  leave();
  EXPECT_EQ(field_->text(), QStringLiteral("000000"));
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{0, 0, 0}}));
}

// Leaving the field with the colour it shows is no edit, whichever way the user leaves and
// whether the text was untouched, typed back, or is the colour the field reported last.
TEST_F(HexColorFieldTest, LeavingItWithTheColourItShowsReportsNothing) {
  struct Way {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Way> ways = {
      {"Enter", [this] { QTest::keyClick(line(), Qt::Key_Return); }},
      {"a press beside it",
       [this] { QTest::mouseClick(beside_, Qt::LeftButton, {}, beside_->rect().center()); }},
      {"the focus moving on", [this] { leave(); }},
      {"its owner going (the holder delivers)", [this] { holder_->flushAll(); }},
  };
  struct Typing {
    const char* name;
    RgbColor given;
    const char* typed;
    // Removes the selected text first, so the field passes through empty before the same colour is
    // typed back.
    bool backspaceFirst = false;
  };
  const Typing typings[] = {
      {"untouched", {0x12, 0x34, 0x56}, ""},
      {"the same digits typed over the selection", {0x12, 0x34, 0x56}, "123456"},
      {"the whole text cleared and typed back", {0x12, 0x34, 0x56}, "123456", true},
      {"the same colour in lower case", {0xAB, 0xCD, 0xEF}, "abcdef"},
      {"three digits that complete to it", {0xAA, 0xBB, 0xCC}, "abc"},
  };
  for (const Way& way : ways) {
    for (const Typing& typing : typings) {
      SCOPED_TRACE(std::string(way.name) + ", " + typing.name);
      // Given before reports_ is cleared, so that only what happens during the visit is counted.
      field_->setColor(RgbColorConversion::toColor(typing.given));
      reports_.clear();
      enter();
      if (typing.backspaceFirst) QTest::keyClick(line(), Qt::Key_Backspace);
      QTest::keyClicks(line(), QString::fromLatin1(typing.typed));
      way.leave();
      EXPECT_TRUE(reports_.empty());
      // QColor::name() gives a form like #abcdef; without the # and in upper case it is the text
      // the field shows, even where only abc was typed.
      EXPECT_EQ(field_->text(), RgbColorConversion::toColor(typing.given).name().mid(1).toUpper());
      EXPECT_FALSE(holder_->any());
      // After Enter or a delivery the focus may still be in the field, so really leaving it must
      // stay silent too.
      leave();
      EXPECT_TRUE(reports_.empty());
    }
  }
}

// A reported colour is the field's own until the owner gives another: leaving again without
// typing reports nothing, even when the owner never handed the colour back.
TEST_F(HexColorFieldTest, ReportsAColourOnceEvenWhenTheOwnerKeepsItsOwn) {
  enter();
  QTest::keyClicks(line(), QStringLiteral("0F0"));
  leave();
  enter();
  leave();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{0, 255, 0}}));
  // Typing the owner's colour back is a change from the reported one.
  enter();
  QTest::keyClicks(line(), QStringLiteral("123456"));
  leave();
  EXPECT_EQ(reports_, (std::vector<RgbColor>{{0, 255, 0}, {0x12, 0x34, 0x56}}));
}

TEST_F(HexColorFieldTest, OwnerColourReplacesTheTextOnlyWhenItDiffers) {
  enter();
  QTest::keyClicks(line(), QStringLiteral("AB"));
  // The owner repeating its own colour in the middle of an edit must not wipe the digits typed so
  // far. A colour that is really new replaces them.
  field_->setColor(RgbColorConversion::toColor({0x12, 0x34, 0x56}));
  EXPECT_EQ(field_->text(), QStringLiteral("AB"));
  field_->setColor(RgbColorConversion::toColor({1, 2, 3}));
  EXPECT_EQ(field_->text(), QStringLiteral("010203"));
}

TEST(DelayedReportTest, ReportsTheValueCurrentWhenItRunsOut) {
  // Declared outside the report, so that the timer's state can still be read after the report is
  // destroyed.
  testing::ManualTimer::State timer;
  int value = 1;
  std::vector<int> reports;
  auto report = std::make_unique<DelayedReport<int>>(
      nullptr, std::chrono::milliseconds(200), [&] { return value; },
      [&](const int& v) { reports.push_back(v); }, std::make_unique<testing::ManualTimer>(timer));

  report->schedule();
  value = 2;
  report->schedule();
  value = 3;  // the owner's colour while waiting
  timer.fire();
  // The value is read when the timer runs out, not when the report was scheduled, so 1 and 2 never
  // arrive. Scheduling again starts the timer anew but still leads to a single report.
  EXPECT_EQ(reports, std::vector<int>{3});
  EXPECT_EQ(timer.starts, 2);

  report->schedule();
  value = 4;
  // Reports at once and stops the timer. The second flush finds nothing waiting and adds nothing.
  report->flush();
  EXPECT_FALSE(timer.running());
  report->flush();
  EXPECT_EQ(reports, (std::vector<int>{3, 4}));

  report->schedule();
  report->cancel();
  EXPECT_FALSE(timer.running());
  report->schedule();
  // Destroying a waiting report drops it just as cancel() does; neither adds to the list.
  report.reset();
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(reports, (std::vector<int>{3, 4}));
}

}  // namespace
}  // namespace glowmere
