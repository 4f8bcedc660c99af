#include "pages/effect_mix_panes/filter_editor_pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <vector>

#include "editors/color_test_support.h"
#include "editors/curve_editor.h"
#include "editors/filter_editor.h"
#include "editors/mini_curve.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "pages/effect_mix_panes/effect_mix_test_support.h"
#include "pages/effect_mix_panes/filter_panel.h"

namespace glowmere {
namespace {

using engine::Binding;
using engine::CurveParameters;
using engine::CurveType;
using engine::EqBindingOption;
using engine::LayerTransform;

// A point of the plot (t and value from 0 to 1) in the editor's own coordinates.
QPointF plotPoint(const QWidget* editor, double t, double value) {
  // Values grow upwards while pixels grow downwards, so y is taken from the bottom edge. With
  // paddings of 10 in an editor of 220 by 120, t 0.5 and value 0.25 give x = 10 + 100 = 110 and y
  // = 120 - 10 - 25 = 85.
  const PlotPadding padding;
  return {padding.left + t * (editor->width() - padding.left - padding.right),
          editor->height() - padding.bottom - value * (editor->height() - padding.top - padding.bottom)};
}

// Drags the plot's point at `from` through `steps` moves up to `toValue`, as a long drag does.
void dragUp(QWidget* editor, QPointF from, double toValue, int steps) {
  const QPointF start = plotPoint(editor, from.x(), from.y());
  // A move without a button comes first, as a real pointer hovers over the point before pressing
  // it.
  testing::sendMouse(editor, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
  testing::sendMouse(editor, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= steps; ++i) {
    // Even steps that end exactly on `toValue`: from 0.5 to 0.9 in 5 steps gives 0.58, 0.66, 0.74,
    // 0.82 and 0.9. The time stays the same throughout.
    const double value = from.y() + (toValue - from.y()) * i / steps;
    testing::sendMouse(editor, QEvent::MouseMove, plotPoint(editor, from.x(), value), Qt::NoButton,
                       Qt::LeftButton);
  }
  testing::sendMouse(editor, QEvent::MouseButtonRelease, plotPoint(editor, from.x(), toValue), Qt::LeftButton,
                     Qt::NoButton);
}

class FilterPaneTest : public testing::EffectMixTest {
 protected:
  // The pane owns its timer, but the timer's state stays in timer_, so a test decides when the
  // delay is over and never has to sleep.
  FilterEditorPane* open(const LayerTransform& transform) {
    auto* pane = new FilterEditorPane(
        api(), transform, [this](const LayerTransform& t) { reports_.push_back(t); }, nullptr,
        std::make_unique<testing::ManualTimer>(timer_));
    pane->setMinimumSize(566, 340);
    show(pane);
    return pane;
  }
  LayerTransform custom(Binding binding) {
    return newTransform(CurveParameters::custom()).copyWith({.binding = binding});
  }
  // Needs a curve with at least one key, as the custom ones here have; front() on an empty list is
  // undefined.
  static QPointF firstKey(const LayerTransform& transform) {
    const engine::Key& key = transform.curve().field0().front();
    return {key.t, key.value};
  }

  testing::ManualTimer::State timer_;
  std::vector<LayerTransform> reports_;
};

TEST_F(FilterPaneTest, ALongCustomDragIsReportedOnceAfterTheDelay) {
  EXPECT_EQ(FilterEditorPane::kReportDelay, std::chrono::milliseconds(500));
  const LayerTransform given = custom(Binding::eqLow(EqBindingOption::instant));
  FilterEditorPane* pane = open(given);
  ASSERT_NE(pane->curveEditor(), nullptr);
  dragUp(pane->curveEditor(), firstKey(given), 0.9, 120);
  EXPECT_TRUE(reports_.empty());
  // More than one start means that later moves set the delay going again, so a long drag does not
  // report halfway.
  EXPECT_GT(timer_.starts, 1);
  ASSERT_TRUE(timer_.running());
  timer_.fire();
  ASSERT_EQ(reports_.size(), 1u);
  // The single report carries the curve as the drag left it, not one of the values in between.
  EXPECT_EQ(reports_[0].curve(), pane->curveEditor()->curve());
  EXPECT_NE(reports_[0].curve(), given.curve());
}

// Mend: the owner drawing again with its old transform keeps an edit that waits to be reported.
TEST_F(FilterPaneTest, TheOldTransformGivenAgainKeepsAWaitingEdit) {
  const LayerTransform given = custom(Binding::eqLow(EqBindingOption::instant));
  FilterEditorPane* pane = open(given);
  dragUp(pane->curveEditor(), firstKey(given), 0.9, 5);
  // The pane already holds the edit before it is reported, which makes it the value to compare
  // with.
  const LayerTransform edited = pane->transform();
  pane->setTransform(given);
  EXPECT_EQ(pane->transform(), edited);
  timer_.fire();
  // Giving the old transform again neither dropped the waiting edit nor stopped its timer.
  EXPECT_EQ(reports_, std::vector<LayerTransform>{edited});
  const LayerTransform other = given.copyWith({.target = engine::Target::hue});
  pane->setTransform(other);
  EXPECT_EQ(pane->transform(), other);
}

TEST_F(FilterPaneTest, ChoosingTheSameCurveTypeDoesNothing) {
  FilterEditorPane* pane = open(custom(Binding::beat()));
  CurveEditor* editor = pane->curveEditor();
  // Entry 3 is the custom type, which the curve already has.
  testing::choose(pane->curveTypeDropDown(), 3);
  EXPECT_TRUE(reports_.empty());
  // The same pointer shows that the editor was not rebuilt, which would have lost its state.
  EXPECT_EQ(pane->curveEditor(), editor);
}

TEST_F(FilterPaneTest, AnotherBandStartsWithoutAveraging) {
  FilterEditorPane* pane = open(custom(Binding::eqHigh(EqBindingOption::average3)));
  ASSERT_NE(pane->averagingDropDown(), nullptr);
  EXPECT_EQ(pane->averagingDropDown()->width(), FilterEditorPane::kAveragingWidth);
  // Entry 3 is the mid-high band. The average of 3 set on the high band is not carried over; the
  // new band starts at instant.
  testing::choose(pane->bindingDropDown(), 3);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].binding(), Binding::eqMidHigh(EqBindingOption::instant));
  // Looked up again after the band change, in case the pane has built a new drop-down.
  ASSERT_NE(pane->averagingDropDown(), nullptr);
  testing::choose(pane->averagingDropDown(), 5);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1].binding(), Binding::eqMidHigh(EqBindingOption::average5));
}

