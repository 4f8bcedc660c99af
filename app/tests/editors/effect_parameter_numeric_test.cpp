/*
 * Checks how the editors of number and boolean parameters turn typed bounds, slider moves, name
 * keystrokes and a toggle click into reported parameters. A test opens an editor on a parameter,
 * acts on its controls, and compares the list of reports, the displayed text or the parameter the
 * editor then holds. Table tests share one report list, so each row clears it before acting and
 * deletes its editor at the end. Parameters set by the owner must also refill the fields, because
 * leaving a field reports what it shows.
 */
#include "editors/effect_parameter_numeric.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "editors/effect_boolean.h"
#include "editors/parameter_editor_fixture.h"
#include "editors/parameter_name_row.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_slider.h"
#include "kit/widgets/app_toggle.h"

namespace glowmere {
namespace {

using engine::EffectParameter;

// Held in 64 bits like the other integer arguments, although typed bounds are accepted only within
// 32 bits.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The value comes first, then the bounds: integer(50, 0, 100) is 50 in a range from 0 to 100.
EffectParameter integer(std::int64_t value, std::int64_t min, std::int64_t max) {
  return EffectParameter::integer(QStringLiteral("Count"), value, min, max);
}
EffectParameter real(double value, double min, double max) {
  return EffectParameter::float_(QStringLiteral("Speed"), value, min, max);
}

class EffectParameterNumericTest : public testing::ParameterEditorTest {
 protected:
  // The delete handler decides the mode: with one the editor has bound fields and an editable
  // name, with an empty one it has neither.
  EffectParameterNumeric* open(const EffectParameter& parameter, bool definition = true) {
    auto* editor = new EffectParameterNumeric(parameter, collect(),
                                              definition ? [] {} : EffectParameterView::OnDelete());
    show(editor);
    return editor;
  }
};

enum class Bound { min, max };

// One case: the text is typed into the chosen bound field of an editor opened on `given`, and the
// field then loses the focus.
struct BoundRow {
  const char* name;
  EffectParameter given;
  Bound field;
  QString text;
  // None: refused; nothing is reported and the field keeps the typed text.
  std::optional<EffectParameter> expected;
  // Differs from `text` where the bound is corrected: a max of "-5" over a min of 0 ends as "1".
  QString fieldAfter;
};

TEST_F(EffectParameterNumericTest, BoundFieldsFollowTheRulesWhenTheyLoseTheFocus) {
  // A bound typed past the other one lands one step beside it. The step is 1 for integers, so a
  // min of 120 under a max of 100 becomes 99, and 0.0001 for reals, so a min of 2 under a max of 1
  // becomes 0.9999. Equality is treated differently: a max equal to the min stands, a min equal to
  // the max moves one step down. The value is then pulled into the new range, as 50 becomes 30
  // under a max of 30.
  const EffectParameter i50 = integer(50, 0, 100);
  // Here a min of 0 lies above the max, and one step below that max would be -2^31 - 1, outside 32
  // bits, so the entry is refused. A max equal to the min needs no step and is accepted.
  const EffectParameter edge = integer(kInt32Min, kInt32Min, kInt32Min);
  const std::vector<BoundRow> rows = {
      {"max below value", i50, Bound::max, "30", integer(30, 0, 30), "30"},
      {"max equal to min", i50, Bound::max, "0", integer(0, 0, 0), "0"},
      {"max below min", i50, Bound::max, "-5", integer(1, 0, 1), "1"},
      {"min at max", i50, Bound::min, "100", integer(99, 99, 100), "99"},
      {"min above max", i50, Bound::min, "120", integer(99, 99, 100), "99"},
      {"min below value", i50, Bound::min, "20", integer(50, 20, 100), "20"},
      {"min above value", integer(10, 0, 100), Bound::min, "20", integer(20, 20, 100), "20"},
      {"unchanged max", i50, Bound::max, "100", i50, "100"},
      {"real min above max", real(0.5, 0, 1), Bound::min, "2", real(0.9999, 0.9999, 1), "0.9999"},
      {"real max below min", real(0.5, 0, 1), Bound::max, "-1", real(0.0001, 0, 0.0001), "0.0001"},
      {"empty", i50, Bound::max, "", std::nullopt, ""},
      {"letters", i50, Bound::min, "abc", std::nullopt, "abc"},
      {"decimal point for an integer", i50, Bound::max, "1.5", std::nullopt, "1.5"},
      {"not a number", real(0.5, 0, 1), Bound::max, "nan", std::nullopt, "nan"},
      {"infinity", real(0.5, 0, 1), Bound::min, "-inf", std::nullopt, "-inf"},
      {"too large for a real", real(0.5, 0, 1), Bound::max, "1e400", std::nullopt, "1e400"},
      {"2^31", i50, Bound::max, "2147483648", std::nullopt, "2147483648"},
      {"below -2^31", i50, Bound::min, "-2147483649", std::nullopt, "-2147483649"},
      {"max at 2^31 - 1", i50, Bound::max, "2147483647", integer(50, 0, 2147483647), "2147483647"},
      {"min one below a max at -2^31", edge, Bound::min, "0", std::nullopt, "0"},
      {"max at a min of -2^31", edge, Bound::max, "-2147483648", edge, "-2147483648"},
  };
  for (const BoundRow& row : rows) {
    SCOPED_TRACE(row.name);
    reports_.clear();
    EffectParameterNumeric* editor = open(row.given);
    AppTextBox* field = row.field == Bound::min ? editor->minField() : editor->maxField();
    enterAndLeave(field, row.text);
    // A row with an expected parameter wants exactly one report, even for the unchanged max, where
    // the report equals the given parameter.
    if (row.expected) {
      EXPECT_EQ(reports_, std::vector<EffectParameter>{*row.expected});
      EXPECT_EQ(editor->parameter(), *row.expected);
    } else {
      EXPECT_TRUE(reports_.empty());
      EXPECT_EQ(editor->parameter(), row.given);
    }
    EXPECT_EQ(field->text(), row.fieldAfter);
    delete editor;
  }
}

// The slider counts thousandths of the range. Step 417 over 0 to 100 is 41.7 and gives 41. Step
// 200 over -1 to 1 is -1 + 0.2 * 2 = -0.6 and gives 0, where rounding or flooring would give -1.
TEST_F(EffectParameterNumericTest, SliderTruncatesIntegersTowardZero) {
  struct Row {
    const char* name;
    EffectParameter given;
    int step;
    EffectParameter expected;
    QString shown;
  };
  const std::vector<Row> rows = {
      {"41.7", integer(50, 0, 100), 417, integer(41, 0, 100), "41"},
      {"-0.6", integer(1, -1, 1), 200, integer(0, -1, 1), "0"},
      {"real", real(0, 0, 1), 500, real(0.5, 0, 1), "0.50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reports_.clear();
    EffectParameterNumeric* editor = open(row.given, false);
    editor->slider()->setValue(row.step);
    EXPECT_EQ(reports_, std::vector<EffectParameter>{row.expected});
    EXPECT_EQ(editor->valueDisplay()->text(), row.shown);
    delete editor;
  }
}

// Whole real bounds keep one decimal, "100.0", while an integer bound reads "100".
TEST_F(EffectParameterNumericTest, ShowsRealValuesWithTwoDecimalsAndBoundsWithAPoint) {
  EffectParameterNumeric* editor = open(real(0.5, 0, 100));
  EXPECT_EQ(editor->valueDisplay()->text(), "0.50");
  EXPECT_EQ(editor->minField()->text(), "0.0");
  EXPECT_EQ(editor->maxField()->text(), "100.0");
}

TEST_F(EffectParameterNumericTest, ValueModeHasNeitherBoundsNorRemoveNorAnEditableName) {
  EffectParameterNumeric* editor = open(integer(5, 0, 10), false);
  // The accessors return null for controls that this mode leaves out, so callers have to check
  // them first.
  EXPECT_EQ(editor->minField(), nullptr);
  EXPECT_EQ(editor->maxField(), nullptr);
  EXPECT_EQ(editor->nameRow()->removeButton(), nullptr);
  EXPECT_EQ(editor->nameRow()->nameField(), nullptr);
  EXPECT_EQ(editor->nameRow()->nameLabel()->text(), "Count");
}

TEST_F(EffectParameterNumericTest, ReportsEveryKeystrokeOfTheName) {
  EffectParameterNumeric* editor = open(integer(5, 0, 10));
  QLineEdit* field = qobject_cast<QLineEdit*>(editor->nameRow()->nameField()->field());
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, "ab");
  // One report for the deletion and one for each letter: "", "a", "ab". An empty name is reported
  // like any other.
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_EQ(reports_[0].name(), "");
  EXPECT_EQ(reports_[2], EffectParameter::integer("ab", 5, 0, 10));
}

// Mend: the fields follow a parameter the owner replaces (an undo), so the next loss of focus
// does not bring back the bound that was undone.
TEST_F(EffectParameterNumericTest, OwnersParameterRefillsNameAndBoundFields) {
  EffectParameterNumeric* editor = open(integer(50, 0, 100));
  // Leaves the editor at 30 in a range from 0 to 30, the state that the owner's parameter then
  // replaces.
  enterAndLeave(editor->maxField(), "30");
  editor->setParameter(integer(50, 0, 100).copyWithName("Undone"));
  EXPECT_EQ(editor->maxField()->text(), "100");
  EXPECT_EQ(editor->nameRow()->nameField()->text(), "Undone");
  reports_.clear();
  // Nothing is typed before this loss of focus, so the report comes from the text in the field. A
  // leftover "30" would cut both max and value back to 30.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(editor->maxField()->field(), &out);
  EXPECT_EQ(reports_, std::vector<EffectParameter>{EffectParameter::integer("Undone", 50, 0, 100)});
}

TEST_F(EffectParameterNumericTest, RefusesOtherKindsOfParameter) {
  try {
    // A boolean has no range to edit, so the constructor throws, and the message must name the
    // refused parameter through its toString().
    EffectParameterNumeric editor(EffectParameter::boolean("On", true), collect(), {});
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()),
              "Unsupported parameter type: " + EffectParameter::boolean("On", true).toString());
  }
}

// The click reports the switched value once; the owner's replacement afterwards is checked only
// through the name field.
TEST_F(EffectParameterNumericTest, BooleanSwitchesAndTakesTheOwnersName) {
  auto* editor = new EffectBoolean(EffectParameter::boolean("On", false), collect(), [] {});
  show(editor);
  QTest::mouseClick(editor->toggle(), Qt::LeftButton, {}, editor->toggle()->rect().center());
  EXPECT_EQ(reports_, std::vector<EffectParameter>{EffectParameter::boolean("On", true)});
  editor->setParameter(EffectParameter::boolean("Other", true));
  EXPECT_EQ(editor->nameRow()->nameField()->text(), "Other");
}

}  // namespace
}  // namespace glowmere
