/*
 * Plays mouse and key gestures on the curve editor over a mocked engine and compares the resulting
 * keys with the curves it reports. Positions are given in plot units, with t and value from 0 to
 * 1. After a change of curve the editor asks the engine for samples, and the last test uses the
 * smaller curve view to show what happens when the replies come in the wrong order. Tests that
 * loop over rows make and delete one editor per row.
 */
#include "editors/curve_editor.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "editors/editor_fixture.h"
#include "editors/mini_curve.h"
#include "eventually.h"

namespace glowmere {
namespace {

using engine::Curve;
using engine::Interpolation;
using engine::Key;
using engine::Sample;
using ::testing::_;

Key linear(double t, double value) {
  return Key{t, value, Interpolation::linear()};
}

class CurveEditorTest : public testing::EditorFixture {
 protected:
  // Shows the editor under body_ and keeps each curve it reports. The loops delete it themselves,
  // so that no earlier editor is left beside the next one.
  CurveEditor* make(Curve curve, bool lock = false) {
    editor = new CurveEditor(
        engine_, std::move(curve), [this](Curve changed) { reported.push_back(changed); },
        {.lockFirstAndLastKeys = lock}, body_);
    show(editor);
    return editor;
  }

  // Sends a key press; answers whether the editor consumed it.
  bool press(Qt::Key key, bool repeat = false) {
    // The event goes straight to the editor, so focus plays no part. Qt creates key events as
    // accepted, and a widget that passes one on marks it as ignored.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(editor, &event);
    return event.isAccepted();
  }