TEST_F(FilterPaneTest, BeatHidesAveragingShowsTheTicksAndLocksTheEnds) {
  struct Row {
    int choice;
    QStringList ticks;
  };
  for (const Row& row : {Row{0, {"Half", "Beat", "Half"}}, Row{1, {"Half", "Downbeat", "Half"}}}) {
    SCOPED_TRACE(row.choice);
    reports_.clear();
    // Starts on a band with averaging, so that the choice below has a drop-down to take away.
    FilterEditorPane* pane = open(custom(Binding::eqLow(EqBindingOption::average2)));
    testing::choose(pane->bindingDropDown(), row.choice);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(pane->averagingDropDown(), nullptr);
    ASSERT_NE(pane->curveEditor(), nullptr);
    EXPECT_EQ(pane->curveEditor()->view().painter()->options().xAxisTickLabels, row.ticks);
    const LayerTransform before = pane->transform();
    dragUp(pane->curveEditor(), firstKey(before), 0.8, 5);
    const std::vector<engine::Key>& keys = pane->curveEditor()->curve().field0();
    EXPECT_NE(keys.front().value, before.curve().field0().front().value);
    // Only the first key was dragged. The axis runs from half to half, so both ends are the same
    // point of the cycle and the last key has to follow.
    EXPECT_EQ(keys.front().value, keys.back().value);
    // Removed before the next round, which opens its pane in the same window.
    delete pane;
  }
}

TEST_F(FilterPaneTest, ANewFilterEditsPointsAndLowPassTakesTheEnginesDefaults) {
  FilterEditorPane* pane = open(newTransform(CurveParameters::custom()));
  EXPECT_NE(pane->curveEditor(), nullptr);
  EXPECT_EQ(pane->filterEditor(), nullptr);
  testing::choose(pane->curveTypeDropDown(), 0);
  // The defaults are asked of the engine rather than written out, so the test holds if the engine
  // changes them.
  const CurveParameters defaults = api().qxrootApiTransformCurveParametersFromType(CurveType::lowPass);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].curveParameters(), defaults);
  EXPECT_EQ(reports_[0].curve(), api().qxrootApiTransformCurveFromParameters(defaults));
  // Only one of the two editors exists at a time: points for a custom curve, parameters for a low
  // pass.
  ASSERT_NE(pane->filterEditor(), nullptr);
  EXPECT_EQ(pane->curveEditor(), nullptr);
  EXPECT_EQ(pane->filterEditor()->parameters(), defaults);
}

// The entry opens its own pane (inside which the signal history above the entry is found);
// closing the pane with its close icon delivers a waiting edit at once (mend).
TEST_F(FilterPaneTest, EntryOpensItsPaneAndClosingItReportsAWaitingEdit) {
  const LayerTransform given = custom(Binding::eqLow(EqBindingOption::instant));
  auto* entry =
      new FilterPanel(api(), given, 0, body_, [this](const LayerTransform& t) { reports_.push_back(t); });
  show(entry);
  QWidget* trigger = entry->builder()->trigger();
  QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
  ASSERT_TRUE(ToolPanel::of(trigger)->isShown());
  QWidget* paneWindow = entry->builder()->pane();
  QStringList titles;
  for (const QLabel* label : paneWindow->findChildren<QLabel*>()) titles << label->text();
  // The entry was given index 0, and the title counts from 1.
  EXPECT_TRUE(titles.contains("Filter 1")) << titles.join(", ").toStdString();
  EXPECT_EQ(paneWindow->size(), QSize(FilterPanel::kPaneWidth, FilterPanel::kPaneHeight));
  FilterEditorPane* pane = entry->pane();
  ASSERT_NE(pane, nullptr);
  // The pane may build its curve editor after it is shown, and the drag needs its final widget.
  ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->curveEditor() != nullptr; }));
  dragUp(pane->curveEditor(), firstKey(given), 0.9, 5);
  EXPECT_TRUE(reports_.empty());
  auto* close = paneWindow->findChild<QWidget*>(QStringLiteral("toolPanelClose"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  // Checked without any wait, so the report has to come from the closing itself and not from the
  // delay running out.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].curve(), pane->transform().curve());
  // The owner here never hands the transform back, so the entry has to update its small curve by
  // itself.
  EXPECT_EQ(entry->miniCurve()->curve(), reports_[0].curve());
}

}  // namespace
}  // namespace glowmere