  CurveEditor* editor = nullptr;
  std::vector<Curve> reported;
};

TEST_F(CurveEditorTest, HoverFindsTheFirstKeyStrictlyWithinReach) {
  struct Row {
    const char* name;
    std::vector<Key> keys;
    QPointF pointer;
    std::optional<std::size_t> hovered;
  };
  // In the last row the pointer is 0.015 from the key at 0.5 and only 0.005 from the one at 0.52.
  // The lower index still wins, because the search ends at the first key within 0.03.
  const Row rows[] = {
      {"exactly 0.03 away misses",
       {linear(0, 0.5), linear(0.5, 0.5), linear(1, 0.5)},
       {0.53, 0.5},
       std::nullopt},
      {"0.029 away hits", {linear(0, 0.5), linear(0.5, 0.5), linear(1, 0.5)}, {0.529, 0.5}, 1},
      {"the earlier of two keys in reach, not the nearer",
       {linear(0, 0), linear(0.5, 0.5), linear(0.52, 0.5), linear(1, 1)},
       {0.515, 0.5},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    make(Curve(row.keys));
    hover(row.pointer.x(), row.pointer.y());
    EXPECT_EQ(editor->hoveredAnchor(), row.hovered);
    // The two states exclude each other: either a key is hovered or a new point is offered.
    EXPECT_EQ(editor->newAnchor().has_value(), !row.hovered) << "a point of the curve when no key is hovered";
    delete editor;
  }
}

TEST_F(CurveEditorTest, DraggingAKeyKeepsItInsideItsNeighboursAndThePlot) {
  struct Row {
    const char* name;
    std::vector<Key> keys;
    bool lock;
    std::size_t dragged;
    QPointF to;
    std::vector<Key> expected;
  };
  // The end keys move only in value. An inner key's t stops at its neighbour's, so 0.8 becomes 0.6
  // and two keys may share a time. With the lock, both ends take the dragged value while each
  // keeps its own t; in the first locked row the last key also changes from cosine to linear.
  const Row rows[] = {
      {"the first key stays at t = 0",
       {linear(0, 0), linear(0.5, 0.5), linear(1, 1)},
       false,
       0,
       {0.4, 0.2},
       {linear(0, 0.2), linear(0.5, 0.5), linear(1, 1)}},
      {"an inner key stops at its neighbour",
       {linear(0, 0), linear(0.3, 0.3), linear(0.6, 0.6), linear(1, 1)},
       false,
       1,
       {0.8, 0.4},
       {linear(0, 0), linear(0.6, 0.4), linear(0.6, 0.6), linear(1, 1)}},
      {"a value above the plot gives 1",
       {linear(0, 0), linear(0.5, 0.5), linear(1, 1)},
       false,
       1,
       {0.5, 1.3},
       {linear(0, 0), linear(0.5, 1), linear(1, 1)}},
      {"locked: the first key moves the last",
       {linear(0, 0), linear(0.5, 0.5), Key{0.9, 1, Interpolation::cosine()}},
       true,
       0,
       {0.4, 0.7},
       {linear(0, 0.7), linear(0.5, 0.5), linear(0.9, 0.7)}},
      {"locked: the last key moves the first",
       {linear(0, 0), linear(0.5, 0.5), linear(1, 1)},
       true,
       2,
       {0.7, 0.6},
       {linear(0, 0.6), linear(0.5, 0.5), linear(1, 0.6)}},
      {"locked: an inner key moves alone",
       {linear(0, 0), linear(0.5, 0.5), linear(1, 1)},
       true,
       1,
       {0.4, 0.2},
       {linear(0, 0), linear(0.4, 0.2), linear(1, 1)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The list belongs to the fixture and would otherwise still hold the previous row's reports.
    reported.clear();
    make(Curve(row.keys), row.lock);
    const Key& key = row.keys[row.dragged];
    // The drag starts exactly on the key, so it is this key that gets picked up.
    drag({key.t, key.value}, row.to);
    ASSERT_FALSE(reported.empty());
    const std::vector<Key>& keys = editor->curve().field0();
    ASSERT_EQ(keys.size(), row.expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(keys[i].t, row.expected[i].t, 1e-9);
      EXPECT_NEAR(keys[i].value, row.expected[i].value, 1e-9);
      // Only the kind of interpolation is compared here; the Bezier parameter has its own test.
      EXPECT_EQ(keys[i].interpolation.tag(), row.expected[i].interpolation.tag());
    }
    EXPECT_EQ(reported.back(), editor->curve()) << "every move is reported";
    delete editor;
  }
}

TEST_F(CurveEditorTest, DraggingABezierKeySetsItsParameterToTheValue) {
  make(Curve({linear(0, 0), Key{0.5, 0.3, Interpolation::bezier(0.3)}, linear(1, 1)}));
  drag({0.5, 0.3}, {0.5, 0.6});
  const Interpolation interpolation = editor->curve().field0()[1].interpolation;
  // Checked first because std::get throws when the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<engine::Interpolation_Bezier>(interpolation.variant()));
  EXPECT_NEAR(std::get<engine::Interpolation_Bezier>(interpolation.variant()).field0, 0.6, 1e-9);
}

TEST_F(CurveEditorTest, ClicksAddAKeyOnTheCurveOrSelectOrClear) {
  make(Curve({linear(0, 0), linear(1, 1)}));
  // The samples of this curve lie on the diagonal, so the click hits the line away from both keys
  // and adds one.
  click(0.5, 0.5);
  ASSERT_EQ(editor->curve().field0().size(), 3U);
  const Key added = editor->curve().field0()[1];
  EXPECT_NEAR(added.t, 0.5, 0.01);
  // A new key is a Bezier key whose parameter equals its value, the same rule that dragging keeps
  // up.
  EXPECT_EQ(added.interpolation, Interpolation::bezier(added.value));
  EXPECT_EQ(editor->selectedAnchor(), 1U);
  ASSERT_EQ(reported.size(), 1U);
  EXPECT_EQ(reported[0], editor->curve());

  // Far from the line and from each key, so the click only clears the selection.
  click(0.2, 0.9);
  EXPECT_EQ(editor->selectedAnchor(), std::nullopt);
  click(1, 1);
  // The last key has moved from index 1 to 2 because of the key added before it.
  EXPECT_EQ(editor->selectedAnchor(), 2U);
  EXPECT_EQ(reported.size(), 1U) << "selecting changes no curve";
}

TEST_F(CurveEditorTest, ANewKeyAtOrPastTheLastKeyGoesBeforeIt) {
  make(Curve({linear(0, 0), linear(0.5, 0.5)}));
  // Past the last key the curve stays at 0.5, so this point is on the line.
  click(0.8, 0.5);
  ASSERT_EQ(editor->curve().field0().size(), 3U);
  EXPECT_EQ(editor->curve().field0()[2], linear(0.5, 0.5)) << "the last key stays the last";
  // The new key takes index 1 although its t of 0.8 lies beyond the last key's 0.5: the position
  // in the list is settled by the last key, not by time.
  EXPECT_NEAR(editor->curve().field0()[1].t, 0.8, 0.01);
  EXPECT_EQ(editor->selectedAnchor(), 1U);
}

TEST_F(CurveEditorTest, DeleteRemovesOnlyASelectedInnerKeyAndIsAlwaysConsumed) {
  struct Row {
    const char* name;
    std::optional<QPointF> select;
    Qt::Key key;
    bool repeat;
    bool consumed;
    std::size_t keysLeft;
  };
  // Being consumed and removing a key are separate: a first press of Delete or Backspace is taken
  // even when nothing can go, while a repeat or another key is left to others.
  const Row rows[] = {
      {"nothing selected", std::nullopt, Qt::Key_Delete, false, true, 3},
      {"the first key", QPointF(0, 0), Qt::Key_Delete, false, true, 3},
      {"the last key", QPointF(1, 1), Qt::Key_Backspace, false, true, 3},
      {"an inner key", QPointF(0.5, 0.5), Qt::Key_Delete, false, true, 2},
      {"an inner key with backspace", QPointF(0.5, 0.5), Qt::Key_Backspace, false, true, 2},
      {"a repeat is passed on", QPointF(0.5, 0.5), Qt::Key_Delete, true, false, 3},
      {"another key is passed on", QPointF(0.5, 0.5), Qt::Key_A, false, false, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reported.clear();
    make(Curve({linear(0, 0), linear(0.5, 0.5), linear(1, 1)}));
    // All selecting clicks fall on existing keys, so they add none and report nothing. A report
    // counted below can only come from the removal.
    if (row.select) click(row.select->x(), row.select->y());
    EXPECT_EQ(press(row.key, row.repeat), row.consumed);
    EXPECT_EQ(editor->curve().field0().size(), row.keysLeft);
    EXPECT_EQ(reported.size(), row.keysLeft == 3 ? 0U : 1U);
    delete editor;
  }
}

TEST_F(CurveEditorTest, TakesFocusWhenFirstShown) {
  make(Curve({linear(0, 0), linear(1, 1)}));
  // Only a widget in the active window can have the focus, and activation may take a while, hence
  // the polling below.
  holder_.activateWindow();
  ASSERT_TRUE(glowmere::testing::eventually([&] { return editor->hasFocus(); }));
}

TEST_F(CurveEditorTest, EachChangeIsSampledAndANewOwnerCurveReplacesTheEditedOne) {
  // Set before the editor exists, because creating it already asks for samples. The three requests
  // come from the creation, the added key and the different owner curve.
  EXPECT_CALL(engine_, qxrootApiTransformCurveInterpolate(_, 0.0, 1.0, 100u)).Times(3);
  make(Curve({linear(0, 0), linear(1, 1)}));
  EXPECT_EQ(editor->samples(), testing::linearSamples(editor->curve()));
  click(0.5, 0.5);
  // An owner's curve is compared with the owner's previous one, not with the edited curve. An
  // owner that repeats its old value therefore does not undo the edit.
  editor->setCurve(Curve({linear(0, 0), linear(1, 1)}));
  EXPECT_EQ(editor->curve().field0().size(), 3U) << "the same owner curve again changes nothing";
  editor->setCurve(Curve({linear(0, 1), linear(1, 0)}));
  EXPECT_EQ(editor->curve(), Curve({linear(0, 1), linear(1, 0)}));
}

TEST_F(CurveEditorTest, AnOvertakenSampleReplyIsDropped) {
  // Each gate holds back one reply, so the test decides in which order they arrive.
  testing::Gate first;
  testing::Gate second;
  bool firstAnswered = false;
  bool secondAnswered = false;
  const Curve older({linear(0, 0), linear(1, 1)});
  const Curve newer({linear(0, 1), linear(1, 0)});
  // The expectations are told apart by the curve argument, which ties each request to its own
  // gate.
  EXPECT_CALL(engine_, qxrootApiTransformCurveInterpolate(older, 0.0, 1.0, 100u))
      .WillOnce([&](const Curve& curve, double, double, std::uint32_t) {
        return testing::sampledWhenOpen(&first, testing::linearSamples(curve), &firstAnswered);
      });
  EXPECT_CALL(engine_, qxrootApiTransformCurveInterpolate(newer, 0.0, 1.0, 100u))
      .WillOnce([&](const Curve& curve, double, double, std::uint32_t) {
        return testing::sampledWhenOpen(&second, testing::linearSamples(curve), &secondAnswered);
      });
  MiniCurve mini(engine_, older, {}, body_);
  mini.setCurve(newer);
  EXPECT_TRUE(mini.samples().empty()) << "the old samples stay until a reply";
  second.open();
  // The flag tells when the reply has gone out; checking the samples earlier could look at the
  // state before it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondAnswered; }));
  EXPECT_EQ(mini.samples(), testing::linearSamples(newer));
  // The older reply arrives last and is dropped.
  first.open();
  // Without this wait the next check could pass simply because the older reply had not come yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstAnswered; }));
  EXPECT_EQ(mini.samples(), testing::linearSamples(newer));
  ASSERT_TRUE(mini.painter().has_value());
  EXPECT_TRUE(mini.painter()->options().sparkline);
  EXPECT_EQ(mini.painter()->samples(), testing::linearSamples(newer));
}

}  // namespace
}  // namespace glowmere
